#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/sequential_file.h"
#include "estimation/model_values.h"

/// The longest title kept, in bytes: far more than any report or screen line
/// a reader takes in, and the bound on what a title line of any length (a
/// damaged or hostile file) costs in memory. The rest of the line is dropped.
inline constexpr std::size_t TITLE_KEPT_LENGTH = 4096;

/// A data file named at the first question: open, its title read, the
/// counts still to come (they are read once N is known).
struct DataFile {
    std::string name;     ///< as the user typed it
    SequentialFile file;  ///< open until the counts are read
    std::string title;    ///< line 1, its first TITLE_KEPT_LENGTH bytes
};

/// Opens name and reads its title line (see TITLE_KEPT_LENGTH). Refused,
/// naming the file: a file that cannot be opened, and one without a line (the
/// file is then closed).
Reading<> openDataFile(DataFile& data, std::string_view name);

/// As openDataFile, for a text read whole (standard input) shown as name.
Reading<> openDataText(DataFile& data, std::string_view name, std::string text);

/// Reads the N + 1 counts after the title, for N of any size, and closes the
/// file (also when it is refused). Refused: a field that is no number, a
/// missing number, the end of the file, a negative count, counts summing to 0
/// or beyond the range of a double.
Reading<std::vector<double>> readCounts(DataFile& data, int trials);

/// Reads the N + 1 counts after the title into the table (counts, total,
/// observed proportions, binomial coefficients) and closes the file (also
/// when it is refused). Refused: a field that is no number, a missing number,
/// the end of the file, a negative count, counts summing to 0 or beyond the
/// range of a double.
Reading<ScoreTable> readFrequencyFile(DataFile& data, int trials);

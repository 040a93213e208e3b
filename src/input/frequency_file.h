#pragma once

#include <string>
#include <string_view>

#include "console/sequential_file.h"
#include "estimation/model_store.h"

/// The observed frequencies of scores 0..N.
struct FrequencyTable {
    std::string runTitle;                            ///< line 1 of the data file, as read
    double count[MAX_TRIALS + 1] = {};               ///< cases with k positive outcomes
    double totalCases = 0;                           ///< sum of the counts
    double observedProportion[MAX_TRIALS + 1] = {};  ///< count[k] / totalCases
};

/// The run's table: the old run-wide record the estimation reads.
extern FrequencyTable frequencyTable;

/// A data file named at the first question: open, its title read, the
/// counts still to come (they are read once N is known).
struct DataFile {
    std::string name;     ///< as the user typed it
    SequentialFile file;  ///< open until the counts are read
    std::string title;    ///< line 1, taken whole
};

/// Opens name and reads its title line; a file that cannot be opened or has
/// no line stops the run at once, naming it.
void openDataFile(DataFile& data, std::string_view name);

/// The table read from a data file, or what was wrong with it.
struct FrequencyReading {
    bool ok = false;       ///< table holds the counts
    FrequencyTable table;  ///< title, counts, total and observed proportions
    FileFailure failure;   ///< when not ok: file, line and text
};

/// Reads the N + 1 counts after the title and closes the file (also when it
/// is refused). Refused: a
/// field that is no number, a missing number, the end of the file, a
/// negative count, counts summing to 0 or beyond the range of a double.
FrequencyReading readFrequencyFile(DataFile& data, int trials);

/// totalCases and observedProportion from the counts of scores 0..trials.
void computeObservedProportions(FrequencyTable& table, int trials);

/// Puts the run's table back to its start values.
void resetFrequencyTable();

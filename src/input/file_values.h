#pragma once

// The data and constraint files read into values, for a caller without a
// dialogue (the command line). The checks and messages are the interactive
// readers' own; a refusal comes back as the reader's ReadFailure, or worded
// in its message where no run-time error names it, for the caller to show
// (readFailureText).

#include <string>
#include <vector>

#include "console/sequential_file.h"
#include "estimation/case_cells.h"
#include "estimation/model_values.h"
#include "input/trials_limit.h"

/// A frequency data file as read.
struct FrequencyData {
    std::string title;  ///< line 1, as read
    ScoreTable table;   ///< N, the counts, their total and proportions
};

/// Reads a data file for N trials (3..12), as the interactive reader does
/// after the trials question. With trials 0, N is the number of counts in the
/// file minus 1 (the first 13 counts at most, so N is at most 12); fewer than
/// 4 counts are refused.
Reading<FrequencyData> readFrequencyData(const std::string& fileName, int trials);

/// As readFrequencyData, for a text read whole (standard input); name is
/// what its messages show.
Reading<FrequencyData> readFrequencyText(const std::string& name, const std::string& text,
                                         int trials);

/// The most trials of a counts file that the command line reads: the number
/// of counts it counts is one more than N + 1 of this, so that a file of
/// more counts is told so rather than cut short.
inline constexpr int MOST_COUNTED_TRIALS = MOST_TRIALS;

/// The fewest trials of a counts file that the command line reads (2
/// counts): a model with more parameters than N identifies is fitted only
/// with fixed values, as for any other data.
inline constexpr int FEWEST_COUNTED_TRIALS = 1;

/// The most counts that are counted: a file with this many has more than the
/// largest N read takes.
inline constexpr int MOST_COUNTS_COUNTED = MOST_COUNTED_TRIALS + 2;

/// A counts file as the command line reads it: N from the file or as given,
/// of any size up to MOST_COUNTED_TRIALS.
struct CountsData {
    std::string title;     ///< line 1, as read
    int trials = 0;        ///< N
    int countsInFile = 0;  ///< the numbers after the title, counted up to MOST_COUNTS_COUNTED
    ScoreTable table;      ///< for N of 3..12: as the interactive reader reads it
    std::vector<CasesCell> cells;  ///< for N of 1, 2 or beyond 12: one cell of N trials per score
};

/// "21 counts", "1 count", or "more than 1001 counts" for MOST_COUNTS_COUNTED
/// or more: a number of counts as the messages say it.
std::string countsText(int counts);

/// Reads a counts file for the command line. With trials 0, N is the number
/// of counts minus 1 whatever that is (fewer than 2 counts, and more than
/// MOST_COUNTED_TRIALS + 1, are refused); given, N is trials (1..1000) and the
/// counts after the first N + 1 are counted only, up to the first field that
/// is no number. N of 3..12 is read by the interactive reader into the table,
/// a larger N into cells with the same checks. Refused before anything else:
/// a file whose lines after the title all hold the same number (at least 2)
/// of cells that are 0 or 1, on at least 3 lines, which is a matrix of
/// ratings rather than counts; the message says to read it with
/// `--input ratings`, as does a refusal of a field that is no number or
/// missing in a file of rows of cases (see looksLikeCaseRows). Refused too: a
/// file that is no text (a workbook, UTF-16) and a read that fails.
Reading<CountsData> readCountsData(const std::string& fileName, int trials);

/// As readCountsData, for a text read whole (standard input) shown as name.
Reading<CountsData> readCountsText(const std::string& name, const std::string& text, int trials);

/// True when the file fileName, read as cells, has rows of cases: its title
/// line and first line, or its first two lines after the title, of the same
/// number (at least 2) of cells, or lines of 0s and 1s only (a header, an id
/// column, empty cells, one row per case); false when it cannot be read.
bool looksLikeCaseRows(const std::string& fileName);

/// Reads a constraint file for C classes (1..5) with the interactive
/// reader's checks (values above 1, fixed prevalences summing above 1, or all
/// given and summing below 1): the design of C classes with the file's fixed
/// values, the last prevalence derived when C - 1 are fixed, and its fixed
/// and free parameter counts.
Reading<ClassDesign> readConstraintValues(const std::string& fileName, int classes);

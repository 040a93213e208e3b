#pragma once

// The data and constraint files read into values, for a caller without a
// dialogue (the command line). The checks and messages are the interactive
// readers' own; a refusal comes back worded, for the caller to show.

#include <string>

#include "console/sequential_file.h"
#include "estimation/model_values.h"

/// Why a file was refused: the reader's message and where it was found.
struct InputFailure {
    std::string message;   ///< e.g. `Not a number: "12abc"`
    std::string fileName;  ///< the file as named; empty when the failure concerns none
    long line = 0;         ///< line of the file, 0 when there is none
};

/// A frequency data file as read.
struct FrequencyData {
    std::string title;  ///< line 1, as read
    ScoreTable table;   ///< N, the counts, their total and proportions
};

/// Reads a data file for N trials (3..12), as the interactive reader does
/// after the trials question. With trials 0, N is the number of counts in the
/// file minus 1 (the first 13 counts at most, so N is at most 12); fewer than
/// 4 counts are refused.
Reading<FrequencyData, InputFailure> readFrequencyData(const std::string& fileName, int trials);

/// As readFrequencyData, for a text read whole (standard input); name is
/// what its messages show.
Reading<FrequencyData, InputFailure> readFrequencyText(const std::string& name,
                                                       const std::string& text, int trials);

/// Reads a constraint file for C classes (1..5) with the interactive
/// reader's checks (values above 1, fixed prevalences summing above 1, or all
/// given and summing below 1): the design of C classes with the file's fixed
/// values, the last prevalence derived when C - 1 are fixed, and its fixed
/// and free parameter counts.
Reading<ClassDesign, InputFailure> readConstraintValues(const std::string& fileName, int classes);

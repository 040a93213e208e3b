#pragma once

#include <string>

#include "console/sequential_file.h"

/// The observed frequencies of scores 0..N.
struct FrequencyTable {
    std::string runTitle;                ///< line 1 of the data file, as read
    double count[13] = {};               ///< cases with k positive outcomes
    double totalCases = 0;               ///< sum of the counts
    double observedProportion[13] = {};  ///< count[k] / totalCases
};

extern FrequencyTable frequencyTable;
/// The data file name, the answer to the first question.
extern std::string dataFileName;
/// The data file, open from openFrequencyFile to readFrequencyCounts.
extern SequentialFile dataFile;

/// Puts the table, the name and the file back to their start values.
void resetFrequencyTable();

/// Opens dataFileName and reads its title line into runTitle.
void openFrequencyFile();
/// Reads the N + 1 counts (refusing negative counts and a zero total) and
/// closes the file.
void readFrequencyCounts();
/// totalCases and observedProportion from the counts.
void computeObservedProportions();

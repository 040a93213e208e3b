#include "input/frequency_file.h"

#include <cmath>

#include "console/run_time_error.h"
#include "estimation/model_store.h"

FrequencyTable frequencyTable;
std::string dataFileName;
SequentialFile dataFile;

namespace {

/// A negative number of cases has no meaning: the proportions would not be
/// probabilities and the log likelihood would not be one.
void refuseNegativeCount(double count, long line) {
    if (count < 0) {
        stopWithRunTimeError(RunTimeError::NEGATIVE_COUNT,
                             ErrorContext{dataFileName, line, valueText(count)});
    }
}

/// Without a single case there are no observed proportions to fit.
void refuseZeroTotal(int trials) {
    for (int k = 0; k <= trials; ++k) {
        if (frequencyTable.count[k] != 0) {
            return;
        }
    }
    stopWithRunTimeError(RunTimeError::ZERO_TOTAL, ErrorContext{dataFileName, 0, "0"});
}

/// Counts that each fit a double can sum beyond its range; the total, and
/// every proportion after it, would then have no value.
void refuseInfiniteTotal(int trials) {
    double total = 0;
    for (int k = 0; k <= trials; ++k) {
        total += frequencyTable.count[k];
        if (std::isinf(total)) {
            stopWithRunTimeError(RunTimeError::OVERFLOW,
                                 ErrorContext{dataFileName, 0, "total of the counts"});
        }
    }
}

}  // namespace

void resetFrequencyTable() {
    closeFile(dataFile);
    frequencyTable = FrequencyTable{};
    dataFileName.clear();
    dataFile = SequentialFile{};
}

void openFrequencyFile() {
    openSequentialFile(dataFile, dataFileName, FileMode::READ);
    frequencyTable.runTitle = readLine(dataFile);
}

void readFrequencyCounts() {
    const int trials = trialCount();
    for (int k = 0; k <= trials; ++k) {
        // A number's field starts on the line the file stands at before the
        // read: only blanks are skipped ahead of it.
        const long line = dataFile.line;
        frequencyTable.count[k] = readNumber(dataFile, NumberPrecision::DOUBLE);
        refuseNegativeCount(frequencyTable.count[k], line);
    }
    closeFile(dataFile);
    refuseZeroTotal(trials);
    refuseInfiniteTotal(trials);
}

void computeObservedProportions() {
    const int trials = trialCount();
    frequencyTable.totalCases = 0;
    for (int k = 0; k <= trials; ++k) {
        frequencyTable.totalCases += frequencyTable.count[k];
    }
    for (int k = 0; k <= trials; ++k) {
        frequencyTable.observedProportion[k] = frequencyTable.count[k] / frequencyTable.totalCases;
    }
}

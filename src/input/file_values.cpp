#include "input/file_values.h"

#include "console/run_time_error.h"
#include "console/sequential_file.h"
#include "input/constraint_file.h"
#include "input/frequency_file.h"

namespace {

/// The counts that fit the largest design; later ones are not looked at.
constexpr int MOST_COUNTS = MAX_TRIALS + 1;

/// A refusal of a reader, worded as the interactive error stop words it.
InputFailure inputFailureOf(const ReadFailure& failure) {
    return InputFailure{runTimeErrorLine(failure.error, failure.context), failure.context.fileName,
                        failure.context.line};
}

/// The number of counts after the title, up to MOST_COUNTS: fields are read
/// until the end of the file, each with the reader's own number checks.
Reading<int> countCounts(const std::string& fileName) {
    DataFile data;
    const Reading<> opened = openDataFile(data, fileName);
    if (!opened.ok()) {
        return failedReading<int>(opened.failure);
    }
    Reading<int> counts;
    for (; counts.value < MOST_COUNTS; ++counts.value) {
        const Reading<double> number = readNumberOrFailure(data.file, NumberPrecision::DOUBLE);
        // The end of the file ends the counts; any other refusal stands.
        if (!number.ok()) {
            if (number.failure.error != RunTimeError::INPUT_PAST_END_OF_FILE) {
                counts = failedReading<int>(number.failure);
            }
            break;
        }
    }
    closeFile(data.file);
    return counts;
}

}  // namespace

FrequencyReading readFrequencyData(const std::string& fileName, int trials) {
    FrequencyReading reading;
    if (trials == 0) {
        const Reading<int> counts = countCounts(fileName);
        if (!counts.ok()) {
            reading.failure = inputFailureOf(counts.failure);
            return reading;
        }
        if (counts.value < MIN_TRIALS + 1) {
            reading.failure =
                InputFailure{std::to_string(counts.value) + " counts: N is 3 to 12, so " +
                                 "at least 4 counts are needed",
                             fileName, 0};
            return reading;
        }
        trials = counts.value - 1;
    }
    DataFile data;
    const Reading<> opened = openDataFile(data, fileName);
    if (!opened.ok()) {
        reading.failure = inputFailureOf(opened.failure);
        return reading;
    }
    const Reading<ScoreTable> read = readFrequencyFile(data, trials);
    if (!read.ok()) {
        reading.failure = inputFailureOf(read.failure);
        return reading;
    }
    reading.ok = true;
    reading.data.title = data.title;
    reading.data.trials = trials;
    for (int k = 0; k <= trials; ++k) {
        reading.data.count[k] = read.value.count[k];
        reading.data.observedProportion[k] = read.value.observedProportion[k];
    }
    reading.data.totalCases = read.value.totalCases;
    return reading;
}

ConstraintReading readConstraintValues(const std::string& fileName, int classes) {
    ConstraintReading reading;
    SequentialFile file;
    const Reading<> opened = openSequentialFileOrFailure(file, fileName, FileMode::READ);
    if (!opened.ok()) {
        reading.failure = inputFailureOf(opened.failure);
        return reading;
    }
    const Reading<ClassDesign> read = readConstraintFile(file, classes);
    if (!read.ok()) {
        reading.failure = inputFailureOf(read.failure);
        return reading;
    }
    reading.ok = true;
    ConstraintValues& values = reading.values;
    for (int j = 1; j <= classes; ++j) {
        values.prevalence[j] = read.value.prevalenceConstraint[j];
        values.probability[j] = read.value.probabilityConstraint[j];
        values.prevalenceFixed[j] = read.value.prevalenceFixed[j];
        values.probabilityFixed[j] = read.value.probabilityFixed[j];
    }
    values.fixedPrevalenceCount = read.value.fixedPrevalenceCount;
    values.fixedProbabilityCount = read.value.fixedProbabilityCount;
    return reading;
}

#include "input/file_values.h"

#include <functional>

#include "console/run_time_error.h"
#include "console/sequential_file.h"
#include "input/constraint_file.h"
#include "input/frequency_file.h"

namespace {

/// The counts that fit the largest design; later ones are not looked at.
constexpr int MOST_COUNTS = MAX_TRIALS + 1;

InputFailure inputFailureOf(RunTimeError error, const ErrorContext& context) {
    return InputFailure{runTimeErrorLine(error, context), context.fileName, context.line};
}

InputFailure inputFailureOf(const ReadFailure& failure) {
    return inputFailureOf(failure.error, failure.context);
}

/// Runs a read with the error stop caught as a value; failure says why
/// when it returns false.
bool readCatchingStop(const std::function<void()>& read, InputFailure& failure) {
    CaughtError caught;
    if (runCatchingErrorStop(read, caught)) {
        return true;
    }
    failure = inputFailureOf(caught.error, caught.context);
    return false;
}

/// Runs a reader that refuses through its reading (ok, failure) as well as
/// through the error stop; failure says why when it returns false.
template <class Reading>
bool readCatchingRefusal(const std::function<void()>& read, const Reading& reading,
                         InputFailure& failure) {
    if (!readCatchingStop(read, failure)) {
        return false;
    }
    if (!reading.ok) {
        failure = inputFailureOf(reading.failure);
        return false;
    }
    return true;
}

/// The number of counts after the title, up to MOST_COUNTS: fields are read
/// until the end of the file, each with the reader's own number checks.
int countCounts(const std::string& fileName, InputFailure& failure) {
    int counts = 0;
    bool refused = false;
    const bool opened = readCatchingStop(
        [&] {
            DataFile data;
            openDataFile(data, fileName);
            for (; counts < MOST_COUNTS; ++counts) {
                const NumberReading number =
                    readNumberOrFailure(data.file, NumberPrecision::DOUBLE);
                if (!number.ok) {
                    // The end of the file ends the counts; any other refusal stands.
                    if (number.failure.error != RunTimeError::INPUT_PAST_END_OF_FILE) {
                        failure = inputFailureOf(number.failure);
                        refused = true;
                    }
                    break;
                }
            }
            closeFile(data.file);
        },
        failure);
    return opened && !refused ? counts : -1;
}

}  // namespace

FrequencyReading readFrequencyData(const std::string& fileName, int trials) {
    FrequencyReading reading;
    if (trials == 0) {
        const int counts = countCounts(fileName, reading.failure);
        if (counts < 0) {
            return reading;
        }
        if (counts < MIN_TRIALS + 1) {
            reading.failure = InputFailure{std::to_string(counts) + " counts: N is 3 to 12, so " +
                                               "at least 4 counts are needed",
                                           fileName, 0};
            return reading;
        }
        trials = counts - 1;
    }
    FrequencyFileReading read;
    std::string title;
    const bool wasRead = readCatchingRefusal(
        [&] {
            DataFile data;
            openDataFile(data, fileName);
            title = data.title;
            read = readFrequencyFile(data, trials);
        },
        read, reading.failure);
    if (!wasRead) {
        return reading;
    }
    reading.ok = true;
    reading.data.title = title;
    reading.data.trials = trials;
    for (int k = 0; k <= trials; ++k) {
        reading.data.count[k] = read.table.count[k];
        reading.data.observedProportion[k] = read.table.observedProportion[k];
    }
    reading.data.totalCases = read.table.totalCases;
    return reading;
}

ConstraintReading readConstraintValues(const std::string& fileName, int classes) {
    ConstraintReading reading;
    ConstraintFileReading read;
    const bool wasRead = readCatchingRefusal(
        [&] {
            SequentialFile file;
            openSequentialFile(file, fileName, FileMode::READ);
            read = readConstraintFile(file, classes);
        },
        read, reading.failure);
    if (!wasRead) {
        return reading;
    }
    reading.ok = true;
    ConstraintValues& values = reading.values;
    for (int j = 1; j <= classes; ++j) {
        values.prevalence[j] = read.design.prevalenceConstraint[j];
        values.probability[j] = read.design.probabilityConstraint[j];
        values.prevalenceFixed[j] = read.design.prevalenceFixed[j];
        values.probabilityFixed[j] = read.design.probabilityFixed[j];
    }
    values.fixedPrevalenceCount = read.design.fixedPrevalenceCount;
    values.fixedProbabilityCount = read.design.fixedProbabilityCount;
    return reading;
}

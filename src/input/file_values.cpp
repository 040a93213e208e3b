#include "input/file_values.h"

#include <functional>

#include "console/run_time_error.h"
#include "console/sequential_file.h"
#include "input/constraint_file.h"
#include "input/frequency_file.h"

namespace {

/// The counts that fit the largest design; later ones are not looked at.
constexpr int MOST_COUNTS = MAX_TRIALS + 1;

/// Runs a read with the error stop caught as a value; failure says why
/// when it returns false.
bool readCatchingStop(const std::function<void()>& read, InputFailure& failure) {
    CaughtError caught;
    if (runCatchingErrorStop(read, caught)) {
        return true;
    }
    failure = InputFailure{runTimeErrorLine(caught.error, caught.context), caught.context.fileName,
                           caught.context.line};
    return false;
}

/// The number of counts after the title, up to MOST_COUNTS: fields are read
/// until the end of the file, each with the reader's own number checks.
int countCounts(const std::string& fileName, InputFailure& failure) {
    int counts = 0;
    const bool ok = readCatchingStop(
        [&] {
            dataFileName = fileName;
            openFrequencyFile();
            try {
                for (; counts < MOST_COUNTS; ++counts) {
                    readNumber(dataFile, NumberPrecision::DOUBLE);
                }
            } catch (const CaughtError& stop) {
                // The end of the file ends the counts; any other refusal
                // stands.
                if (stop.error != RunTimeError::INPUT_PAST_END_OF_FILE) {
                    throw;
                }
            }
        },
        failure);
    resetFrequencyTable();
    return ok ? counts : -1;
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
    resetModelStore();
    modelDesign.trials = static_cast<float>(trials);
    reading.ok = readCatchingStop(
        [&] {
            dataFileName = fileName;
            openFrequencyFile();
            readFrequencyCounts();
            computeObservedProportions();
        },
        reading.failure);
    if (reading.ok) {
        reading.data.title = frequencyTable.runTitle;
        reading.data.trials = trials;
        for (int k = 0; k <= trials; ++k) {
            reading.data.count[k] = frequencyTable.count[k];
            reading.data.observedProportion[k] = frequencyTable.observedProportion[k];
        }
        reading.data.totalCases = frequencyTable.totalCases;
    }
    resetFrequencyTable();
    resetModelStore();
    return reading;
}

ConstraintReading readConstraintValues(const std::string& fileName, int classes) {
    ConstraintReading reading;
    resetModelStore();
    modelDesign.latentClasses = static_cast<float>(classes);
    reading.ok = readCatchingStop(
        [&] {
            constraintFileName = fileName;
            loadConstraintFile();
        },
        reading.failure);
    if (reading.ok) {
        ConstraintValues& values = reading.values;
        for (int j = 1; j <= classes; ++j) {
            values.prevalence[j] = classParameters.prevalenceConstraint[j];
            values.probability[j] = classParameters.probabilityConstraint[j];
            values.prevalenceFixed[j] = classParameters.prevalenceFixed[j] != 0;
            values.probabilityFixed[j] = classParameters.probabilityFixed[j] != 0;
        }
        values.fixedPrevalenceCount = classParameters.fixedPrevalenceCount;
        values.fixedProbabilityCount = classParameters.fixedProbabilityCount;
    }
    resetConstraintFile();
    resetModelStore();
    return reading;
}

#include "input/frequency_file.h"

#include <cmath>

FrequencyTable frequencyTable;

namespace {

FrequencyReading refused(RunTimeError error, ErrorContext context) {
    FrequencyReading reading;
    reading.failure = FileFailure{error, std::move(context)};
    return reading;
}

/// Without a single case there are no observed proportions to fit.
bool allZero(const FrequencyTable& table, int trials) {
    for (int k = 0; k <= trials; ++k) {
        if (table.count[k] != 0) {
            return false;
        }
    }
    return true;
}

/// Counts that each fit a double can sum beyond its range; the total, and
/// every proportion after it, would then have no value.
bool totalOverflows(const FrequencyTable& table, int trials) {
    double total = 0;
    for (int k = 0; k <= trials; ++k) {
        total += table.count[k];
        if (std::isinf(total)) {
            return true;
        }
    }
    return false;
}

}  // namespace

void openDataFile(DataFile& data, std::string_view name) {
    data.name = std::string(name);
    openSequentialFile(data.file, data.name, FileMode::READ);
    data.title = readLine(data.file);
}

FrequencyReading readFrequencyFile(DataFile& data, int trials) {
    FrequencyReading reading;
    reading.table.runTitle = data.title;
    for (int k = 0; k <= trials; ++k) {
        // A number's field starts on the line the file stands at before the
        // read: only blanks are skipped ahead of it.
        const long line = data.file.line;
        const NumberReading number = readNumberOrFailure(data.file, NumberPrecision::DOUBLE);
        if (!number.ok) {
            closeFile(data.file);
            reading.failure = number.failure;
            return reading;
        }
        // A negative number of cases has no meaning: the proportions would
        // not be probabilities and the log likelihood would not be one.
        if (number.value < 0) {
            closeFile(data.file);
            return refused(RunTimeError::NEGATIVE_COUNT,
                           ErrorContext{data.name, line, valueText(number.value)});
        }
        reading.table.count[k] = number.value;
    }
    closeFile(data.file);
    if (allZero(reading.table, trials)) {
        return refused(RunTimeError::ZERO_TOTAL, ErrorContext{data.name, 0, "0"});
    }
    if (totalOverflows(reading.table, trials)) {
        return refused(RunTimeError::OVERFLOW, ErrorContext{data.name, 0, "total of the counts"});
    }
    computeObservedProportions(reading.table, trials);
    reading.ok = true;
    return reading;
}

void computeObservedProportions(FrequencyTable& table, int trials) {
    table.totalCases = 0;
    for (int k = 0; k <= trials; ++k) {
        table.totalCases += table.count[k];
    }
    for (int k = 0; k <= trials; ++k) {
        table.observedProportion[k] = table.count[k] / table.totalCases;
    }
}

void resetFrequencyTable() {
    frequencyTable = FrequencyTable{};
}

#include "input/frequency_file.h"

#include <cmath>
#include <utility>

#include "estimation/model_setup.h"

namespace {

FrequencyFileReading refused(RunTimeError error, ErrorContext context) {
    FrequencyFileReading reading;
    reading.failure = ReadFailure{error, std::move(context)};
    return reading;
}

/// Without a single case there are no observed proportions to fit.
bool allZero(const double* counts, int trials) {
    for (int k = 0; k <= trials; ++k) {
        if (counts[k] != 0) {
            return false;
        }
    }
    return true;
}

/// Counts that each fit a double can sum beyond its range; the total, and
/// every proportion after it, would then have no value.
bool totalOverflows(const double* counts, int trials) {
    double total = 0;
    for (int k = 0; k <= trials; ++k) {
        total += counts[k];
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
    data.title = readLine(data.file, TITLE_KEPT_LENGTH);
}

FrequencyFileReading readFrequencyFile(DataFile& data, int trials) {
    double counts[MAX_TRIALS + 1] = {};
    for (int k = 0; k <= trials; ++k) {
        // A number's field starts on the line the file stands at before the
        // read: only blanks are skipped ahead of it.
        const long line = data.file.line;
        const NumberReading number = readNumberOrFailure(data.file, NumberPrecision::DOUBLE);
        if (!number.ok) {
            closeFile(data.file);
            FrequencyFileReading reading;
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
        counts[k] = number.value;
    }
    closeFile(data.file);
    if (allZero(counts, trials)) {
        return refused(RunTimeError::ZERO_TOTAL, ErrorContext{data.name, 0, "0"});
    }
    if (totalOverflows(counts, trials)) {
        return refused(RunTimeError::OVERFLOW, ErrorContext{data.name, 0, "total of the counts"});
    }
    FrequencyFileReading reading;
    reading.table = makeScoreTable(trials, std::span<const double>(counts, trials + 1));
    reading.ok = true;
    return reading;
}

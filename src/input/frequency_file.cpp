#include "input/frequency_file.h"

#include <cmath>
#include <utility>

#include "estimation/model_setup.h"

namespace {

Reading<ScoreTable> refused(RunTimeError error, ErrorContext context) {
    return failedReading<ScoreTable>(ReadFailure{error, std::move(context)});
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

/// The title line of an open data file; the file is closed when it has none.
Reading<> readTitle(DataFile& data) {
    const Reading<std::string> title = readLineOrFailure(data.file, TITLE_KEPT_LENGTH);
    if (!title.ok()) {
        closeFile(data.file);
        return failedReading<std::monostate>(title.failure);
    }
    data.title = title.value;
    return {};
}

}  // namespace

Reading<> openDataFile(DataFile& data, std::string_view name) {
    data.name = std::string(name);
    const Reading<> opened = openSequentialFileOrFailure(data.file, data.name, FileMode::READ);
    if (!opened.ok()) {
        return opened;
    }
    return readTitle(data);
}

Reading<> openDataText(DataFile& data, std::string_view name, std::string text) {
    data.name = std::string(name);
    openTextForReading(data.file, data.name, std::move(text));
    return readTitle(data);
}

Reading<ScoreTable> readFrequencyFile(DataFile& data, int trials) {
    double counts[MAX_TRIALS + 1] = {};
    for (int k = 0; k <= trials; ++k) {
        // A number's field starts on the line the file stands at before the
        // read: only blanks are skipped ahead of it (FIDELITY 41).
        const long line = data.file.line;
        const Reading<double> number = readNumberOrFailure(data.file, NumberPrecision::DOUBLE);
        if (!number.ok()) {
            closeFile(data.file);
            return failedReading<ScoreTable>(number.failure);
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
    Reading<ScoreTable> reading;
    reading.value = makeScoreTable(trials, std::span<const double>(counts, trials + 1));
    return reading;
}

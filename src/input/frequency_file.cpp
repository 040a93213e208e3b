#include "input/frequency_file.h"

#include <cmath>
#include <utility>
#include <vector>

#include "estimation/model_setup.h"

namespace {

Reading<std::vector<double>> refused(RunTimeError error, ErrorContext context) {
    return failedReading<std::vector<double>>(ReadFailure{error, std::move(context)});
}

/// Without a single case there are no observed proportions to fit.
bool allZero(const std::vector<double>& counts) {
    for (const double count : counts) {
        if (count != 0) {
            return false;
        }
    }
    return true;
}

/// Counts that each fit a double can sum beyond its range; the total, and
/// every proportion after it, would then have no value.
bool totalOverflows(const std::vector<double>& counts) {
    double total = 0;
    for (const double count : counts) {
        total += count;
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

Reading<std::vector<double>> readCounts(DataFile& data, int trials) {
    std::vector<double> counts;
    counts.reserve(static_cast<std::size_t>(trials) + 1);
    for (int k = 0; k <= trials; ++k) {
        // A number's field starts on the line the file stands at before the
        // read: only blanks are skipped ahead of it (FIDELITY 41).
        const long line = data.file.line;
        const Reading<double> number = readNumberOrFailure(data.file, NumberPrecision::DOUBLE);
        if (!number.ok()) {
            closeFile(data.file);
            return failedReading<std::vector<double>>(number.failure);
        }
        // A negative number of cases has no meaning: the proportions would
        // not be probabilities and the log likelihood would not be one.
        if (number.value < 0) {
            closeFile(data.file);
            return refused(RunTimeError::NEGATIVE_COUNT,
                           ErrorContext{data.name, line, valueText(number.value)});
        }
        counts.push_back(number.value);
    }
    closeFile(data.file);
    if (allZero(counts)) {
        return refused(RunTimeError::ZERO_TOTAL, ErrorContext{data.name, 0, "0"});
    }
    if (totalOverflows(counts)) {
        return refused(RunTimeError::OVERFLOW, ErrorContext{data.name, 0, "total of the counts"});
    }
    Reading<std::vector<double>> reading;
    reading.value = std::move(counts);
    return reading;
}

Reading<ScoreTable> readFrequencyFile(DataFile& data, int trials) {
    const Reading<std::vector<double>> counts = readCounts(data, trials);
    if (!counts.ok()) {
        return failedReading<ScoreTable>(counts.failure);
    }
    Reading<ScoreTable> reading;
    reading.value = makeScoreTable(trials, counts.value);
    return reading;
}

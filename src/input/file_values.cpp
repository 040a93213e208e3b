#include "input/file_values.h"

#include <functional>

#include "console/run_time_error.h"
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

/// A reading refused with the failure of a reader.
template <class T>
Reading<T, InputFailure> refusedBy(const ReadFailure& failure) {
    return failedReading<T>(inputFailureOf(failure));
}

/// Opens the data (a file, or a text read whole) and reads its title.
using DataOpener = std::function<Reading<>(DataFile&)>;

/// The number of counts after the title, up to MOST_COUNTS: fields are read
/// until the end of the file, each with the reader's own number checks.
Reading<int> countCounts(const DataOpener& open) {
    DataFile data;
    const Reading<> opened = open(data);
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

/// The data opened by open (twice when N is to be counted), as
/// readFrequencyData reads it.
Reading<FrequencyData, InputFailure> readData(const DataOpener& open, const std::string& name,
                                              int trials) {
    if (trials == 0) {
        const Reading<int> counts = countCounts(open);
        if (!counts.ok()) {
            return refusedBy<FrequencyData>(counts.failure);
        }
        if (counts.value < MIN_TRIALS + 1) {
            return failedReading<FrequencyData>(InputFailure{std::to_string(counts.value) +
                                                                 " counts: N is 3 to 12, so " +
                                                                 "at least 4 counts are needed",
                                                             name, 0});
        }
        trials = counts.value - 1;
    }
    DataFile data;
    const Reading<> opened = open(data);
    if (!opened.ok()) {
        return refusedBy<FrequencyData>(opened.failure);
    }
    const Reading<ScoreTable> table = readFrequencyFile(data, trials);
    if (!table.ok()) {
        return refusedBy<FrequencyData>(table.failure);
    }
    Reading<FrequencyData, InputFailure> reading;
    reading.value = FrequencyData{data.title, table.value};
    return reading;
}

}  // namespace

Reading<FrequencyData, InputFailure> readFrequencyData(const std::string& fileName, int trials) {
    return readData([&](DataFile& data) { return openDataFile(data, fileName); }, fileName, trials);
}

Reading<FrequencyData, InputFailure> readFrequencyText(const std::string& name,
                                                       const std::string& text, int trials) {
    return readData([&](DataFile& data) { return openDataText(data, name, text); }, name, trials);
}

Reading<ClassDesign, InputFailure> readConstraintValues(const std::string& fileName, int classes) {
    SequentialFile file;
    const Reading<> opened = openSequentialFileOrFailure(file, fileName, FileMode::READ);
    if (!opened.ok()) {
        return refusedBy<ClassDesign>(opened.failure);
    }
    const Reading<ClassDesign> design = readConstraintFile(file, classes);
    if (!design.ok()) {
        return refusedBy<ClassDesign>(design.failure);
    }
    Reading<ClassDesign, InputFailure> reading;
    reading.value = design.value;
    return reading;
}

#include "input/file_values.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "console/run_time_error.h"
#include "input/constraint_file.h"
#include "input/delimited_text.h"
#include "input/frequency_file.h"

namespace {

/// The counts that fit the largest design; later ones are not looked at.
constexpr int MOST_COUNTS = MAX_TRIALS + 1;

/// Opens the data (a file, or a text read whole) and reads its title.
using DataOpener = std::function<Reading<>(DataFile&)>;

/// How a field that is no number ends the counting of counts.
enum class CountEnd {
    REFUSED,  ///< the refusal stands: N comes from the counts, so each must be one
    ENDS,     ///< it ends the counting: N is given, and what follows its counts is no count
};

/// The number of counts after the title, up to most: fields are read until
/// the end of the file, each with the reader's own number checks.
Reading<int> countCounts(const DataOpener& open, int most, CountEnd badField) {
    DataFile data;
    const Reading<> opened = open(data);
    if (!opened.ok()) {
        return failedReading<int>(opened.failure);
    }
    Reading<int> counts;
    for (; counts.value < most; ++counts.value) {
        const Reading<double> number = readNumberOrFailure(data.file, NumberPrecision::DOUBLE);
        // The end of the file ends the counts; any other refusal stands.
        if (!number.ok()) {
            if (number.failure.error != RunTimeError::INPUT_PAST_END_OF_FILE &&
                badField == CountEnd::REFUSED) {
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
Reading<FrequencyData> readData(const DataOpener& open, const std::string& name, int trials) {
    if (trials == 0) {
        const Reading<int> counts = countCounts(open, MOST_COUNTS, CountEnd::REFUSED);
        if (!counts.ok()) {
            return failedReading<FrequencyData>(counts.failure);
        }
        if (counts.value < MIN_TRIALS + 1) {
            return failedReading<FrequencyData>(
                ReadFailure{{},
                            ErrorContext{name, 0},
                            std::to_string(counts.value) +
                                " counts: N is 3 to 12, so at least 4 counts are needed"});
        }
        trials = counts.value - 1;
    }
    DataFile data;
    const Reading<> opened = open(data);
    if (!opened.ok()) {
        return failedReading<FrequencyData>(opened.failure);
    }
    const Reading<ScoreTable> table = readFrequencyFile(data, trials);
    if (!table.ok()) {
        return failedReading<FrequencyData>(table.failure);
    }
    Reading<FrequencyData> reading;
    reading.value = FrequencyData{data.title, table.value};
    return reading;
}

/// Lines of a matrix of ratings: at least this many lines after the title,
/// so that a short counts file of 0s and 1s is not taken for one.
constexpr int MATRIX_LINES = 3;

/// What the lines of a counts file look like, read as cells: a matrix of
/// ratings (every line after the title the same number, at least 2, of
/// cells that are 0 or 1), rows of cases (the first two lines after the
/// title, or the title and the first, of the same number of at least 2
/// cells), and why the reading stopped early, if it did.
struct FileShape {
    long matrixLines = 0;   ///< lines of 0s and 1s; 0 when the text is not such a matrix
    std::size_t cells = 0;  ///< cells on each
    bool caseRows = false;  ///< a header, an id column or empty cells make rows of cells
    std::string stopped;    ///< a read that failed, a file that is no text; empty otherwise
};

bool zeroOrOne(const std::string& field) {
    return field == "0" || field == "1";
}

FileShape fileShape(LineSource& source) {
    FileShape shape;
    std::string title;
    if (!readLine(source, title)) {
        // A line too long is no row of cells, and the counts reader reads it.
        if (!source.lineTooLong) {
            shape.stopped = source.failure.message;
        }
        return shape;
    }
    std::vector<std::string> titleCells;
    const bool titleSplit = splitFields(title, separatorOf(title), titleCells) &&
                            separatorOf(title) != FieldSeparator::BLANKS;
    bool matrix = true;
    std::vector<std::size_t> rowCells;
    std::vector<std::string> fields;
    for (;;) {
        const Reading<bool> read = readFields(source, fields);
        if (!read.ok()) {
            if (source.failure.failed() && !source.lineTooLong) {
                shape.stopped = source.failure.message;
            }
            matrix = false;
            break;
        }
        if (!read.value) {
            break;
        }
        if (rowCells.size() < 2) {
            rowCells.push_back(fields.size());
            if (rowCells.size() == 1 && titleSplit && titleCells.size() == fields.size() &&
                fields.size() >= 2) {
                shape.caseRows = true;
            }
        }
        matrix = matrix && fields.size() >= 2 &&
                 (shape.matrixLines == 0 || fields.size() == shape.cells) &&
                 std::all_of(fields.begin(), fields.end(), zeroOrOne);
        if (matrix) {
            shape.cells = fields.size();
            ++shape.matrixLines;
        } else if (rowCells.size() >= 2) {
            // Nothing further can change what the shape says.
            break;
        }
    }
    shape.caseRows =
        shape.caseRows || (rowCells.size() == 2 && rowCells[0] == rowCells[1] && rowCells[0] >= 2);
    if (!matrix || shape.matrixLines < MATRIX_LINES) {
        shape.matrixLines = 0;
    }
    return shape;
}

/// What a refusal of the counts adds when the file looks like rows of cases.
constexpr const char* RATINGS_HINT =
    "; a file of one row per case (a header, an id column, empty cells) is read with "
    "--input ratings";

/// The refusal of the counts, with the hint to read rows of cases as
/// ratings when a field is no number or missing and the file has such rows.
ReadFailure countsFailure(const ReadFailure& failure, const FileShape& shape) {
    ReadFailure refusal = failure;
    if (shape.caseRows && (failure.error == RunTimeError::NOT_A_NUMBER ||
                           failure.error == RunTimeError::MISSING_NUMBER)) {
        refusal.message = readFailureLine(failure) + RATINGS_HINT;
    }
    return refusal;
}

/// N from the counts of the file (trials 0) or as given, and the counts
/// counted; refused when the file gives no N the command line reads.
Reading<CountsData> countedTrials(const DataOpener& open, const std::string& name, int trials,
                                  const FileShape& shape) {
    const Reading<int> counts =
        countCounts(open, MOST_COUNTS_COUNTED, trials == 0 ? CountEnd::REFUSED : CountEnd::ENDS);
    if (!counts.ok()) {
        return failedReading<CountsData>(countsFailure(counts.failure, shape));
    }
    Reading<CountsData> counted;
    counted.value.countsInFile = counts.value;
    counted.value.trials = trials != 0 ? trials : counts.value - 1;
    if (trials == 0 && counts.value < FEWEST_COUNTED_TRIALS + 1) {
        return failedReading<CountsData>(ReadFailure{
            {},
            ErrorContext{name, 0},
            countsText(counts.value) + ": N is " + std::to_string(FEWEST_COUNTED_TRIALS) + " to " +
                std::to_string(MOST_COUNTED_TRIALS) + ", so at least 2 counts are needed"});
    }
    if (trials == 0 && counts.value >= MOST_COUNTS_COUNTED) {
        return failedReading<CountsData>(ReadFailure{
            {},
            ErrorContext{name, 0},
            countsText(counts.value) + ": N is at most " + std::to_string(MOST_COUNTED_TRIALS)});
    }
    return counted;
}

/// The counts file opened by open, as readCountsData reads it; source is a
/// second reading of it, line by line, for its shape.
Reading<CountsData> readCounted(const DataOpener& open, const std::string& name, int trials,
                                LineSource& source) {
    const FileShape shape = fileShape(source);
    if (!shape.stopped.empty()) {
        return failedReading<CountsData>(ReadFailure{{}, ErrorContext{name, 0}, shape.stopped});
    }
    if (shape.matrixLines > 0) {
        return failedReading<CountsData>(ReadFailure{
            {},
            ErrorContext{name, 0},
            std::to_string(shape.matrixLines) + " lines of " + std::to_string(shape.cells) +
                " cells, each 0 or 1: a matrix of ratings, not counts; read it with --input "
                "ratings"});
    }
    Reading<CountsData> reading = countedTrials(open, name, trials, shape);
    if (!reading.ok()) {
        return reading;
    }
    CountsData& data = reading.value;
    DataFile file;
    if (const Reading<> opened = open(file); !opened.ok()) {
        return failedReading<CountsData>(opened.failure);
    }
    // A spreadsheet's byte order mark is no part of the title.
    data.title = file.title.starts_with("\xEF\xBB\xBF") ? file.title.substr(3) : file.title;
    if (data.trials >= MIN_TRIALS && data.trials <= MAX_TRIALS) {
        const Reading<ScoreTable> table = readFrequencyFile(file, data.trials);
        if (!table.ok()) {
            return failedReading<CountsData>(countsFailure(table.failure, shape));
        }
        data.table = table.value;
        return reading;
    }
    const Reading<std::vector<double>> counts = readCounts(file, data.trials);
    if (!counts.ok()) {
        return failedReading<CountsData>(countsFailure(counts.failure, shape));
    }
    for (int k = 0; k <= data.trials; ++k) {
        data.cells.push_back(CasesCell{data.trials, k, counts.value[static_cast<std::size_t>(k)]});
    }
    return reading;
}

/// The refusal of a constraint file that ends before its 2C values: how
/// many it needs, of which kinds, and how many it has.
ReadFailure tooFewConstraintValues(const std::string& fileName, int classes) {
    int values = 0;
    SequentialFile file;
    if (openSequentialFileOrFailure(file, fileName, FileMode::READ).ok()) {
        while (readNumberOrFailure(file, NumberPrecision::DOUBLE).ok()) {
            ++values;
        }
        closeFile(file);
    }
    const std::string c = std::to_string(classes);
    const bool one = classes == 1;
    return ReadFailure{{},
                       ErrorContext{fileName, 0},
                       c + (one ? " class needs " : " classes need ") +
                           std::to_string(2 * classes) + " values (" + c +
                           (one ? " prevalence, " : " prevalences, ") + c +
                           (one ? " probability)" : " probabilities)") + ", the file has " +
                           std::to_string(values)};
}

}  // namespace

Reading<FrequencyData> readFrequencyData(const std::string& fileName, int trials) {
    return readData([&](DataFile& data) { return openDataFile(data, fileName); }, fileName, trials);
}

Reading<FrequencyData> readFrequencyText(const std::string& name, const std::string& text,
                                         int trials) {
    return readData([&](DataFile& data) { return openDataText(data, name, text); }, name, trials);
}

std::string countsText(int counts) {
    return counts >= MOST_COUNTS_COUNTED
               ? "more than " + std::to_string(MOST_COUNTS_COUNTED - 1) + " counts"
               : std::to_string(counts) + (counts == 1 ? " count" : " counts");
}

Reading<CountsData> readCountsData(const std::string& fileName, int trials) {
    LineSource source;
    // A file that cannot be opened is left to the counts reader to word.
    if (!openLineFile(source, fileName).ok()) {
        openLineText(source, fileName, "");
    }
    return readCounted([&](DataFile& data) { return openDataFile(data, fileName); }, fileName,
                       trials, source);
}

Reading<CountsData> readCountsText(const std::string& name, const std::string& text, int trials) {
    LineSource source;
    openLineText(source, name, text);
    return readCounted([&](DataFile& data) { return openDataText(data, name, text); }, name, trials,
                       source);
}

bool looksLikeCaseRows(const std::string& fileName) {
    LineSource source;
    if (!openLineFile(source, fileName).ok()) {
        return false;
    }
    const FileShape shape = fileShape(source);
    return shape.caseRows || shape.matrixLines > 0;
}

Reading<ClassDesign> readConstraintValues(const std::string& fileName, int classes) {
    SequentialFile file;
    const Reading<> opened = openSequentialFileOrFailure(file, fileName, FileMode::READ);
    if (!opened.ok()) {
        return failedReading<ClassDesign>(opened.failure);
    }
    const Reading<ClassDesign> design = readConstraintFile(file, classes);
    if (!design.ok() && design.failure.error == RunTimeError::INPUT_PAST_END_OF_FILE) {
        return failedReading<ClassDesign>(tooFewConstraintValues(fileName, classes));
    }
    if (!design.ok()) {
        return failedReading<ClassDesign>(design.failure);
    }
    Reading<ClassDesign> reading;
    reading.value = design.value;
    return reading;
}

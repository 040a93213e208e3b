#include "cli/data_input.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "analysis/cells_analysis.h"
#include "cli/report_files.h"
#include "estimation/model_constants.h"
#include "estimation/model_setup.h"
#include "input/file_values.h"
#include "input/rater_constraints.h"
#include "input/ratings_file.h"
#include "input/trials_table_file.h"

namespace {

/// The most of standard input read whole as a counts file: a title and at
/// most 1001 counts, so far more than this is no counts file, and the bound
/// keeps an endless stream from taking all memory (a counts file is read
/// twice, so standard input is kept). Ratings and tables are read line by
/// line and cost only their cells and one record per case.
constexpr std::size_t MOST_STANDARD_INPUT = std::size_t{16} << 20;

/// What messages call the data read from standard input.
constexpr const char* STANDARD_INPUT_TEXT = "standard input";

/// Standard input read to its end, or the message saying why it cannot be.
Reading<std::string> standardInputText() {
    Reading<std::string> text;
    char chunk[65536];
    for (;;) {
        const ssize_t count = read(STDIN_FILENO, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return refusedWith<std::string>(std::string(STANDARD_INPUT_TEXT) +
                                            ": cannot be read: " + std::strerror(errno));
        }
        if (count == 0) {
            return text;
        }
        if (text.value.size() + static_cast<std::size_t>(count) > MOST_STANDARD_INPUT) {
            return refusedWith<std::string>(std::string(STANDARD_INPUT_TEXT) +
                                            ": more than 16 MiB, too long for a data file");
        }
        text.value.append(chunk, static_cast<std::size_t>(count));
    }
}

/// The data file as messages name it.
std::string shownName(const std::string& fileName) {
    return fileName == STANDARD_STREAM_NAME ? STANDARD_INPUT_TEXT : fileName;
}

std::string placed(const ReadFailure& failure) {
    return readFailureText(failure);
}

/// The fewest and the most trials of the cells that hold cases (a cell of a
/// table may hold none, and then no case has its number of trials).
struct TrialsRange {
    int fewest = 0;  ///< 0 when no cell holds a case
    int most = 0;
};

TrialsRange trialsRange(const std::vector<CasesCell>& cells) {
    TrialsRange range;
    for (const CasesCell& cell : cells) {
        if (cell.cases > 0) {
            range.fewest = range.fewest == 0 ? cell.trials : std::min(range.fewest, cell.trials);
            range.most = std::max(range.most, cell.trials);
        }
    }
    return range;
}

/// "every case has 20 trials", "the cases have from 1 to 4 trials".
std::string trialsText(const TrialsRange& range) {
    if (range.fewest == range.most) {
        return "every case has " + std::to_string(range.most) +
               (range.most == 1 ? " trial" : " trials");
    }
    return "the cases have from " + std::to_string(range.fewest) + " to " +
           std::to_string(range.most) + " trials";
}

/// The range is one number of trials that the fixed layouts hold.
bool fixedTrials(const TrialsRange& range) {
    return range.fewest == range.most && range.most >= MIN_TRIALS && range.most <= MAX_TRIALS;
}

/// The report's layout holds the range and the classes.
Checked checkLayout(const TrialsRange& range, int mostClasses, const std::string& name) {
    const std::string needs =
        name +
        ": -o writes the report of cases that all have the same number of trials, 3 to 12, "
        "and of at most 5 classes: ";
    if (!fixedTrials(range)) {
        return refusedWith(needs + trialsText(range));
    }
    if (mostClasses > MAX_LATENT_CLASSES) {
        return refusedWith(needs + std::to_string(mostClasses) + " classes are asked for");
    }
    return {};
}

/// The ratings or trials table of the request, from the file or standard
/// input, read line by line: they cost their cells and one record per case.
Reading<CasesTable> readCases(const std::string& fileName, const FitRequest& request) {
    const bool ratings = request.input == InputForm::RATINGS;
    ReadOptions options;
    options.separator = separatorOfDelimiter(request.delimiter);
    options.idColumn = request.idColumn;
    if (fileName != STANDARD_STREAM_NAME) {
        return ratings ? readRatingsFile(fileName, options)
                       : readTrialsTableFile(fileName, options);
    }
    return ratings ? readRatingsDescriptor(STANDARD_INPUT_TEXT, STDIN_FILENO, options)
                   : readTrialsTableDescriptor(STANDARD_INPUT_TEXT, STDIN_FILENO, options);
}

/// The cells into the result, with their table of scores when they make
/// one (one number of trials of 3..12).
void takeCells(std::vector<CasesCell> cells, DataFileResult& result) {
    if (const std::optional<ScoreTable> table = scoreTableOfCells(cells)) {
        result.table = *table;
    }
    result.cells = std::move(cells);
}

/// A ratings file or a trials table into the result.
Checked readCasesFile(const std::string& fileName, const FitRequest& request,
                      DataFileResult& result) {
    Reading<CasesTable> reading = readCases(fileName, request);
    if (!reading.ok()) {
        return refusedWith(placed(reading.failure));
    }
    CasesTable& cases = reading.value;
    const std::string name = shownName(fileName);
    if (!request.reportFile.empty()) {
        if (Checked layout = checkReportLayout(cases.cells, request.classes.back(), name);
            !layout.ok()) {
            return layout;
        }
    }
    takeCells(std::move(cases.cells), result);
    result.title = request.title ? *request.title : name;
    if (request.input == InputForm::RATINGS) {
        result.casesWithoutRating = cases.casesWithoutRating;
        result.cases = std::move(cases.cases);
        result.caseIds = std::move(cases.caseIds);
        result.ratings = std::move(cases.ratings);
        result.raters = cases.trialColumns;
        result.raterNames = cases.columnNames;
    }
    return {};
}

/// The counts file of the request, from the file or standard input.
Reading<CountsData> readCounts(const std::string& fileName, int trials) {
    if (fileName != STANDARD_STREAM_NAME) {
        return readCountsData(fileName, trials);
    }
    const Reading<std::string> text = standardInputText();
    if (!text.ok()) {
        return failedReading<CountsData>(text.failure);
    }
    return readCountsText(STANDARD_INPUT_TEXT, text.value, trials);
}

/// A counts file into the result, with a note when it has more counts than
/// N + 1.
Checked readCountsFile(const std::string& fileName, const FitRequest& request,
                       DataFileResult& result) {
    const Reading<CountsData> reading = readCounts(fileName, request.trials);
    if (!reading.ok()) {
        return refusedWith(placed(reading.failure));
    }
    const CountsData& data = reading.value;
    const std::string name = shownName(fileName);
    if (!request.reportFile.empty()) {
        if (Checked layout = checkLayout({data.trials, data.trials}, request.classes.back(), name);
            !layout.ok()) {
            return layout;
        }
    }
    if (data.trials >= MIN_TRIALS && data.trials <= MAX_TRIALS) {
        result.table = data.table;
        for (int k = 0; k <= data.trials; ++k) {
            result.cells.push_back({data.trials, k, data.table.count[k]});
        }
    } else {
        takeCells(data.cells, result);
    }
    result.title = request.title ? *request.title : data.title;
    if (data.countsInFile > data.trials + 1) {
        result.notes.push_back(name + ": " + countsText(data.countsInFile) +
                               "; N = " + std::to_string(data.trials) + " reads the first " +
                               std::to_string(data.trials + 1));
    }
    return {};
}

}  // namespace

std::optional<FieldSeparator> separatorOfDelimiter(char delimiter) {
    switch (delimiter) {
        case ',':
            return FieldSeparator::COMMA;
        case ';':
            return FieldSeparator::SEMICOLON;
        case '\t':
            return FieldSeparator::TAB;
        case ' ':
            return FieldSeparator::BLANKS;
        default:
            return std::nullopt;
    }
}

Checked checkReportLayout(const std::vector<CasesCell>& cells, int mostClasses,
                          const std::string& name) {
    return checkLayout(trialsRange(cells), mostClasses, name);
}

Checked readDataFile(const std::string& fileName, const FitRequest& request,
                     DataFileResult& result) {
    result.input = request.input;
    return request.input == InputForm::COUNTS ? readCountsFile(fileName, request, result)
                                              : readCasesFile(fileName, request, result);
}

void setAnalysisData(const FitRequest& request, const DataFileResult& result,
                     AnalysisRequest& analysis) {
    analysis.data.cells = result.cells;
    if (request.input == InputForm::RATINGS) {
        analysis.data.form = DataForm::RATINGS;
        analysis.data.cases = result.cases;
        analysis.data.casesWithoutRating = result.casesWithoutRating;
        analysis.data.ratings = result.ratings;
        analysis.data.raters = result.raters;
        analysis.data.raterNames = result.raterNames;
    }
}

Checked addRaterConstraints(const FitRequest& request, const DataFileResult& result,
                            AnalysisRequest& analysis) {
    if (request.family == ModelFamily::EQUAL) {
        return {};
    }
    for (const ConstraintChoice& choice : request.constraints) {
        const Reading<std::vector<RaterFixedValue>> reading = readRaterConstraintFile(
            choice.fileName, choice.classes, result.raterNames, result.raters);
        if (!reading.ok()) {
            return failedReading<std::monostate>(reading.failure);
        }
        analysis.raterConstraints.push_back(
            raterDesignWith(choice.classes, result.raters, reading.value));
    }
    return {};
}

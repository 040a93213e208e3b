// The page's analysis, compiled to WebAssembly: the page's inputs in, the
// outputs of `talven fit` back, computed in the browser. The page writes the
// data file and the constraint files into the module's file system in
// memory under their own names, so that they are read, and their refusals
// worded, exactly as `talven fit` reads and words them; nothing leaves the
// page.
//
// A thin translation, kept so: the page's inputs become the library's one
// request (AnalysisRequest, checked and fitted by analyse, its limits and
// refusals those of every front end), read as `talven fit` reads its files
// (readDataFile, readConstraintValues), and the record comes back through
// the command line's own writers (JSON, estimates CSV, text, SVG, the
// classic report). Of the command line's syntax the page keeps what its
// boxes hold: the list of classes (-c) and the whole numbers of --starts,
// --seed and --bootstrap, with the command line's words.

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "api/analysis_request.h"
#include "api/data_set_record.h"
#include "api/refusals.h"
#include "cli/command_line.h"
#include "cli/csv_output.h"
#include "cli/data_input.h"
#include "cli/fit_plot.h"
#include "cli/json_output.h"
#include "cli/model_results.h"
#include "cli/report_files.h"
#include "cli/text_output.h"
#include "input/delimited_text.h"
#include "input/file_values.h"
#include "input/ratings_file.h"
#include "input/trials_table_file.h"

// The page hears of the analysis's progress through Module.onProgress.
// clang-format off
EM_JS(void, reportProgressToPage,
      (int bootstrap, double done, double total, int classes, double modelDone, double modelTotal), {
    if (Module.onProgress) {
        Module.onProgress(bootstrap !== 0, done, total, classes, modelDone, modelTotal);
    }
});
// clang-format on

namespace {

/// A refusal of the page's request, worded as the command line words it.
struct PageRefusal {
    std::string message;
};

/// The options as the command line names them in its messages.
const OptionNames COMMAND_LINE_NAMES{"--classes", "--starts",         "--bootstrap",
                                     "--threads", "--max-iterations", "--constraints"};

/// The text of a member of the page's request; empty when it has none.
std::string textOf(const JsonValue& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : "";
}

/// A text as the command line reads a whole number: decimal digits with an
/// optional leading minus, nothing else.
struct WholeText {
    bool isNumber = false;        ///< the text is such a number
    bool negative = false;        ///< below 0
    bool tooLarge = false;        ///< its magnitude is beyond 2^64 - 1
    std::uint64_t magnitude = 0;  ///< its absolute value, when not tooLarge
    /// A number from lowest to highest.
    bool within(std::uint64_t lowest, std::uint64_t highest) const {
        return isNumber && !negative && !tooLarge && magnitude >= lowest && magnitude <= highest;
    }
    /// Its order among whole numbers, for a range "a-b".
    long double order() const {
        const long double size = tooLarge ? 1e30L : static_cast<long double>(magnitude);
        return negative ? -size : size;
    }
};

WholeText wholeText(const std::string& text) {
    WholeText number;
    const bool minus = !text.empty() && text.front() == '-';
    const std::string digits = minus ? text.substr(1) : text;
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return number;
    }
    number.isNumber = true;
    errno = 0;
    number.magnitude = std::strtoull(digits.c_str(), nullptr, 10);
    number.tooLarge = errno == ERANGE;
    number.negative = minus && (number.tooLarge || number.magnitude != 0);
    return number;
}

/// --starts, --seed or --bootstrap as the command line reads it: a whole
/// number within the limits of its row of the refusal table.
std::optional<PageRefusal> readWhole(const std::string& option, const std::string& text,
                                     RefusalKind kind, std::uint64_t& value) {
    const WholeText number = wholeText(text);
    if (!number.isNumber) {
        const bool quoted = text.find_first_of(" \t") != std::string::npos;
        return PageRefusal{"Could not convert: " + option + " = " +
                           (quoted ? "\"" + text + "\"" : text)};
    }
    if (!number.within(lowestOf(kind), highestOf(kind))) {
        return PageRefusal{refusalText(refusedAs(kind, option, text))};
    }
    value = number.magnitude;
    return std::nullopt;
}

/// -c LIST: "2", "1-5", "1,3,5" and mixtures, as the command line reads it.
std::optional<PageRefusal> readClasses(const std::string& list, std::vector<int>& classes) {
    std::set<int> chosen;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        const std::string part = list.substr(start, comma - start);
        const std::size_t dash = part.find('-', 1);
        const WholeText first = wholeText(part.substr(0, dash));
        const WholeText last = dash == std::string::npos ? first : wholeText(part.substr(dash + 1));
        if (!first.isNumber || !last.isNumber || first.order() > last.order()) {
            return PageRefusal{"--classes: \"" + list + "\" is not a list such as 2, 1-5 or 1,3,5"};
        }
        if (!first.within(1, MOST_CLASSES) || !last.within(1, MOST_CLASSES)) {
            return PageRefusal{
                refusalText(refusedAs(RefusalKind::CLASSES_OUT_OF_RANGE, "--classes", list))};
        }
        for (auto c = first.magnitude; c <= last.magnitude; ++c) {
            chosen.insert(static_cast<int>(c));
        }
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    classes.assign(chosen.begin(), chosen.end());
    return std::nullopt;
}

/// --delimiter: "comma", "semicolon", "tab" or "blanks"; anything else is
/// the separator the first line shows.
char delimiterNamed(const std::string& name) {
    return name == "comma"       ? ','
           : name == "semicolon" ? ';'
           : name == "tab"       ? '\t'
           : name == "blanks"    ? ' '
                                 : 0;
}

std::optional<FieldSeparator> separatorNamed(const std::string& name) {
    switch (delimiterNamed(name)) {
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

InputForm inputFormNamed(const std::string& name) {
    return name == "ratings" ? InputForm::RATINGS
           : name == "table" ? InputForm::TABLE
                             : InputForm::COUNTS;
}

/// The page's request as the command line's: the data file, its form and
/// id column, the classes, the constraint files per C, the starts, seed and
/// replicates, on one thread (the page has one for its analysis).
std::optional<PageRefusal> requestOf(const JsonValue& page, FitRequest& request) {
    request.dataFiles = {textOf(page, "file")};
    request.input = inputFormNamed(textOf(page, "input"));
    request.idColumn = request.input == InputForm::RATINGS ? textOf(page, "id") : "";
    request.delimiter =
        request.input == InputForm::COUNTS ? 0 : delimiterNamed(textOf(page, "delimiter"));
    const std::string classes = textOf(page, "classes");
    if (auto refused = readClasses(classes.empty() ? "1-5" : classes, request.classes)) {
        return refused;
    }
    std::uint64_t starts = DEFAULT_RANDOM_STARTS;
    std::uint64_t bootstrap = 0;
    const std::string startsText = textOf(page, "starts");
    const std::string seedText = textOf(page, "seed");
    const std::string bootstrapText = textOf(page, "bootstrap");
    if (!startsText.empty()) {
        if (auto refused =
                readWhole("--starts", startsText, RefusalKind::STARTS_OUT_OF_RANGE, starts)) {
            return refused;
        }
    }
    if (!seedText.empty()) {
        if (auto refused =
                readWhole("--seed", seedText, RefusalKind::SEED_OUT_OF_RANGE, request.seed)) {
            return refused;
        }
    }
    if (!bootstrapText.empty()) {
        if (auto refused = readWhole("--bootstrap", bootstrapText,
                                     RefusalKind::REPLICATES_OUT_OF_RANGE, bootstrap)) {
            return refused;
        }
    }
    request.randomStarts = static_cast<int>(starts);
    request.bootstrap = static_cast<int>(bootstrap);
    request.threads = 1;
    request.classic = page.value("classic", false);
    if (const auto found = page.find("constraints"); found != page.end() && found->is_array()) {
        for (const JsonValue& entry : *found) {
            ConstraintChoice choice{entry.value("classes", 0), textOf(entry, "file")};
            if (std::find(request.classes.begin(), request.classes.end(), choice.classes) ==
                request.classes.end()) {
                return PageRefusal{"--constraints: \"" + choice.fileName + "\" is for " +
                                   std::to_string(choice.classes) +
                                   " classes, which are not fitted"};
            }
            if (std::any_of(
                    request.constraints.begin(), request.constraints.end(),
                    [&](const ConstraintChoice& c) { return c.classes == choice.classes; })) {
                return PageRefusal{"--constraints: two constraint files for " +
                                   std::to_string(choice.classes) + " classes"};
            }
            request.constraints.push_back(choice);
        }
    }
    return std::nullopt;
}

// --- The analysis.

/// The constraint files, read before any fit; the first refusal placed.
std::optional<PageRefusal> readConstraintFiles(const FitRequest& request,
                                               std::vector<std::pair<int, ClassDesign>>& designs) {
    for (const ConstraintChoice& choice : request.constraints) {
        const Reading<ClassDesign> reading = readConstraintValues(choice.fileName, choice.classes);
        if (!reading.ok()) {
            const ReadFailure& failure = reading.failure;
            return PageRefusal{readFailureText(failure)};
        }
        designs.emplace_back(choice.classes, reading.value);
    }
    return std::nullopt;
}

ProgressCallback progressToPage() {
    return [](const AnalysisProgress& progress) {
        reportProgressToPage(
            progress.phase == AnalysisPhase::BOOTSTRAP ? 1 : 0, static_cast<double>(progress.done),
            static_cast<double>(progress.total), progress.classes,
            static_cast<double>(progress.modelDone), static_cast<double>(progress.modelTotal));
    };
}

/// The library's request of the page's: its classes, method, starts, seed
/// and replicates, the fixed values of the constraint files, the cells read,
/// and the progress handed to the page; one thread, the page's worker.
AnalysisRequest analysisRequestOf(const FitRequest& request,
                                  const std::vector<std::pair<int, ClassDesign>>& fixedValues,
                                  const DataFileResult& result) {
    AnalysisRequest analysis;
    analysis.data.cells = result.cells;
    if (request.input == InputForm::RATINGS) {
        // ratings, as talven fit -i ratings gives them: their log L is of
        // the rating patterns
        analysis.data.form = DataForm::RATINGS;
        analysis.data.cases = result.cases;
        analysis.data.casesWithoutRating = result.casesWithoutRating;
        analysis.data.ratings = result.ratings;
        analysis.data.raters = result.raters;
        analysis.data.raterNames = result.raterNames;
    }
    analysis.family = request.family;
    analysis.classes = request.classes;
    analysis.method = request.classic ? FitMethod::CLASSIC : FitMethod::ACCELERATED;
    analysis.randomStarts = request.randomStarts;
    analysis.seed = request.seed;
    analysis.bootstrap = request.bootstrap;
    analysis.threads = 1;
    analysis.maxIterations = request.maxIterations;
    for (const auto& [classes, design] : fixedValues) {
        analysis.constraints.push_back(design);
    }
    analysis.progress = progressToPage();
    return analysis;
}

/// Every model asked for, fitted to the data read into result by the
/// library's analyse, as `talven fit` fits them.
void fitModels(const FitRequest& request,
               const std::vector<std::pair<int, ClassDesign>>& fixedValues,
               DataFileResult& result) {
    AnalysisOutcome outcome =
        analyse(analysisRequestOf(request, fixedValues, result), COMMAND_LINE_NAMES);
    if (!outcome.ok()) {
        result.error = outcomeMessage(outcome);
        return;
    }
    if (outcome.value.trials) {
        result.trials = std::move(outcome.value.trials);
    }
    result.kappa = outcome.value.kappa;
    // The table of scores stays the one the reader read.
    result.models = std::move(outcome.value.models);
    result.patterns = std::move(outcome.value.patterns);
    result.patternLogOffset = outcome.value.patternLogOffset;
    result.raterNames = std::move(outcome.value.raterNames);
}

// --- The page's answer.

/// talven fit -f json: an array of the one data file's object.
std::string jsonOutput(const DataFileResult& result) {
    JsonValue array = JsonValue::array();
    array.push_back(dataResultJson(result));
    return jsonText(array) + "\n";
}

/// The classic report of -o, where its layout holds: the interactive
/// program's fits from the usual start, as `talven fit DATA -o FILE` makes
/// them; else why not, in the words of -o's refusal.
JsonValue classicReport(const FitRequest& fitted, const DataFileResult& data,
                        const std::vector<std::pair<int, ClassDesign>>& fixedValues) {
    const std::string name = data.file + ".txt";
    if (Checked layout = checkReportLayout(data.cells, fitted.classes.back(), data.file);
        !layout.ok()) {
        return {{"text", nullptr}, {"refusal", readFailureLine(layout.failure)}};
    }
    FitRequest request = fitted;
    request.classic = true;
    request.randomStarts = 0;
    request.bootstrap = 0;
    request.reportFile = name;
    std::vector<DataFileResult> results(1);
    results[0].file = data.file;
    if (Checked read = readDataFile(data.file, request, results[0]); !read.ok()) {
        return {{"text", nullptr}, {"refusal", readFailureLine(read.failure)}};
    }
    fitModels(request, fixedValues, results[0]);
    std::string text;
    const FileFailure failure = reportFileText(name, results, text);
    if (failure.failed) {
        return {{"text", nullptr}, {"refusal", failure.text}};
    }
    return {{"text", text}, {"refusal", nullptr}};
}

/// The answer to the page: every output of the fit, or the refusal.
JsonValue answerOf(const JsonValue& page) {
    FitRequest request;
    if (std::optional<PageRefusal> refused = requestOf(page, request)) {
        return {{"error", refused->message}, {"errorOf", "options"}};
    }
    std::vector<std::pair<int, ClassDesign>> fixedValues;
    if (std::optional<PageRefusal> refused = readConstraintFiles(request, fixedValues)) {
        return {{"error", refused->message}, {"errorOf", "constraints"}};
    }
    DataFileResult result;
    result.file = request.dataFiles.front();
    if (Checked read = readDataFile(result.file, request, result); !read.ok()) {
        return {{"error", readFailureLine(read.failure)}, {"errorOf", "data"}};
    }
    if (page.value("report", false)) {
        return {{"error", nullptr}, {"report", classicReport(request, result, fixedValues)}};
    }
    fitModels(request, fixedValues, result);
    JsonValue answer = {{"error", result.error ? JsonValue(*result.error) : JsonValue()},
                        {"errorOf", result.error ? "data" : ""}};
    const std::vector<DataFileResult> results{result};
    answer["json"] = jsonOutput(result);
    answer["text"] = resultsText(results);
    answer["estimatesCsv"] = estimatesCsv(results);
    answer["modelsCsv"] = modelTableCsv(results);
    const std::optional<std::string> svg = fitPlotSvg(results);
    answer["svg"] = svg ? JsonValue(*svg) : JsonValue();
    answer["notes"] = result.notes;
    answer["reportLayout"] =
        checkReportLayout(result.cells, request.classes.back(), result.file).ok();
    return answer;
}

// --- The form of a data file, as the page proposes it.

/// The first cell of the file's first line that is not blank, as the
/// readers split it; empty when there is none.
std::string firstCell(const std::string& name, const ReadOptions& options) {
    LineSource source;
    if (!openLineFile(source, name).ok()) {
        return "";
    }
    if (options.separator) {
        forceSeparator(source, *options.separator);
    }
    std::vector<std::string> fields;
    const Reading<bool> read = readFields(source, fields);
    return read.ok() && read.value && !fields.empty() ? fields.front() : "";
}

/// The form `talven fit` reads the file in: tried by its own readers, the
/// most particular first. Ratings (with no id column, else with the first
/// column as one, named by the header when it has one), then a trials
/// table, else counts, whose reader words what is wrong with the file.
/// (Counts last: read as counts, a table's numbers make a counts file.)
JsonValue sniffForm(const std::string& name, const std::optional<FieldSeparator>& separator) {
    ReadOptions options;
    options.separator = separator;
    if (readRatingsFile(name, options).ok()) {
        return {{"input", "ratings"}, {"id", ""}};
    }
    // The first column as the id column; named by the header's name when
    // the first line is a header (read so, every row is still a case).
    options.idColumn = "1";
    const Reading<CasesTable> numbered = readRatingsFile(name, options);
    if (numbered.ok()) {
        options.idColumn = firstCell(name, options);
        const Reading<CasesTable> named =
            options.idColumn.empty() ? numbered : readRatingsFile(name, options);
        const bool header = named.ok() && named.value.cases.size() == numbered.value.cases.size();
        return {{"input", "ratings"}, {"id", header ? options.idColumn : "1"}};
    }
    options.idColumn.clear();
    if (readTrialsTableFile(name, options).ok()) {
        return {{"input", "table"}, {"id", ""}};
    }
    return {{"input", "counts"}, {"id", ""}};
}

/// A text of the module for the page, which frees it.
char* pageText(const std::string& text) {
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy != nullptr) {
        std::memcpy(copy, text.c_str(), text.size() + 1);
    }
    return copy;
}

}  // namespace

extern "C" {

/// Fits the page's request (JSON: file, input, id, classes, starts, seed,
/// bootstrap, constraints [{classes, file}], report) and returns the answer
/// as JSON text, which the caller frees: error and errorOf ("options",
/// "constraints", "data") when refused, else json (the text of `talven fit
/// -f json`), text, estimatesCsv, modelsCsv, svg, notes and reportLayout;
/// with report true, report {text, refusal} in their place.
EMSCRIPTEN_KEEPALIVE char* talven_fit(const char* requestText) {
    const JsonValue page = JsonValue::parse(requestText, nullptr, false);
    if (page.is_discarded() || !page.is_object()) {
        return pageText(
            jsonText({{"error", "the page's request is not JSON"}, {"errorOf", "options"}}));
    }
    return pageText(jsonText(answerOf(page)));
}

/// The form the data file `name` is read in (JSON {input, id}), which the
/// caller frees: ratings (with the id column proposed), a table, or counts;
/// `delimiter` as the page's request has it.
EMSCRIPTEN_KEEPALIVE char* talven_sniff(const char* name, const char* delimiter) {
    return pageText(jsonText(sniffForm(name, separatorNamed(delimiter))));
}

}  // extern "C"

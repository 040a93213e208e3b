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
// classic report). What its boxes hold (the list of classes, the whole
// numbers of --starts, --seed and --bootstrap, the positive classes and the
// prevalence of the rules) is read by the command line's own readers of
// option text (api/option_text.h), with its words.

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "api/analysis_request.h"
#include "api/data_set_record.h"
#include "api/option_text.h"
#include "api/refusals.h"
#include "api/text_output.h"
#include "cli/command_line.h"
#include "cli/csv_output.h"
#include "cli/data_input.h"
#include "cli/fit_plot.h"
#include "cli/json_output.h"
#include "cli/model_results.h"
#include "cli/report_files.h"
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

/// A refusal of a check of the shared option readers, as the page's.
std::optional<PageRefusal> refusalOf(const Checked& checked) {
    if (checked.ok()) {
        return std::nullopt;
    }
    return PageRefusal{checked.failure.message};
}

/// --starts, --seed or --bootstrap as the command line reads it: a whole
/// number within the limits of its row of the refusal table; left as it is
/// when the box is empty.
std::optional<PageRefusal> readWhole(const std::string& option, const std::string& text,
                                     RefusalKind kind, std::uint64_t& value) {
    if (text.empty()) {
        return std::nullopt;
    }
    return refusalOf(readWholeOption(option, kind, text, value));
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
    return separatorOfDelimiter(delimiterNamed(name));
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
    if (!familyOfName(page.value("model", std::string("equal")), request.family)) {
        return PageRefusal{"--model: \"" + textOf(page, "model") +
                           "\" is not equal, raters or both"};
    }
    if (request.family != ModelFamily::EQUAL && request.input != InputForm::RATINGS) {
        return PageRefusal{refusalText(
            Refusal{RefusalKind::RATERS_NEED_RATINGS, "--model", textOf(page, "model")})};
    }
    const std::string classes = textOf(page, "classes");
    if (auto refused = refusalOf(
            parseClassList("--classes", classes.empty() ? "1-5" : classes, request.classes))) {
        return refused;
    }
    std::uint64_t starts = DEFAULT_RANDOM_STARTS;
    std::uint64_t bootstrap = 0;
    for (auto refused :
         {readWhole("--starts", textOf(page, "starts"), RefusalKind::STARTS_OUT_OF_RANGE, starts),
          readWhole("--seed", textOf(page, "seed"), RefusalKind::SEED_OUT_OF_RANGE, request.seed),
          readWhole("--bootstrap", textOf(page, "bootstrap"), RefusalKind::REPLICATES_OUT_OF_RANGE,
                    bootstrap)}) {
        if (refused) {
            return refused;
        }
    }
    if (const std::string positive = textOf(page, "positive"); !positive.empty()) {
        if (auto refused = refusalOf(
                parsePositiveClasses("--positive-classes", positive, request.positiveClasses))) {
            return refused;
        }
    }
    if (const std::string prevalence = textOf(page, "prevalence"); !prevalence.empty()) {
        double value = 0;
        if (auto refused = refusalOf(readPrevalence("--prevalence", prevalence, value))) {
            return refused;
        }
        request.prevalence = value;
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
    if (request.family != ModelFamily::EQUAL) {
        return std::nullopt;  // rater constraint files, read against the data's raters
    }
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
    analysis.positiveClasses = request.positiveClasses;
    analysis.prevalence = request.prevalence;
    setAnalysisData(request, result, analysis);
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
    AnalysisRequest analysis = analysisRequestOf(request, fixedValues, result);
    if (Checked refused = addRaterConstraints(request, result, analysis); !refused.ok()) {
        result.error.reading = refused.failure;
        return;
    }
    AnalysisOutcome outcome = analyse(analysis, COMMAND_LINE_NAMES);
    if (!outcome.ok()) {
        result.error.analysis = outcome.failure;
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
    const bool failed = result.error.failed();
    JsonValue answer = {
        {"error", failed ? JsonValue(dataFileFailureText(result.error)) : JsonValue()},
        {"errorOf", failed ? "data" : ""}};
    const std::vector<DataFileResult> results{result};
    answer["json"] = jsonOutput(result);
    answer["text"] = resultsText(results);
    answer["estimatesCsv"] = estimatesCsv(results);
    answer["modelsCsv"] = modelTableCsv(results);
    const std::optional<std::string> svg = fitPlotSvg(results);
    answer["svg"] = svg ? JsonValue(*svg) : JsonValue();
    answer["notes"] = result.notes;
    answer["reportLayout"] =
        request.family == ModelFamily::EQUAL &&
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

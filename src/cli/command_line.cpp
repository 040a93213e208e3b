#include "cli/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <set>
#include <string_view>

#include "analysis/analysis_options.h"
#include "analysis/model_fit.h"
#include "api/analysis_request.h"
#include "api/refusals.h"
#include "api/request_limits.h"
#include "cli/plot_picture.h"
#include "console/reading.h"
#include "estimation/model_constants.h"
#include "input/file_values.h"

namespace {

/// The classes when -c is not given.
constexpr const char* DEFAULT_CLASSES = "1-5";

/// What a text holds as a whole number. The one grammar of every whole
/// number of the command line: decimal digits with an optional leading
/// minus, and nothing else (no blanks, no plus sign, no 0x, no point or
/// exponent); an empty text is none.
struct WholeNumber {
    bool isNumber = false;        ///< the text is such a number
    bool negative = false;        ///< below 0 (a minus and a digit other than 0)
    bool tooLarge = false;        ///< its magnitude is beyond 2^64 - 1
    std::uint64_t magnitude = 0;  ///< its absolute value, when not tooLarge
    /// True when it is a number from lowest to highest.
    bool within(std::uint64_t lowest, std::uint64_t highest) const {
        return isNumber && !negative && !tooLarge && magnitude >= lowest && magnitude <= highest;
    }
    /// The value held to the range of long long, for comparisons.
    long long clamped() const {
        constexpr auto MOST = static_cast<std::uint64_t>(std::numeric_limits<long long>::max());
        const auto held = static_cast<long long>(tooLarge ? MOST : std::min(magnitude, MOST));
        return negative ? -held : held;
    }
};

WholeNumber wholeNumberOf(std::string_view text) {
    WholeNumber number;
    const bool minus = !text.empty() && text.front() == '-';
    const std::string_view digits = minus ? text.substr(1) : text;
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return number;
    }
    number.isNumber = true;
    const auto result =
        std::from_chars(digits.data(), digits.data() + digits.size(), number.magnitude);
    number.tooLarge = result.ec == std::errc::result_out_of_range;
    number.negative = minus && (number.tooLarge || number.magnitude != 0);
    return number;
}

/// The text of a usage error as CLI11 words a value that is no number,
/// which the whole-number options keep: `Could not convert: --trials = four`.
/// A text that is empty or holds a blank is quoted, so that it shows.
std::string notANumberError(const std::string& option, const std::string& text) {
    const bool quoted = text.empty() || text.find_first_of(" \t") != std::string::npos;
    return "Could not convert: " + option + " = " + (quoted ? "\"" + text + "\"" : text);
}

/// A whole-number option: its name and the row of the refusal table that
/// gives its range and words (`--starts: -1 is not a number of random starts
/// (0 to 1000000)`, `--trials: 0 is outside 1..1000`).
struct WholeOption {
    const char* name;  ///< the long name, e.g. "--trials"
    RefusalKind kind;  ///< its limits and its refusal
};

/// Reads a whole-number option into value (of a type that holds its range);
/// refused, with the usage error that names the option and the text as
/// given, when the text is no whole number or lies outside the range.
template <class Value>
Checked readOption(const WholeOption& option, const std::string& text, Value& value) {
    const WholeNumber number = wholeNumberOf(text);
    if (!number.isNumber) {
        return refusedWith(notANumberError(option.name, text));
    }
    if (!number.within(lowestOf(option.kind), highestOf(option.kind))) {
        return refusedWith(refusalText(refusedAs(option.kind, option.name, text)));
    }
    value = static_cast<Value>(number.magnitude);
    return {};
}

/// "2", "1-5", "1,3,5" and mixtures ("1-2,4") into ascending numbers of
/// classes; refused when a part is not a number or lies outside 1..5.
Checked parseClassList(const std::string& list, std::vector<int>& classes) {
    std::set<int> chosen;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        const std::string part = list.substr(start, comma - start);
        const std::size_t dash = part.find('-', 1);
        const WholeNumber first = wholeNumberOf(part.substr(0, dash));
        const WholeNumber last =
            dash == std::string::npos ? first : wholeNumberOf(part.substr(dash + 1));
        if (!first.isNumber || !last.isNumber || first.clamped() > last.clamped()) {
            return refusedWith("--classes: \"" + list + "\" is not a list such as 2, 1-5 or 1,3,5");
        }
        if (!first.within(1, MOST_CLASSES) || !last.within(1, MOST_CLASSES)) {
            return refusedWith(
                refusalText(refusedAs(RefusalKind::CLASSES_OUT_OF_RANGE, "--classes", list)));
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
    return {};
}

/// "[C=]FILE" into a choice; classes 0 when there is no C=. Only digits
/// before the first '=' make a C, so "a=b.con" is a file name.
Checked parseConstraintChoice(const std::string& text, ConstraintChoice& choice) {
    const std::size_t equals = text.find('=');
    const WholeNumber classes = equals != std::string::npos && equals > 0
                                    ? wholeNumberOf(std::string_view(text).substr(0, equals))
                                    : WholeNumber{};
    if (classes.isNumber) {
        if (!classes.within(1, MOST_CLASSES)) {
            return refusedWith(
                refusalText(refusedAs(RefusalKind::CLASSES_OUT_OF_RANGE, "--constraints", text)));
        }
        choice.classes = static_cast<int>(classes.magnitude);
        choice.fileName = text.substr(equals + 1);
    } else {
        choice.fileName = text;
    }
    if (choice.fileName.empty()) {
        return refusedWith("--constraints: \"" + text + "\" names no file");
    }
    return {};
}

/// Gives every constraint file its C and refuses files no model can use.
Checked assignConstraints(const std::vector<std::string>& texts, FitRequest& request) {
    for (const std::string& text : texts) {
        ConstraintChoice choice;
        if (Checked choiceRead = parseConstraintChoice(text, choice); !choiceRead.ok()) {
            return choiceRead;
        }
        if (choice.classes == 0) {
            if (request.classes.size() != 1) {
                return refusedWith("--constraints: \"" + text + "\" needs C= (such as 3=" + text +
                                   ") when several numbers of classes are fitted");
            }
            choice.classes = request.classes.front();
        }
        if (std::find(request.classes.begin(), request.classes.end(), choice.classes) ==
            request.classes.end()) {
            return refusedWith("--constraints: \"" + text + "\" is for " +
                               std::to_string(choice.classes) + " classes, which are not fitted");
        }
        if (constraintFor(request, choice.classes) != nullptr) {
            return refusedWith("--constraints: two constraint files for " +
                               std::to_string(choice.classes) + " classes");
        }
        request.constraints.push_back(choice);
    }
    return {};
}

/// The values of the options as CLI11 fills them. Whole numbers are taken
/// as text and read by optionValue, so that every one has the same grammar
/// and its errors name the option and the text.
struct FitArguments {
    std::vector<std::string> dataFiles;       ///< DATA...
    std::string input = "counts";             ///< -i
    std::string idColumn;                     ///< --id
    CLI::Option* idOption = nullptr;          ///< to tell --id '' from --id left out
    std::string delimiter;                    ///< --delimiter
    CLI::Option* delimiterOption = nullptr;   ///< to tell --delimiter given from left out
    std::string title;                        ///< --title
    CLI::Option* titleOption = nullptr;       ///< to tell --title '' from --title left out
    std::string trials;                       ///< -n
    CLI::Option* trialsOption = nullptr;      ///< to tell -n given from -n left out
    std::string classes = DEFAULT_CLASSES;    ///< -c
    std::vector<std::string> constraints;     ///< every -k as given
    std::string format = "text";              ///< -f
    CLI::Option* formatOption = nullptr;      ///< to tell -f given from -f left out
    std::string reportFile;                   ///< -o
    CLI::Option* reportOption = nullptr;      ///< to tell -o '' from -o left out
    std::string posteriorFile;                ///< --posterior
    CLI::Option* posteriorOption = nullptr;   ///< to tell --posterior '' from it left out
    std::string estimatesFile;                ///< --estimates
    CLI::Option* estimatesOption = nullptr;   ///< to tell --estimates '' from it left out
    bool appendLog = false;                   ///< --log
    bool check = false;                       ///< --check
    bool classic = false;                     ///< --classic
    std::string model = "equal";              ///< --model
    std::string maxIterations = "1000000";    ///< --max-iterations
    std::string randomStarts;                 ///< --starts
    CLI::Option* startsOption = nullptr;      ///< to tell --starts given from left out
    std::string seed = "1";                   ///< --seed
    std::string bootstrap = "0";              ///< --bootstrap
    std::string threads;                      ///< --threads
    CLI::Option* threadsOption = nullptr;     ///< to tell --threads given from left out
    std::string plotFile;                     ///< --plot
    CLI::Option* plotOption = nullptr;        ///< to tell --plot '' from --plot left out
    std::string rulesFile;                    ///< --rules-csv
    CLI::Option* rulesFileOption = nullptr;   ///< to tell --rules-csv '' from it left out
    std::string positiveClasses;              ///< --positive-classes
    std::string prevalence;                   ///< --prevalence
    CLI::Option* prevalenceOption = nullptr;  ///< to tell --prevalence given from left out
    std::string rules = "best";               ///< --rules
    bool help = false;                        ///< -h anywhere after fit
    bool version = false;                     ///< -V anywhere after fit
};

/// The options of `talven fit`; CLI11's own help is switched off: --help and the
/// usage text are ours.
void declareFitOptions(CLI::App& fit, FitArguments& options) {
    fit.set_help_flag();
    fit.add_option("DATA", options.dataFiles)->required();
    fit.add_option("-i,--input", options.input)
        ->check(CLI::IsMember({"counts", "ratings", "table"}));
    options.idOption = fit.add_option("--id", options.idColumn);
    options.delimiterOption = fit.add_option("--delimiter", options.delimiter);
    options.titleOption = fit.add_option("--title", options.title);
    options.trialsOption = fit.add_option("-n,--trials", options.trials);
    fit.add_option("-c,--classes", options.classes);
    fit.add_option("-k,--constraints", options.constraints)->allow_extra_args(false);
    options.formatOption = fit.add_option("-f,--format", options.format)
                               ->check(CLI::IsMember({"text", "json", "jsonl", "csv"}));
    options.reportOption = fit.add_option("-o,--report", options.reportFile);
    options.posteriorOption = fit.add_option("--posterior", options.posteriorFile);
    options.estimatesOption = fit.add_option("--estimates", options.estimatesFile);
    fit.add_flag("--log", options.appendLog);
    fit.add_flag("--check", options.check);
    fit.add_flag("--classic", options.classic);
    fit.add_option("--model", options.model);
    fit.add_option("--max-iterations", options.maxIterations);
    options.startsOption = fit.add_option("--starts", options.randomStarts);
    fit.add_option("--seed", options.seed);
    fit.add_option("--bootstrap", options.bootstrap);
    options.threadsOption = fit.add_option("--threads", options.threads);
    options.plotOption = fit.add_option("--plot", options.plotFile);
    options.rulesFileOption = fit.add_option("--rules-csv", options.rulesFile);
    fit.add_option("--positive-classes", options.positiveClasses);
    options.prevalenceOption = fit.add_option("--prevalence", options.prevalence);
    fit.add_option("--rules", options.rules)->check(CLI::IsMember({"best", "all"}));
    fit.add_flag("-h,--help", options.help);
    fit.add_flag("-V,--version", options.version);
}

/// The separator --delimiter names: comma, semicolon, tab or blanks, by name
/// or as the character; 0 for a name that is none.
char delimiterNamed(const std::string& name) {
    const struct {
        const char* name;
        const char* character;
        char separator;
    } delimiters[] = {
        {"comma", ",", ','}, {"semicolon", ";", ';'}, {"tab", "\t", '\t'}, {"blanks", " ", ' '}};
    for (const auto& delimiter : delimiters) {
        if (name == delimiter.name || name == delimiter.character) {
            return delimiter.separator;
        }
    }
    return 0;
}

InputForm inputNamed(const std::string& name) {
    if (name == "ratings") {
        return InputForm::RATINGS;
    }
    if (name == "table") {
        return InputForm::TABLE;
    }
    return InputForm::COUNTS;
}

/// The options that belong to one form of data: --id to ratings, -n to
/// counts (the cases of ratings and tables have each their own number of
/// trials); refused when given with another.
Checked readInputForm(const FitArguments& options, FitRequest& request) {
    request.input = inputNamed(options.input);
    if (options.idOption->count() > 0) {
        if (request.input != InputForm::RATINGS) {
            return refusedWith("--id: only a ratings file (--input ratings) has an id column");
        }
        if (options.idColumn.empty()) {
            return refusedWith("--id: \"\" names no column");
        }
        request.idColumn = options.idColumn;
    }
    if (options.delimiterOption->count() > 0) {
        if (request.input == InputForm::COUNTS) {
            return refusedWith(
                "--delimiter: a counts file's numbers are separated by blanks, tabs, commas or "
                "line ends; --delimiter is for --input ratings or table");
        }
        request.delimiter = delimiterNamed(options.delimiter);
        if (request.delimiter == 0) {
            return refusedWith("--delimiter: \"" + options.delimiter +
                               "\" is not comma, semicolon, tab or blanks");
        }
    }
    if (options.trialsOption->count() > 0 && request.input != InputForm::COUNTS) {
        return refusedWith(
            "--trials: the cases of a ratings or table file have their own numbers of trials; -n "
            "is for --input counts");
    }
    if (options.titleOption->count() > 0) {
        request.title = options.title;
    }
    return {};
}

OutputFormat formatNamed(const std::string& name) {
    if (name == "json") {
        return OutputFormat::JSON;
    }
    if (name == "jsonl") {
        return OutputFormat::JSONL;
    }
    if (name == "csv") {
        return OutputFormat::CSV;
    }
    return OutputFormat::TEXT;
}

// The whole-number options and their ranges (api/request_limits.h).
constexpr WholeOption TRIALS_OPTION{"--trials", RefusalKind::TRIALS_OUT_OF_RANGE};
constexpr WholeOption PASSES_OPTION{"--max-iterations", RefusalKind::PASSES_OUT_OF_RANGE};
constexpr WholeOption EVALUATIONS_OPTION{"--max-iterations", RefusalKind::EVALUATIONS_OUT_OF_RANGE};
constexpr WholeOption STARTS_OPTION{"--starts", RefusalKind::STARTS_OUT_OF_RANGE};
constexpr WholeOption SEED_OPTION{"--seed", RefusalKind::SEED_OUT_OF_RANGE};
constexpr WholeOption BOOTSTRAP_OPTION{"--bootstrap", RefusalKind::REPLICATES_OUT_OF_RANGE};
constexpr WholeOption THREADS_OPTION{"--threads", RefusalKind::THREADS_OUT_OF_RANGE};

/// The whole-number options after the classes and constraints into the
/// request; refused at the first usage error. --threads left out is 0, the
/// processors available; --starts left out is DEFAULT_RANDOM_STARTS, or 0
/// for the classic fits. The classic fits count at most MOST_PASSES.
Checked readWholeOptions(const FitArguments& options, FitRequest& request) {
    request.randomStarts = request.classic ? 0 : DEFAULT_RANDOM_STARTS;
    const std::string starts = options.startsOption->count() > 0
                                   ? options.randomStarts
                                   : std::to_string(request.randomStarts);
    for (Checked read : {readOption(request.classic ? PASSES_OPTION : EVALUATIONS_OPTION,
                                    options.maxIterations, request.maxIterations),
                         readOption(STARTS_OPTION, starts, request.randomStarts),
                         readOption(BOOTSTRAP_OPTION, options.bootstrap, request.bootstrap)}) {
        if (!read.ok()) {
            return read;
        }
    }
    if (options.threadsOption->count() > 0) {
        if (Checked read = readOption(THREADS_OPTION, options.threads, request.threads);
            !read.ok()) {
            return read;
        }
    }
    return readOption(SEED_OPTION, options.seed, request.seed);
}

/// Refuses the first output option given an empty name: an empty name is no
/// file, not "none".
Checked checkFileNames(const FitArguments& options) {
    const struct {
        const char* name;           ///< the long name
        const CLI::Option* option;  ///< to tell it given
        const std::string& file;    ///< the name given
    } files[] = {
        {"--report", options.reportOption, options.reportFile},
        {"--posterior", options.posteriorOption, options.posteriorFile},
        {"--estimates", options.estimatesOption, options.estimatesFile},
        {"--plot", options.plotOption, options.plotFile},
        {"--rules-csv", options.rulesFileOption, options.rulesFile},
    };
    for (const auto& file : files) {
        if (file.option->count() > 0 && file.file.empty()) {
            return refusedWith(std::string(file.name) + ": \"\" names no file");
        }
    }
    return options.plotOption->count() > 0 ? checkPlotFormat(options.plotFile) : Checked{};
}

/// The positive classes of --positive-classes: class numbers of 1..10
/// separated by commas ("2" or "2,3"), each once.
Checked parsePositiveClasses(const std::string& list, std::vector<int>& classes) {
    std::vector<int> chosen;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        const std::string item = list.substr(start, comma - start);
        const WholeNumber number = wholeNumberOf(item);
        if (!number.isNumber) {
            return refusedWith("--positive-classes: \"" + list +
                               "\" is not a list of class numbers such as 2 or 2,3");
        }
        if (!number.within(lowestOf(RefusalKind::POSITIVE_CLASS_OUT_OF_RANGE),
                           highestOf(RefusalKind::POSITIVE_CLASS_OUT_OF_RANGE))) {
            return refusedWith(refusalText(
                refusedAs(RefusalKind::POSITIVE_CLASS_OUT_OF_RANGE, "--positive-classes", item)));
        }
        const int j = static_cast<int>(number.magnitude);
        if (std::find(chosen.begin(), chosen.end(), j) == chosen.end()) {
            chosen.push_back(j);
        }
        start = comma + 1;
    }
    std::sort(chosen.begin(), chosen.end());
    classes = chosen;
    return {};
}

/// --positive-classes and --prevalence (above 0 and below 1).
Checked readRuleOptions(const FitArguments& options, FitRequest& request) {
    if (!options.positiveClasses.empty()) {
        if (Checked read = parsePositiveClasses(options.positiveClasses, request.positiveClasses);
            !read.ok()) {
            return read;
        }
    }
    if (options.prevalenceOption->count() > 0) {
        const std::string& text = options.prevalence;
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        if (text.empty() || end != text.c_str() + text.size() || !(value > 0 && value < 1)) {
            return refusedWith(
                refusalText(refusedAs(RefusalKind::PREVALENCE_OUT_OF_RANGE, "--prevalence", text)));
        }
        request.prevalence = value;
    }
    return {};
}

/// Gives standard output to the output named "-", if one is; refused when
/// standard output would hold two things: two outputs named "-", or one and
/// the results of -f given.
Checked assignStandardOutput(const FitArguments& options, FitRequest& request) {
    const struct {
        const char* name;      ///< the long name
        std::string& file;     ///< the name given, cleared when it is "-"
        StandardOutput holds;  ///< what standard output then holds
    } outputs[] = {
        {"--posterior", request.posteriorFile, StandardOutput::POSTERIOR},
        {"--estimates", request.estimatesFile, StandardOutput::ESTIMATES},
        {"--plot", request.plotFile, StandardOutput::PLOT},
        {"--rules-csv", request.rulesFile, StandardOutput::RULES},
    };
    std::string taken;
    for (const auto& output : outputs) {
        if (output.file != STANDARD_STREAM_NAME) {
            continue;
        }
        if (!taken.empty()) {
            return refusedWith(taken + " and " + output.name +
                               " both name \"-\", standard output, which holds one of them");
        }
        if (options.formatOption->count() > 0) {
            return refusedWith(
                std::string(output.name) +
                " -: standard output holds the results of -f; name a file or leave out -f");
        }
        taken = output.name;
        output.file.clear();
        request.standardOutput = output.holds;
    }
    return {};
}

/// Standard input can be read once: "-" as DATA at most once.
Checked checkStandardInput(const std::vector<std::string>& dataFiles) {
    if (std::count(dataFiles.begin(), dataFiles.end(), STANDARD_STREAM_NAME) > 1) {
        return refusedWith("DATA: \"-\", standard input, is named more than once");
    }
    return {};
}

/// The checks of the options in their order; the request from them, or
/// refused at the first usage error.
Checked checkedRequest(const FitArguments& options, FitRequest& request) {
    request.dataFiles = options.dataFiles;
    if (Checked read = readInputForm(options, request); !read.ok()) {
        return read;
    }
    // The report of -o is the interactive program's, of its fit.
    request.classic = options.classic || options.reportOption->count() > 0;
    if (!familyOfName(options.model, request.family)) {
        return refusedWith("--model: \"" + options.model + "\" is not equal, raters or both");
    }
    if (request.family != ModelFamily::EQUAL) {
        // Counts and tables hold no raters: refused before any file is read.
        if (request.input != InputForm::RATINGS) {
            return refusedWith(
                refusalText(Refusal{RefusalKind::RATERS_NEED_RATINGS, "--model", options.model}));
        }
        if (options.reportOption->count() > 0) {
            return refusedWith("--model " + options.model +
                               ": -o reports the equal-accuracy model only (leave out -o, or "
                               "use --model equal)");
        }
    }
    // Left out, N is each data file's own (0).
    if (options.trialsOption->count() > 0) {
        if (Checked read = readOption(TRIALS_OPTION, options.trials, request.trials); !read.ok()) {
            return read;
        }
    }
    for (const auto& check : std::initializer_list<std::function<Checked()>>{
             [&] { return parseClassList(options.classes, request.classes); },
             [&] { return assignConstraints(options.constraints, request); },
             [&] { return readWholeOptions(options, request); },
             [&] { return checkFileNames(options); }}) {
        if (Checked checked = check(); !checked.ok()) {
            return checked;
        }
    }
    request.plotFile = options.plotFile;
    request.rulesFile = options.rulesFile;
    request.allRules = options.rules == "all";
    if (Checked read = readRuleOptions(options, request); !read.ok()) {
        return read;
    }
    request.format = formatNamed(options.format);
    request.reportFile = options.reportFile;
    request.posteriorFile = options.posteriorFile;
    request.estimatesFile = options.estimatesFile;
    request.appendLog = options.appendLog;
    request.check = options.check;
    if (Checked checked = checkStandardInput(request.dataFiles); !checked.ok()) {
        return checked;
    }
    return assignStandardOutput(options, request);
}

/// The request from the parsed options, or the first usage error.
Outcome<CommandLine, ReadFailure> requestFrom(const FitArguments& options) {
    Outcome<CommandLine, ReadFailure> line;
    line.failure = checkedRequest(options, line.value.request).failure;
    return line;
}

/// A command line that asks for action alone.
Outcome<CommandLine, ReadFailure> asking(CommandLine::Action action) {
    Outcome<CommandLine, ReadFailure> line;
    line.value.action = action;
    return line;
}

/// CLI11's message without the program's own decoration.
std::string parseErrorText(const CLI::ParseError& error) {
    std::string text = error.what();
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

}  // namespace

Outcome<CommandLine, ReadFailure> parseCommandLine(int argc, const char* const* argv) {
    const std::string first = argc > 1 ? argv[1] : "";
    if (argc == 2 && (first == "-h" || first == "--help")) {
        return asking(CommandLine::HELP);
    }
    if (argc == 2 && (first == "-V" || first == "--version")) {
        return asking(CommandLine::VERSION);
    }
    if (first != "fit") {
        return refusedWith<CommandLine>(first.empty() || first[0] == '-'
                                            ? "unknown option \"" + first + "\""
                                            : "unknown command \"" + first +
                                                  "\" (the command is fit)");
    }
    CLI::App fit{"talven fit", "talven fit"};
    FitArguments options;
    declareFitOptions(fit, options);
    try {
        // The arguments after "fit"; CLI11 wants them last to first.
        std::vector<std::string> arguments(argv + 2, argv + argc);
        std::reverse(arguments.begin(), arguments.end());
        fit.parse(arguments);
    } catch (const CLI::ParseError& error) {
        if (options.help || options.version) {
            return asking(options.help ? CommandLine::HELP : CommandLine::VERSION);
        }
        return refusedWith<CommandLine>(parseErrorText(error));
    }
    if (options.help || options.version) {
        return asking(options.help ? CommandLine::HELP : CommandLine::VERSION);
    }
    return requestFrom(options);
}

std::string usageText() {
    return "Usage: talven                      the interactive program\n"
           "       talven fit DATA... [options] fit without a terminal, results on standard\n"
           "                                    output\n"
           "\n"
           "  -i, --input counts|ratings|table\n"
           "                              what DATA holds (default counts): a title and\n"
           "                              the counts of scores 0..N; one row per case of\n"
           "                              ratings 0, 1 or missing; rows of trials\n"
           "                              positives cases\n"
           "      --id COLUMN             the case identifier column of a ratings file, by\n"
           "                              its header's name or its number\n"
           "      --delimiter SEP         the cell separator of a ratings file or table:\n"
           "                              comma, semicolon, tab or blanks (default: the\n"
           "                              one the first line shows)\n"
           "      --title TEXT            the title of the data in every output (default:\n"
           "                              a counts file's first line, else the file name)\n"
           "  -n, --trials N              trials per case of a counts file, 1..1000;\n"
           "                              default: the number of counts in DATA minus 1\n"
           "  -c, --classes LIST          numbers of classes of 1..10: 2, 1-5, 1,3,5\n"
           "                              (default 1-5)\n"
           "  -k, --constraints [C=]FILE  a constraint file (2C values); C= says which\n"
           "                              number of classes it is for, needed when LIST\n"
           "                              has more than one\n"
           "  -f, --format text|json|jsonl|csv\n"
           "                              what standard output holds (default text)\n"
           "  -o, --report FILE           also write the report of each model, byte for\n"
           "                              byte as the interactive program writes it,\n"
           "                              replacing FILE (fits as --classic does)\n"
           "      --posterior FILE        classification probabilities as CSV\n"
           "      --estimates FILE        the estimates and standard errors as CSV, one\n"
           "                              row per parameter\n"
           "      --log                   append each model's run log line to talven.log\n"
           "      --classic               fit as the interactive program does: its EM\n"
           "                              passes from the usual start (with --starts K\n"
           "                              from K random starts too)\n"
           "      --model equal|raters|both\n"
           "                              ratings: every rater equally accurate (equal,\n"
           "                              the default), each rater its own P(positive)\n"
           "                              per class (raters), or both with the test of\n"
           "                              equal accuracy\n"
           "      --max-iterations M      stop a fit after M evaluations, or M passes of\n"
           "                              --classic (default 1000000)\n"
           "      --starts K              fit each model from the usual and K random\n"
           "                              starts and keep the best, classes ordered by\n"
           "                              P(positive) (default 20; 0 with --classic)\n"
           "      --seed S                of the random starts and replicates (default 1)\n"
           "      --bootstrap B           B parametric bootstrap tables per model: p values\n"
           "                              of the LR chi-square, of C - 1 against C classes\n"
           "      --threads T             threads of the starts and the replicates\n"
           "                              (default: the processors available)\n"
           "      --plot FILE.svg         a picture of observed and expected frequencies:\n"
           "                              SVG, or PNG for FILE.png, PDF for FILE.pdf\n"
           "      --positive-classes LIST\n"
           "                              the positive classes of the decision rules, such\n"
           "                              as 2 or 2,3 (default: of two classes the one of\n"
           "                              higher P(positive), of more those above 0.5)\n"
           "      --prevalence P          the rules' PPV and NPV also at prevalence P\n"
           "      --rules best|all        the text shows the rules of the model of lowest\n"
           "                              SBC (best, the default) or of every model\n"
           "      --rules-csv FILE        every model's decision rules as CSV\n"
           "      --check                 check the options, the inputs and the outputs,\n"
           "                              fit nothing and write nothing\n"
           "  -h, --help                  this text\n"
           "  -V, --version               the version\n"
           "\n"
           "DATA - reads standard input; - for --posterior, --estimates, --plot or\n"
           "--rules-csv writes standard output in place of the results (not with -f).\n"
           "\n"
           "Exit status: 0 done; 1 bad input or a file that cannot be read or written;\n"
           "2 bad arguments. See talven(1).\n";
}

std::string usageHint() {
    return "usage: talven fit DATA... [-i counts|ratings|table] [-n N] [-c LIST] [-k [C=]FILE] "
           "[-f FORMAT] [-o FILE]; talven --help for more\n";
}

const ConstraintChoice* constraintFor(const FitRequest& request, int classes) {
    for (const ConstraintChoice& choice : request.constraints) {
        if (choice.classes == classes) {
            return &choice;
        }
    }
    return nullptr;
}

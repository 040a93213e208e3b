#include "cli/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <set>

#include "estimation/model_constants.h"

namespace {

/// The largest pass limit: the pass counter is single precision, as the
/// report prints it, and stops rising at 2^24, so no later pass is counted.
constexpr long MOST_PASSES = 16777216;

/// The classes when -c is not given.
constexpr const char* DEFAULT_CLASSES = "1-5";

/// A whole number that is the whole of text, or false.
bool wholeNumber(const std::string& text, long& value) {
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

/// "2", "1-5", "1,3,5" and mixtures ("1-2,4") into ascending numbers of
/// classes; an error text when a part is not a number or lies outside 1..5.
std::string parseClassList(const std::string& list, std::vector<int>& classes) {
    std::set<int> chosen;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        const std::string part = list.substr(start, comma - start);
        const std::size_t dash = part.find('-', 1);
        long first = 0;
        long last = 0;
        const bool parsed = dash == std::string::npos
                                ? wholeNumber(part, first) && wholeNumber(part, last)
                                : wholeNumber(part.substr(0, dash), first) &&
                                      wholeNumber(part.substr(dash + 1), last);
        if (!parsed || first > last) {
            return "--classes: \"" + list + "\" is not a list such as 2, 1-5 or 1,3,5";
        }
        if (first < 1 || last > MAX_LATENT_CLASSES) {
            return "--classes: \"" + list + "\": the number of classes is 1 to 5";
        }
        for (long c = first; c <= last; ++c) {
            chosen.insert(static_cast<int>(c));
        }
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    classes.assign(chosen.begin(), chosen.end());
    return "";
}

/// "[C=]FILE" into a choice; classes 0 when there is no C=. Only digits
/// before the first '=' make a C, so "a=b.con" is a file name.
std::string parseConstraintChoice(const std::string& text, ConstraintChoice& choice) {
    const std::size_t equals = text.find('=');
    long classes = 0;
    if (equals != std::string::npos && equals > 0 && wholeNumber(text.substr(0, equals), classes)) {
        if (classes < 1 || classes > MAX_LATENT_CLASSES) {
            return "--constraints: \"" + text + "\": the number of classes is 1 to 5";
        }
        choice.classes = static_cast<int>(classes);
        choice.fileName = text.substr(equals + 1);
    } else {
        choice.fileName = text;
    }
    if (choice.fileName.empty()) {
        return "--constraints: \"" + text + "\" names no file";
    }
    return "";
}

/// Gives every constraint file its C and refuses files no model can use.
std::string assignConstraints(const std::vector<std::string>& texts, FitRequest& request) {
    for (const std::string& text : texts) {
        ConstraintChoice choice;
        if (std::string error = parseConstraintChoice(text, choice); !error.empty()) {
            return error;
        }
        if (choice.classes == 0) {
            if (request.classes.size() != 1) {
                return "--constraints: \"" + text + "\" needs C= (such as 3=" + text +
                       ") when several numbers of classes are fitted";
            }
            choice.classes = request.classes.front();
        }
        if (std::find(request.classes.begin(), request.classes.end(), choice.classes) ==
            request.classes.end()) {
            return "--constraints: \"" + text + "\" is for " + std::to_string(choice.classes) +
                   " classes, which are not fitted";
        }
        if (constraintFor(request, choice.classes) != nullptr) {
            return "--constraints: two constraint files for " + std::to_string(choice.classes) +
                   " classes";
        }
        request.constraints.push_back(choice);
    }
    return "";
}

/// The values of the options as CLI11 fills them.
struct FitArguments {
    std::vector<std::string> dataFiles;     ///< DATA...
    long trials = 0;                        ///< -n
    CLI::Option* trialsOption = nullptr;    ///< to tell -n given from -n left out
    std::string classes = DEFAULT_CLASSES;  ///< -c
    std::vector<std::string> constraints;   ///< every -k as given
    std::string format = "text";            ///< -f
    std::string reportFile;                 ///< -o
    std::string posteriorFile;              ///< --posterior
    bool appendLog = false;                 ///< --log
    long maxIterations = 1000000;           ///< --max-iterations
    long randomStarts = 0;                  ///< --starts
    std::uint64_t seed = 1;                 ///< --seed
    long bootstrap = 0;                     ///< --bootstrap
    long threads = 0;                       ///< --threads
    CLI::Option* threadsOption = nullptr;   ///< to tell --threads given from left out
    std::string plotFile;                   ///< --plot
    bool help = false;                      ///< -h anywhere after fit
};

/// The options of `talven fit`; CLI11's own help is switched off: --help and the
/// usage text are ours.
void declareFitOptions(CLI::App& fit, FitArguments& options) {
    fit.set_help_flag();
    fit.add_option("DATA", options.dataFiles)->required();
    options.trialsOption = fit.add_option("-n,--trials", options.trials);
    fit.add_option("-c,--classes", options.classes);
    fit.add_option("-k,--constraints", options.constraints)->allow_extra_args(false);
    fit.add_option("-f,--format", options.format)
        ->check(CLI::IsMember({"text", "json", "jsonl", "csv"}));
    fit.add_option("-o,--report", options.reportFile);
    fit.add_option("--posterior", options.posteriorFile);
    fit.add_flag("--log", options.appendLog);
    fit.add_option("--max-iterations", options.maxIterations);
    fit.add_option("--starts", options.randomStarts);
    fit.add_option("--seed", options.seed);
    fit.add_option("--bootstrap", options.bootstrap);
    options.threadsOption = fit.add_option("--threads", options.threads);
    fit.add_option("--plot", options.plotFile);
    fit.add_flag("-h,--help", options.help);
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

/// Most random starts, replicates and threads: far beyond any useful run, and
/// small enough that counts of fits stay within an int.
constexpr long MAX_REPEATS = 1000000;
constexpr long MAX_THREADS = 1024;

/// The first of --starts, --bootstrap and --threads out of range, or "".
std::string repeatedFitError(const FitArguments& options) {
    if (options.randomStarts < 0 || options.randomStarts > MAX_REPEATS) {
        return "--starts: " + std::to_string(options.randomStarts) +
               " is not a number of random starts (0 to 1000000)";
    }
    if (options.bootstrap < 0 || options.bootstrap > MAX_REPEATS) {
        return "--bootstrap: " + std::to_string(options.bootstrap) +
               " is not a number of replicates (0 to 1000000)";
    }
    if (options.threadsOption->count() > 0 &&
        (options.threads < 1 || options.threads > MAX_THREADS)) {
        return "--threads: " + std::to_string(options.threads) +
               " is not a number of threads (1 to 1024)";
    }
    return "";
}

/// The request from the parsed options, or the first usage error.
CommandLine requestFrom(const FitArguments& options) {
    CommandLine line;
    FitRequest& request = line.request;
    request.dataFiles = options.dataFiles;
    const bool trialsGiven = options.trialsOption->count() > 0;
    if (trialsGiven && (options.trials < MIN_TRIALS || options.trials > MAX_TRIALS)) {
        line.error = "--trials: " + std::to_string(options.trials) + " is outside 3..12";
        return line;
    }
    request.trials = static_cast<int>(options.trials);
    if (std::string error = parseClassList(options.classes, request.classes); !error.empty()) {
        line.error = error;
        return line;
    }
    if (std::string error = assignConstraints(options.constraints, request); !error.empty()) {
        line.error = error;
        return line;
    }
    if (options.maxIterations < 1 || options.maxIterations > MOST_PASSES) {
        line.error = "--max-iterations: " + std::to_string(options.maxIterations) +
                     " is outside 1.." + std::to_string(MOST_PASSES);
        return line;
    }
    if (std::string error = repeatedFitError(options); !error.empty()) {
        line.error = error;
        return line;
    }
    request.randomStarts = static_cast<int>(options.randomStarts);
    request.seed = options.seed;
    request.bootstrap = static_cast<int>(options.bootstrap);
    request.threads = static_cast<int>(options.threads);
    request.plotFile = options.plotFile;
    request.format = formatNamed(options.format);
    request.reportFile = options.reportFile;
    request.posteriorFile = options.posteriorFile;
    request.appendLog = options.appendLog;
    request.maxIterations = options.maxIterations;
    line.action = CommandLine::FIT;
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

CommandLine parseCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    const std::string first = argc > 1 ? argv[1] : "";
    if (argc == 2 && (first == "-h" || first == "--help")) {
        line.action = CommandLine::HELP;
        return line;
    }
    if (argc == 2 && (first == "-V" || first == "--version")) {
        line.action = CommandLine::VERSION;
        return line;
    }
    if (first != "fit") {
        line.error = first.empty() || first[0] == '-'
                         ? "unknown option \"" + first + "\""
                         : "unknown command \"" + first + "\" (the command is fit)";
        return line;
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
        if (options.help) {
            line.action = CommandLine::HELP;
            return line;
        }
        line.error = parseErrorText(error);
        return line;
    }
    if (options.help) {
        line.action = CommandLine::HELP;
        return line;
    }
    return requestFrom(options);
}

std::string usageText() {
    return "Usage: talven                      the interactive program\n"
           "       talven fit DATA... [options] fit without a terminal, results on standard\n"
           "                                    output\n"
           "\n"
           "  -n, --trials N              trials per case, 3..12; default: the number of\n"
           "                              counts in DATA minus 1\n"
           "  -c, --classes LIST          numbers of classes: 2, 1-5, 1,3,5 (default 1-5)\n"
           "  -k, --constraints [C=]FILE  a constraint file (2C values); C= says which\n"
           "                              number of classes it is for, needed when LIST\n"
           "                              has more than one\n"
           "  -f, --format text|json|jsonl|csv\n"
           "                              what standard output holds (default text)\n"
           "  -o, --report FILE           also write the report of each model, byte for\n"
           "                              byte as the interactive program writes it,\n"
           "                              replacing FILE\n"
           "      --posterior FILE        classification probabilities as CSV\n"
           "      --log                   append each model's run log line to talven.log\n"
           "      --max-iterations M      stop a fit after M passes (default 1000000)\n"
           "      --starts K              also fit each model from K random starts and\n"
           "                              keep the best, classes ordered by P(positive)\n"
           "      --seed S                of the random starts and replicates (default 1)\n"
           "      --bootstrap B           B parametric bootstrap tables per model: p values\n"
           "                              of the LR chi-square, of C - 1 against C classes\n"
           "      --threads T             threads of the starts and the replicates\n"
           "                              (default: the processors available)\n"
           "      --plot FILE.svg         a picture of observed and expected frequencies\n"
           "  -h, --help                  this text\n"
           "  -V, --version               the version\n"
           "\n"
           "Exit status: 0 done; 1 bad input or a file that cannot be read or written;\n"
           "2 bad arguments. See talven(1).\n";
}

std::string usageHint() {
    return "usage: talven fit DATA... [-n N] [-c LIST] [-k [C=]FILE] [-f FORMAT] [-o FILE]; "
           "talven --help for more\n";
}

const ConstraintChoice* constraintFor(const FitRequest& request, int classes) {
    for (const ConstraintChoice& choice : request.constraints) {
        if (choice.classes == classes) {
            return &choice;
        }
    }
    return nullptr;
}

#pragma once

// The arguments of `talven fit`, `talven --help` and `talven --version`,
// parsed into values. Usage errors come back as values too: the caller
// writes them and ends with exit status 2.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/analysis_request.h"
#include "console/reading.h"

/// What standard output holds.
enum class OutputFormat { TEXT, JSON, JSONL, CSV };

/// The name that, as DATA, reads standard input and, for --posterior,
/// --estimates or --plot, writes standard output.
inline constexpr const char* STANDARD_STREAM_NAME = "-";

/// The form of the data files (-i).
enum class InputForm {
    COUNTS,   ///< a title line, then the counts of scores 0..N
    RATINGS,  ///< one row per case, one column per trial: 0, 1 or missing
    TABLE,    ///< rows of trials, positives and cases
};

/// What standard output holds: the results in the format of -f, or the one
/// output named "-" in their place.
enum class StandardOutput { RESULTS, POSTERIOR, ESTIMATES, PLOT, RULES };

/// A constraint file named for one number of classes.
struct ConstraintChoice {
    int classes = 0;       ///< the C it is for
    std::string fileName;  ///< the file as given
};

/// Everything `talven fit` was asked to do.
struct FitRequest {
    std::vector<std::string> dataFiles;   ///< in the order given
    InputForm input = InputForm::COUNTS;  ///< -i: the form of every data file
    std::string idColumn;                 ///< --id: of a ratings file; empty for none
    /// --delimiter of a ratings file or table: ',', ';', '\t' or ' ' (blanks);
    /// 0: the one the first line shows.
    char delimiter = 0;
    std::optional<std::string> title;           ///< --title: every data file's, in place of its own
    int trials = 0;                             ///< N; 0 means from each data file
    std::vector<int> classes;                   ///< the numbers of classes, ascending
    std::vector<ConstraintChoice> constraints;  ///< at most one per number of classes
    OutputFormat format = OutputFormat::TEXT;   ///< what standard output holds
    std::string reportFile;                     ///< -o: the reports; empty for none
    std::string posteriorFile;                  ///< --posterior: empty for none
    std::string estimatesFile;                  ///< --estimates: empty for none
    bool appendLog = false;                     ///< --log: a run log line per model
    bool check = false;                         ///< --check: options and inputs checked, no fit
    /// --classic, or -o: every fit is the interactive program's EM loop, and
    /// by default from the usual start alone.
    bool classic = false;
    /// --model: the equal-accuracy model, the rater-specific one, or both
    /// side by side with the test of equal accuracy (ratings only).
    ModelFamily family = ModelFamily::EQUAL;
    /// Passes (classic) or evaluations (accelerated) after which a fit stops.
    long maxIterations = 1000000;
    int randomStarts = 0;    ///< --starts: random starts besides the usual one
    std::uint64_t seed = 1;  ///< --seed: of every random number
    int bootstrap = 0;       ///< --bootstrap: replicates per model; 0 none
    int threads = 0;         ///< --threads; 0: the processors available
    std::string plotFile;    ///< --plot: the SVG picture; empty for none
    std::string rulesFile;   ///< --rules-csv: the decision rules as CSV; empty for none
    /// --positive-classes: the positive classes of the rules; empty: the default.
    std::vector<int> positiveClasses;
    std::optional<double> prevalence;  ///< --prevalence: for the predictive values too
    bool allRules = false;             ///< --rules all: the text shows every model's rules
    /// The output named "-" (its file name then empty), or the results.
    StandardOutput standardOutput = StandardOutput::RESULTS;
};

/// What the command line asks for.
struct CommandLine {
    enum Action {
        FIT,      ///< request holds what to fit
        HELP,     ///< show the usage, exit 0
        VERSION,  ///< show "talven VERSION", exit 0
    };
    Action action = FIT;  ///< what to do
    FitRequest request;   ///< for FIT
};

/// Parses argv (argv[0] the program, at least one argument after it); a
/// usage error is the failure, its words one line without the program's name
/// (CLI11's refusals among them), for exit status 2.
Outcome<CommandLine, ReadFailure> parseCommandLine(int argc, const char* const* argv);

/// The usage text of --help, ending with a line end.
std::string usageText();

/// The one-line hint written after a usage error, with its line end.
std::string usageHint();

/// The constraint file for C classes in the request; nullptr when none.
const ConstraintChoice* constraintFor(const FitRequest& request, int classes);

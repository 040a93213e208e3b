#pragma once

// The one request of an analysis that every front end makes: the data as
// cells with the form they came in, the models (numbers of classes, their
// fixed values, the model family) and the choices of the fit. The command
// line, the R package and the Python module translate their own syntax into
// it; analyse (data_set_record.h) checks it once and fits it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analysis_options.h"
#include "api/refusals.h"
#include "api/request_limits.h"
#include "estimation/case_cells.h"
#include "estimation/model_values.h"
#include "estimation/rater_model.h"

/// The model every class of the data follows.
enum class ModelFamily {
    /// Classes of equal accuracy: every trial of a case of class j is
    /// positive with class j's probability.
    EQUAL,
    /// Every rater (trial column of ratings) has its own probability in
    /// each class (rater_analysis.h); ratings only.
    RATERS,
    /// Both side by side for each number of classes, the rater-specific
    /// model with the test of equal accuracy; ratings only.
    BOTH,
};

/// The name of a family as the front ends take it: "equal", "raters",
/// "both".
const char* familyName(ModelFamily family);

/// The family of a name; false when the name is none.
bool familyOfName(const std::string& name, ModelFamily& family);

/// The form the data came in, which the outputs follow.
enum class DataForm {
    COUNTS,           ///< the counts of scores 0..N, by position
    LABELLED_COUNTS,  ///< counts labelled by their score; absent scores are 0
    RATINGS,          ///< cases by trials, each 0, 1 or missing
    TABLE,            ///< rows of trials, positives and cases
};

/// The data of a request: its cells and what its form adds.
struct RequestData {
    DataForm form = DataForm::COUNTS;  ///< what it came as
    std::vector<CasesCell> cells;      ///< the cases of every (n, k)
    /// Ratings: every row's own (n, k), in order; empty for the other forms.
    std::vector<RatedCase> cases;
    /// Ratings: the rows with no rating at all, in no cell; none otherwise.
    std::optional<long> casesWithoutRating;
    /// Ratings: every row's ratings, rows x raters row-major, each 0, 1 or
    /// RATING_MISSING (what the rater-specific model reads); empty otherwise.
    std::vector<int> ratings;
    int raters = 0;                       ///< ratings: the trial columns
    std::vector<std::string> raterNames;  ///< ratings: the columns' names, when given
};

/// Everything an analysis is asked to do.
struct AnalysisRequest {
    RequestData data;  ///< the data, as cells
    /// The numbers of classes, ascending, each once, each 1..MOST_CLASSES.
    std::vector<int> classes = {1, 2, 3, 4, 5};
    /// Fixed values, at most one design per number of classes asked for
    /// (made by fixedValuesDesign or a constraint file's reader).
    std::vector<ClassDesign> constraints;
    ModelFamily family = ModelFamily::EQUAL;  ///< the model of the classes
    /// The rater-specific model's fixed values, at most one design per
    /// number of classes asked for (raterDesignWith of a rater constraint
    /// file, or a front end's matrix).
    std::vector<RaterDesign> raterConstraints;
    FitMethod method = FitMethod::ACCELERATED;  ///< how every fit is made
    /// Random starts besides the usual start; none: DEFAULT_RANDOM_STARTS for
    /// the accelerated method, DEFAULT_CLASSIC_STARTS for the classic one.
    std::optional<int> randomStarts;
    std::uint64_t seed = DEFAULT_SEED;            ///< of every random number
    int bootstrap = 0;                            ///< replicates per model; 0 none
    int threads = 0;                              ///< 0: the processors available
    long maxIterations = DEFAULT_MAX_ITERATIONS;  ///< passes or evaluations per fit
    /// The positive classes of the decision rules (numbers 1..C as the
    /// classes are reported); empty: of two classes the one of the higher
    /// P(positive), of more those above 0.5.
    std::vector<int> positiveClasses;
    /// A prevalence the rules' predictive values are also given at.
    std::optional<double> prevalence;
    /// Asked between the tasks: true stops the analysis (INTERRUPTED).
    std::function<bool()> stopRequested;
    /// Told how far the analysis is; none: nothing is told.
    ProgressCallback progress;
};

/// The random starts the request makes: its own, or the method's default.
int requestedStarts(const AnalysisRequest& request);

/// The request checked against the limits (classes, starts, replicates,
/// threads, iterations, the constraints' numbers of classes); the first
/// refusal, placed by the option names of the request (names), or none.
struct OptionNames {
    const char* classes = "classes";
    const char* starts = "starts";
    const char* bootstrap = "bootstrap";
    const char* threads = "threads";
    const char* iterations = "max_iterations";
    const char* constraints = "constraints";
    const char* model = "model";
    const char* positive = "positive";
    const char* prevalence = "prevalence";
};
Refusal checkRequest(const AnalysisRequest& request, const OptionNames& names = {});

/// A whole number of an option within its row's limits: value as the
/// caller has it (a double of R or Python, so that 1.5 is refused too).
bool withinLimits(RefusalKind kind, double value);

/// The refusal of an option's value as R or Python give it (a number, NaN
/// for their missing value), in the words of the refusal table and shown as
/// `shown`; "" when it is within its limits. option: classes, trials,
/// starts, seed, bootstrap, positive, prevalence or threads (any other name
/// is taken as threads).
std::string optionValueRefusal(const std::string& option, double value, const std::string& shown);

/// The design of C classes with fixed values: C prevalences and C
/// probabilities, each a value from 0 to 1 that fixes its parameter, or a
/// free mark (NaN, the NA of R and None of Python, or -1 as a constraint
/// file has it) that leaves it free. Refused (placed at `place`) for any
/// other value, and as the core refuses the values (above 1, prevalences
/// that cannot sum to 1).
using FixedValuesDesign = Outcome<ClassDesign, Refusal>;
FixedValuesDesign fixedValuesDesign(int classes, const std::vector<double>& prevalences,
                                    const std::vector<double>& probabilities,
                                    const std::string& place);

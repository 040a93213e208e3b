#pragma once

// A whole fit: EM passes from the start values until the change of the log
// likelihood falls below the criterion, the caller stops it, or a maximum of
// passes is reached; then the final E-step and statistics. And the one value
// of a fitted model that every method's stages hand on (ModelFit): the
// loop's result with its design and how it was reached.

#include <functional>
#include <limits>
#include <optional>

#include "estimation/model_values.h"
#include "statistics/goodness_of_fit.h"

/// FitOptions::maxPasses of a fit that runs until the criterion or the caller
/// stops it.
inline constexpr int NO_PASS_LIMIT = 0;

/// Where the single-precision pass counter stops rising (2^24): adding 1 to
/// it leaves it as it is, so no later pass is counted. FIDELITY 2
inline constexpr long PASS_COUNTER_LIMIT = 16777216;

/// The previous log likelihood before the first pass, and the change before
/// it: the first pass's change is taken against the former. FIDELITY 12
inline constexpr double INITIAL_PREVIOUS_LOG_LIKELIHOOD = -99999;
inline constexpr double INITIAL_LOG_LIKELIHOOD_CHANGE = 99999;

/// The resolution of a log likelihood, in units of DBL_EPSILON |log L|: a
/// change within it ends the loop as well. FIDELITY 13
inline constexpr double RESOLUTION_EPSILONS = 4;

/// The caller's choices for a fit.
struct FitOptions {
    int maxPasses = NO_PASS_LIMIT;          ///< passes after which the fit stops as asked
    double stopCriterion = STOP_CRITERION;  ///< the loop ends when the change is below it
};

/// What the fit shows the caller after every pass.
struct PassProgress {
    float pass = 0;                                     ///< the pass just made, from 1
    const Estimates* estimates = nullptr;               ///< its estimates
    const ModelProbabilities* probabilities = nullptr;  ///< their E-step table
    const FitStatistics* statistics = nullptr;          ///< their statistics
    double logLikelihoodChange = 0;                     ///< |log L - previous log L|
};

/// The caller's answer after a pass.
struct PassDecision {
    bool stop = false;   ///< end the loop now, as Esc does (no criterion test)
    bool adopt = false;  ///< replace the estimates (a Newton-Raphson phase's: FIDELITY 22)
    Estimates adopted;   ///< the estimates to adopt
};

/// Called after every pass; must not keep references past the call.
using PassCallback = std::function<PassDecision(const PassProgress&)>;

/// How the loop ended.
enum class FitStop {
    CRITERION,   ///< the change fell below the criterion
    CALLER,      ///< the callback asked to stop
    PASS_LIMIT,  ///< maxPasses were made, the last of them above the criterion
};

/// The result of a fit.
struct FitResult {
    /// Passes made, single precision up to PASS_COUNTER_LIMIT (FIDELITY 2).
    float passes = 0;
    /// Passes made, counted whole beyond PASS_COUNTER_LIMIT; the fits of
    /// other methods count their evaluations of the likelihood here.
    long evaluations = 0;
    Estimates estimates;                                         ///< final estimates
    ModelProbabilities probabilities;                            ///< their E-step table
    FitStatistics statistics;                                    ///< final statistics
    double logLikelihoodChange = INITIAL_LOG_LIKELIHOOD_CHANGE;  ///< kept at the criterion, else 0
    /// The log likelihood the change was taken from.
    double previousLogLikelihood = INITIAL_PREVIOUS_LOG_LIKELIHOOD;
    FitStop stop = FitStop::CRITERION;  ///< how the loop ended
};

/// True when a change ends the loop: below the criterion, or within the
/// resolution of the log likelihood (RESOLUTION_EPSILONS DBL_EPSILON
/// |log L|), which large samples need. FIDELITY 13
bool meetsStopCriterion(double change, double logLikelihood, double criterion);

/// Fits from `start` (normally startValues(design)). Each pass: EM pass,
/// statistics, change against the previous pass (the first against
/// INITIAL_PREVIOUS_LOG_LIKELIHOOD), the callback; a stop by the caller ends
/// the loop, then adoption, then the criterion, then the pass limit (a fit
/// that meets the criterion on its last allowed pass has converged). After
/// the loop the statistics are those of the final estimates (taken again
/// only when an adoption changed them), the change kept when the criterion
/// ended the loop (FIDELITY 13, 22). Failures: those of emPass and
/// fitStatistics, with the passes and estimates reached in the value.
Outcome<FitResult> fitModel(const ScoreTable& table, const ClassDesign& design,
                            const Estimates& start, const FitOptions& options = {},
                            const PassCallback& onPass = {});

/// How the fits of an analysis are made.
enum class FitMethod {
    /// The interactive program's EM loop (fitModel): its arithmetic, its stop
    /// criterion and its pass counts.
    CLASSIC,
    /// SQUAREM around a fast EM pass (acceleratedFit), the best start then
    /// polished to its maximum by Newton-Raphson (polishFit).
    ACCELERATED,
};

/// How a fit ended: every method's endings, in one list.
enum class FitEnding {
    /// classic, and plain EM on the fast pass: a pass changed log L by less
    /// than the stop criterion
    CRITERION,
    PASS_LIMIT,       ///< classic, and plain EM: the pass limit came first
    STOPPED_BY_USER,  ///< classic: the user ended the loop
    GRADIENT,         ///< accelerated: the gradient within its tolerance at the maximum
    /// accelerated: log L steady where the gradient stays above its
    /// tolerance: SQUAREM's steady cycles stopped moving it, or no Newton
    /// step of the polish improved the fit: a flat or degenerate maximum
    /// (two classes of one probability), where log L cannot rise further
    /// within its rounding.
    FLAT,
    STEP_LIMIT,        ///< accelerated: the polish took its most steps
    EVALUATION_LIMIT,  ///< accelerated: the fit computed its most evaluations
    /// accelerated: no start of C classes rose above the fit of C - 1
    /// classes, which is reported with an empty class C.
    FEWER_CLASSES,
};

/// The ending at a limit of passes or evaluations: a fit that may not have
/// reached its end, which has no figures to report.
inline bool endedAtLimit(FitEnding ending) {
    return ending == FitEnding::PASS_LIMIT || ending == FitEnding::EVALUATION_LIMIT;
}

/// The loop's stop that an ending amounts to: PASS_LIMIT at a limit,
/// CALLER stopped by the user, else CRITERION.
inline FitStop loopStopOf(FitEnding ending) {
    return endedAtLimit(ending)                   ? FitStop::PASS_LIMIT
           : ending == FitEnding::STOPPED_BY_USER ? FitStop::CALLER
                                                  : FitStop::CRITERION;
}

/// How a fit was reached, beside its figures.
struct Convergence {
    FitMethod method = FitMethod::CLASSIC;  ///< the method of the fits
    /// The EM passes of the usual start's run: of the classic method its
    /// passes to the interactive loop's stop criterion, of the accelerated
    /// method the EM passes its SQUAREM run made to its end (no second EM
    /// counts them); none when the run met its limit first.
    std::optional<long> emPasses;
    /// Evaluations of the reported fit: its EM passes, and for the
    /// accelerated method the polish's evaluations of the log likelihood and
    /// its derivatives.
    long evaluations = 0;
    /// The steps of the method that made the fit last: SQUAREM's cycles,
    /// plain EM's passes, the polish's Newton steps.
    long steps = 0;
    /// The largest component of the gradient of log L in the free parameters
    /// at the estimates that a move inside the parameter space could follow
    /// (largestFreeGradient); not a number when it could not be taken.
    double largestGradient = std::numeric_limits<double>::quiet_NaN();
    FitEnding ending = FitEnding::CRITERION;  ///< how the fit ended
};

/// One fitted model as the stages of an analysis hand it on: a start's fit
/// (acceleratedFit, plainEmFit, polishFit), its statistics, its
/// continuation, its polish, its completion, and the record (FitRecord is a
/// ModelFit with what the later stages add). A failure rides beside it, in
/// its Outcome.
struct ModelFit {
    ClassDesign design;  ///< the design the estimates belong to
    /// The estimates, their E-step table and statistics, the evaluations;
    /// of the classic method the loop's result as it left it. How every
    /// method's fit ended is convergence.ending; `stop` is the loop's own
    /// word, which of the accelerated method says PASS_LIMIT where the
    /// ending is at a limit (loopStopOf), for the keeper of many starts
    /// (BestOfFits), which reads the loop's.
    FitResult fit;
    Convergence convergence;  ///< method, evaluations, gradient, ending
    /// The statistics are only those that rank fits: of a fit of
    /// acceleratedFit, plainEmFit or polishFit the log likelihood alone, of
    /// a start's fit to cells the log likelihood and df; the stages that
    /// need the rest add them (acceleratedStartFit, completedFit). A
    /// record's fit is always whole.
    bool rankingOnly = false;
};

/// A fit of the accelerated method as one of its stages ends it: the
/// estimates with their log likelihood as the statistics' (the only ones it
/// has, rankingOnly), its evaluations, steps, gradient and ending, the
/// loop's stop that the ending amounts to (loopStopOf); made in place, as
/// it is returned.
Outcome<ModelFit> acceleratedFitOf(const ClassDesign& design, const Estimates& estimates,
                                   double logLikelihood, long evaluations, long steps,
                                   double largestGradient, FitEnding ending, Failure failure = {});

/// A fit that succeeded and ended on its own (not at a limit of passes or
/// evaluations, nor stopped by the user).
inline bool converged(const Outcome<ModelFit>& fit) {
    const FitEnding ending = fit.value.convergence.ending;
    return fit.ok() && !endedAtLimit(ending) && ending != FitEnding::STOPPED_BY_USER;
}

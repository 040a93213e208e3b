#pragma once

// A whole fit: EM passes from the start values until the change of the log
// likelihood falls below the criterion, the caller stops it, or a maximum of
// passes is reached; then the final E-step and statistics.

#include <functional>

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

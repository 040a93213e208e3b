#pragma once

// A whole fit: EM passes from the start values until the change of the log
// likelihood falls below the criterion, the caller stops it, or a maximum of
// passes is reached; then the final E-step and statistics.

#include <functional>

#include "estimation/model_values.h"
#include "statistics/goodness_of_fit.h"

/// The caller's choices for a fit.
struct FitOptions {
    int maxPasses = 0;                      ///< passes after which the fit stops as asked; 0: none
    double stopCriterion = STOP_CRITERION;  ///< the loop ends when the change is below it
};

/// What the fit shows the caller after every pass.
struct PassProgress {
    float pass = 0;                                     ///< the pass just made, from 1
    const Estimates* estimates = nullptr;               ///< its estimates
    const ModelProbabilities* probabilities = nullptr;  ///< their E-step table
    const FitStatistics* statistics = nullptr;          ///< their statistics
    double logLikelihoodChange = 0;  ///< |log L - previous log L|; the first pass against -99999
};

/// The caller's answer after a pass.
struct PassDecision {
    bool stop = false;   ///< end the loop now, as Esc does (no criterion test)
    bool adopt = false;  ///< replace the estimates (e.g. by a Newton-Raphson phase's)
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
    /// Passes made. Single precision as the program counts them: the count
    /// stops rising at 2^24 passes, and the report prints that count.
    float passes = 0;
    Estimates estimates;                    ///< final estimates
    ModelProbabilities probabilities;       ///< their E-step table
    FitStatistics statistics;               ///< final statistics
    double logLikelihoodChange = 99999;     ///< the last change: kept at the criterion, else 0
    double previousLogLikelihood = -99999;  ///< the log likelihood the change was taken from
    FitStop stop = FitStop::CRITERION;      ///< how the loop ended
};

/// True when a change ends the loop: below the criterion, or within the
/// resolution of the log likelihood (4 DBL_EPSILON |log L|), which large
/// samples need.
bool meetsStopCriterion(double change, double logLikelihood, double criterion);

/// Fits from `start` (normally startValues(design)). Each pass: EM pass,
/// statistics, change against the previous pass (the first against -99999),
/// the callback; a stop by the caller ends the loop, then adoption, then the
/// criterion, then the pass limit (a fit that meets the criterion on its
/// last allowed pass has converged). After the loop the statistics are those of
/// the final estimates (taken again only when an adoption changed them), the
/// change kept when the criterion ended the loop. Failures: those of emPass
/// and fitStatistics, with the passes and estimates reached in the value.
Outcome<FitResult> fitModel(const ScoreTable& table, const ClassDesign& design,
                            const Estimates& start, const FitOptions& options = {},
                            const PassCallback& onPass = {});

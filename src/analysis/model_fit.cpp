#include "analysis/model_fit.h"

#include <cfloat>
#include <cmath>

#include "estimation/em_pass.h"

bool meetsStopCriterion(double change, double logLikelihood, double criterion) {
    // A change within the log likelihood's resolution ends the loop too,
    // which samples in the tens of millions need (FIDELITY 13).
    const double resolution = RESOLUTION_EPSILONS * DBL_EPSILON * std::fabs(logLikelihood);
    return change < criterion || change <= resolution;
}

namespace {

/// A failure of the fit, with what the fit had reached.
Outcome<FitResult> failed(const FitResult& reached, Failure failure, FailureStep step) {
    failure.step = step;
    return {reached, failure};
}

/// The change of the log likelihood against the previous statistics; the
/// previous value moves on.
void trackChange(FitResult& r) {
    r.logLikelihoodChange = std::fabs(r.statistics.logLikelihood - r.previousLogLikelihood);
    r.previousLogLikelihood = r.statistics.logLikelihood;
}

}  // namespace

Outcome<FitResult> fitModel(const ScoreTable& table, const ClassDesign& design,
                            const Estimates& start, const FitOptions& options,
                            const PassCallback& onPass) {
    FitResult r;
    r.estimates = start;
    r.probabilities = modelProbabilities(table, classCount(design), start);
    bool tableCurrent = true;  // r.probabilities belongs to r.estimates
    for (;;) {
        r.passes += 1;
        ++r.evaluations;
        const Outcome<EmPassResult> pass = emPass(table, design, r.estimates, r.probabilities);
        if (!pass.ok()) {
            return failed(r, pass.failure, FailureStep::WEIGHTING);
        }
        r.estimates = pass.value.estimates;
        r.probabilities = pass.value.probabilities;
        const Outcome<FitStatistics> statistics = fitStatistics(table, design, r.probabilities);
        r.statistics = statistics.value;
        if (!statistics.ok()) {
            return failed(r, statistics.failure, FailureStep::STATISTICS);
        }
        trackChange(r);
        PassDecision decision;
        if (onPass) {
            decision = onPass(PassProgress{r.passes, &r.estimates, &r.probabilities, &r.statistics,
                                           r.logLikelihoodChange});
        }
        if (decision.stop) {
            r.stop = FitStop::CALLER;
            break;
        }
        if (decision.adopt) {
            r.estimates = decision.adopted;
            tableCurrent = false;
        }
        // The change is the one of this pass's EM step, before any adoption.
        // A fit that meets the criterion on the last pass the limit allows
        // has converged: the criterion is tested first. FIDELITY 13, 22
        if (meetsStopCriterion(r.logLikelihoodChange, r.statistics.logLikelihood,
                               options.stopCriterion)) {
            r.stop = FitStop::CRITERION;
            break;
        }
        if (options.maxPasses > 0 && r.passes >= options.maxPasses) {
            r.stop = FitStop::PASS_LIMIT;
            break;
        }
        if (!tableCurrent) {
            r.probabilities = modelProbabilities(table, classCount(design), r.estimates);
            tableCurrent = true;
        }
    }
    // Final statistics. Without adoption the table is the one of the final
    // estimates already, and the last pass took its statistics; after a stop
    // by the caller the change is taken against the same parameters and so
    // ends at 0, after the criterion it is kept (FIDELITY 13).
    if (!tableCurrent) {
        r.probabilities = modelProbabilities(table, classCount(design), r.estimates);
        const Outcome<FitStatistics> statistics = fitStatistics(table, design, r.probabilities);
        r.statistics = statistics.value;
        if (!statistics.ok()) {
            return failed(r, statistics.failure, FailureStep::FINAL_STATISTICS);
        }
    }
    if (r.stop != FitStop::CRITERION) {
        trackChange(r);
    }
    return {r, {}};
}

Outcome<ModelFit> acceleratedFitOf(const ClassDesign& design, const Estimates& estimates,
                                   double logLikelihood, long evaluations, long steps,
                                   double largestGradient, FitEnding ending, Failure failure) {
    Outcome<ModelFit> outcome;
    outcome.failure = failure;
    ModelFit& fit = outcome.value;
    fit.design = design;
    fit.fit.estimates = estimates;
    fit.fit.evaluations = evaluations;
    fit.fit.statistics.logLikelihood = logLikelihood;
    fit.fit.stop = loopStopOf(ending);
    fit.convergence.method = FitMethod::ACCELERATED;
    fit.convergence.evaluations = evaluations;
    fit.convergence.steps = steps;
    fit.convergence.largestGradient = largestGradient;
    fit.convergence.ending = ending;
    fit.rankingOnly = true;
    return outcome;
}

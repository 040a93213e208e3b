#include "estimation/em_pass.h"

#include <cmath>

#include "estimation/model_setup.h"

ModelProbabilities modelProbabilities(const ScoreTable& table, int classes,
                                      const Estimates& estimates) {
    ModelProbabilities result;
    const int n = trialCount(table);
    for (int k = 0; k <= n; ++k) {
        result.expectedProportion[k] = 0;
        for (int j = 1; j <= classes; ++j) {
            const double p = estimates.positiveProbability[j];
            // Left to right (FIDELITY 9); std::pow, with 0^0 = 1 (FIDELITY 8).
            result.joint[k][j] = ((table.binomialCoefficient[k] * estimates.prevalence[j]) *
                                  std::pow(p, static_cast<double>(k))) *
                                 std::pow(1 - p, static_cast<double>(n - k));
            result.expectedProportion[k] = result.expectedProportion[k] + result.joint[k][j];
        }
    }
    return result;
}

Outcome<ModelProbabilities> weightByObservedProportions(const ScoreTable& table, int classes,
                                                        const ModelProbabilities& probabilities) {
    Outcome<ModelProbabilities> outcome{probabilities, {}};
    ModelProbabilities& weighted = outcome.value;
    for (int k = 0; k <= trialCount(table); ++k) {
        const double observed = table.observedProportion[k];
        const double expected = probabilities.expectedProportion[k];
        if (expected == 0) {
            // Nothing observed where nothing is expected: the score carries
            // no weight in any class (0/0 would otherwise poison the M-step).
            // Observed where nothing is expected, it has no posterior. FIDELITY 10
            if (observed != 0) {
                outcome.failure = Failure{FailureKind::IMPOSSIBLE_SCORE, FailureStep::WEIGHTING, k};
                return outcome;
            }
            for (int j = 1; j <= classes; ++j) {
                weighted.joint[k][j] = 0;
            }
            continue;
        }
        for (int j = 1; j <= classes; ++j) {
            weighted.joint[k][j] = (weighted.joint[k][j] * observed) / expected;
        }
    }
    return outcome;
}

namespace {

/// Sum over the scores of the weighted shares of class j (its new prevalence).
double weightedShare(const ModelProbabilities& weighted, int trials, int j) {
    double sum = 0;
    for (int k = 0; k <= trials; ++k) {
        sum = sum + weighted.joint[k][j];
    }
    return sum;
}

/// Sum over the scores of share times score: the expected number of positive
/// outcomes of class j per case.
double weightedPositives(const ModelProbabilities& weighted, int trials, int j) {
    double sum = 0;
    for (int k = 0; k <= trials; ++k) {
        sum = sum + weighted.joint[k][j] * static_cast<double>(k);
    }
    return sum;
}

}  // namespace

Estimates maximisationStep(const ScoreTable& table, const ClassDesign& design,
                           const ModelProbabilities& weighted, const Estimates& previous) {
    Estimates next = previous;
    const int c = classCount(design);
    for (int j = 1; j <= c; ++j) {
        next.prevalence[j] = weightedShare(weighted, trialCount(table), j);
    }
    for (int j = 1; j <= c; ++j) {
        const double positives = weightedPositives(weighted, trialCount(table), j);
        // A class that received no weight keeps its probability (FIDELITY 10).
        if (next.prevalence[j] != 0) {
            next.positiveProbability[j] =
                positives / (static_cast<double>(table.trials) * next.prevalence[j]);
        }
    }
    return layFixedValues(design, next);
}

Outcome<EmPassResult> emPass(const ScoreTable& table, const ClassDesign& design,
                             const Estimates& estimates, const ModelProbabilities& current) {
    Outcome<EmPassResult> outcome;
    const Outcome<ModelProbabilities> weighted =
        weightByObservedProportions(table, classCount(design), current);
    if (!weighted.ok()) {
        outcome.value.estimates = estimates;
        outcome.value.probabilities = current;
        outcome.failure = weighted.failure;
        return outcome;
    }
    outcome.value.estimates = maximisationStep(table, design, weighted.value, estimates);
    outcome.value.probabilities =
        modelProbabilities(table, classCount(design), outcome.value.estimates);
    return outcome;
}

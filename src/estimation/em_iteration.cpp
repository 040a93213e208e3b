#include "estimation/em_iteration.h"

#include <cmath>
#include <string>

#include "console/run_time_error.h"
#include "estimation/model_store.h"
#include "input/frequency_file.h"

void computeJointProbabilities() {
    const int n = trialCount();
    const int c = classCount();
    for (int k = 0; k <= n; ++k) {
        estimationTables.expectedProportion[k] = 0;
        for (int j = 1; j <= c; ++j) {
            const double p = classParameters.positiveProbability[j];
            // Left to right, as the iteration counts depend on the rounding.
            // std::pow gives 0^0 = 1, so a class at p = 0 (or 1) lands wholly
            // on score 0 (or N).
            estimationTables.joint[k][j] =
                ((estimationTables.binomialCoefficient[k] * classParameters.prevalence[j]) *
                 std::pow(p, static_cast<double>(k))) *
                std::pow(1 - p, static_cast<double>(n - k));
            estimationTables.expectedProportion[k] =
                estimationTables.expectedProportion[k] + estimationTables.joint[k][j];
        }
    }
}

void stopOnImpossibleScore(int score) {
    ErrorContext context;
    context.text = "score " + std::to_string(score);
    stopWithRunTimeError(RunTimeError::IMPOSSIBLE_SCORE, context);
}

void weightByObservedProportions() {
    const int n = trialCount();
    const int c = classCount();
    for (int k = 0; k <= n; ++k) {
        const double observed = frequencyTable.observedProportion[k];
        const double expected = estimationTables.expectedProportion[k];
        if (expected == 0) {
            // Nothing observed where nothing is expected: the score carries
            // no weight in any class (0/0 would otherwise poison the M-step).
            // Observed where nothing is expected, it has no posterior.
            if (observed != 0) {
                stopOnImpossibleScore(k);
            }
            for (int j = 1; j <= c; ++j) {
                estimationTables.joint[k][j] = 0;
            }
            continue;
        }
        for (int j = 1; j <= c; ++j) {
            estimationTables.joint[k][j] = (estimationTables.joint[k][j] * observed) / expected;
        }
    }
}

namespace {

/// Sum over the scores of the weighted shares of class j (its new prevalence).
double weightedShare(int j) {
    double sum = 0;
    for (int k = 0; k <= trialCount(); ++k) {
        sum = sum + estimationTables.joint[k][j];
    }
    return sum;
}

/// Sum over the scores of share times score: the expected number of positive
/// outcomes of class j per case.
double weightedPositives(int j) {
    double sum = 0;
    for (int k = 0; k <= trialCount(); ++k) {
        sum = sum + estimationTables.joint[k][j] * static_cast<double>(k);
    }
    return sum;
}

}  // namespace

void updateParameters() {
    const int c = classCount();
    for (int j = 1; j <= c; ++j) {
        classParameters.prevalence[j] = weightedShare(j);
    }
    for (int j = 1; j <= c; ++j) {
        const double positives = weightedPositives(j);
        // A class that received no weight has no estimate of its probability;
        // it keeps the one it had rather than taking 0/0.
        if (classParameters.prevalence[j] != 0) {
            classParameters.positiveProbability[j] =
                positives /
                (static_cast<double>(modelDesign.trials) * classParameters.prevalence[j]);
        }
    }
    applyFixedValues();
}

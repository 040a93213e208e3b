#include "statistics/class_membership.h"

#include <cmath>

Classification classify(int trials, int classes, const ModelProbabilities& probabilities) {
    Classification result;
    for (int k = 0; k <= trials; ++k) {
        const double expected = probabilities.expectedProportion[k];
        for (int j = 1; j <= classes; ++j) {
            // Bayes: P(class j | score) = joint / P(score). A score the model
            // makes impossible has no posterior; its row is 0 (FIDELITY 26).
            result.probability[k][j] = (expected == 0) ? 0.0 : probabilities.joint[k][j] / expected;
        }
    }
    return result;
}

int mostLikelyClass(const Classification& classification, int classes, int score) {
    const double* row = classification.probability[score];
    int best = 1;
    // >= hands a tie to the higher-numbered class (FIDELITY 26).
    for (int j = 2; j <= classes; ++j) {
        if (row[j] >= row[best]) {
            best = j;
        }
    }
    return best;
}

double entropyR2(const ScoreTable& table, int classes, const Classification& classification) {
    if (classes <= 1) {
        return 1;
    }
    double entropy = 0;
    for (int k = 0; k <= trialCount(table); ++k) {
        double rowEntropy = 0;
        for (int j = 1; j <= classes; ++j) {
            // p ln p tends to 0 with p: a class a score never falls in adds nothing.
            const double p = classification.probability[k][j];
            if (p > 0) {
                rowEntropy -= p * std::log(p);
            }
        }
        entropy += table.count[k] * rowEntropy;
    }
    return 1 - entropy / (table.totalCases * std::log(static_cast<double>(classes)));
}

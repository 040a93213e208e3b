#include "statistics/class_membership.h"

Classification classify(int trials, int classes, const ModelProbabilities& probabilities) {
    Classification result;
    for (int k = 0; k <= trials; ++k) {
        const double expected = probabilities.expectedProportion[k];
        for (int j = 1; j <= classes; ++j) {
            // Bayes: P(class j | score) = joint / P(score). A score the model
            // makes impossible has no posterior; its row shows 0 throughout.
            result.probability[k][j] = (expected == 0) ? 0.0 : probabilities.joint[k][j] / expected;
        }
    }
    return result;
}

int mostLikelyClass(const Classification& classification, int classes, int score) {
    const double* row = classification.probability[score];
    int best = 1;
    // >= hands a tie to the higher-numbered class.
    for (int j = 2; j <= classes; ++j) {
        if (row[j] >= row[best]) {
            best = j;
        }
    }
    return best;
}

#include "statistics/classification.h"

#include "estimation/model_store.h"

double classificationProbability[13][6] = {};

void resetClassification() {
    for (auto& row : classificationProbability) {
        for (double& value : row) {
            value = 0;
        }
    }
}

void computeClassificationRow(int score) {
    const double expected = estimationTables.expectedProportion[score];
    for (int j = 1; j <= classCount(); ++j) {
        // Bayes: P(class j | score) = joint / P(score). A score the model
        // makes impossible has no posterior; its row shows 0 throughout.
        classificationProbability[score][j] =
            (expected == 0) ? 0.0 : estimationTables.joint[score][j] / expected;
    }
}

void computeClassificationProbabilities() {
    for (int k = 0; k <= trialCount(); ++k) {
        computeClassificationRow(k);
    }
}

int mostLikelyClass(int score) {
    int best = 1;
    // >= hands a tie to the higher-numbered class.
    for (int j = 2; j <= classCount(); ++j) {
        if (classificationProbability[score][j] >= classificationProbability[score][best]) {
            best = j;
        }
    }
    return best;
}

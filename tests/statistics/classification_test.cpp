/*
 * Checks the posterior class probabilities and the choice of a score's most likely class, all held
 * in global tables shared by the tests. Each test therefore calls setUpDesign first. Two tests
 * then fit to convergence, one sets the parameters by hand, and one writes a table row directly.
 */
#include "statistics/classification.h"

#include <gtest/gtest.h>

#include <cmath>

#include "estimation/model_fixture.h"

namespace {

TEST(Classification, OneClassIsCertain) {
    setUpDesign(5, 1, {3, 9, 20, 31, 25, 12});
    runUntilConverged();
    computeClassificationProbabilities();
    for (int k = 0; k <= 5; ++k) {
        EXPECT_EQ(classificationProbability[k][1], 1.0) << k;
        EXPECT_EQ(mostLikelyClass(k), 1);
    }
}

// Posterior probabilities sum to 1 over the classes for every score, an
// unobserved score included: they depend on the model only.
TEST(Classification, RowsSumToOneIncludingUnobservedScores) {
    // Scores 1 and 4 have no cases here, yet their rows must still be positive and sum to 1.
    setUpDesign(5, 2, {30, 0, 15, 20, 0, 15});
    runUntilConverged();
    computeClassificationProbabilities();
    for (int k = 0; k <= 5; ++k) {
        double sum = 0;
        for (int j = 1; j <= 2; ++j) {
            EXPECT_GT(classificationProbability[k][j], 0.0);
            sum += classificationProbability[k][j];
        }
        EXPECT_NEAR(sum, 1.0, 1e-15) << k;
    }
}

TEST(Classification, TiesGoToTheHigherNumberedClass) {
    struct Case {
        double probability[4];
        int expected;
    };
    const Case cases[] = {
        {{0, 0.4, 0.4, 0.2}, 2},
        {{0, 0.2, 0.4, 0.4}, 3},
        {{0, 0.5, 0.3, 0.2}, 1},
        {{0, 1.0 / 3, 1.0 / 3, 1.0 / 3}, 3},
    };
    // mostLikelyClass takes only the score, so the number of classes it compares must come from
    // this setup.
    setUpDesign(3, 3, {1, 1, 1, 1});
    for (const Case& c : cases) {
        for (int j = 1; j <= 3; ++j) {
            classificationProbability[0][j] = c.probability[j];
        }
        EXPECT_EQ(mostLikelyClass(0), c.expected);
    }
}

// A score the model makes impossible has no posterior: 0 for every class.
TEST(Classification, ImpossibleScoreRowIsZero) {
    setUpDesign(3, 2, {20, 0, 0, 20});
    classParameters.prevalence[1] = classParameters.prevalence[2] = 0.5;
    classParameters.positiveProbability[1] = 0;
    classParameters.positiveProbability[2] = 1;
    // No fit runs here, so the joint probabilities must be computed from the parameters just set
    // before classifying. Class 1 yields only score 0 and class 2 only score 3, leaving scores 1
    // and 2 a total of 0.
    computeJointProbabilities();
    computeClassificationProbabilities();
    for (int j = 1; j <= 2; ++j) {
        EXPECT_EQ(classificationProbability[1][j], 0.0);
        EXPECT_EQ(classificationProbability[2][j], 0.0);
    }
    EXPECT_EQ(classificationProbability[0][1], 1.0);
    EXPECT_EQ(classificationProbability[3][2], 1.0);
}

}  // namespace

#include "statistics/class_membership.h"

#include <gtest/gtest.h>

#include <cmath>

#include "estimation/model_fixture.h"

namespace {

TEST(Classification, OneClassIsCertain) {
    const FitResult fit =
        fitToCriterion(tableOf(5, {3, 9, 20, 31, 25, 12}), unconstrainedDesign(1));
    const Classification classification = classify(5, 1, fit.probabilities);
    for (int k = 0; k <= 5; ++k) {
        EXPECT_EQ(classification.probability[k][1], 1.0) << k;
        EXPECT_EQ(mostLikelyClass(classification, 1, k), 1);
    }
}

// Posterior probabilities sum to 1 over the classes for every score, an
// unobserved score included: they depend on the model only.
TEST(Classification, RowsSumToOneIncludingUnobservedScores) {
    const FitResult fit =
        fitToCriterion(tableOf(5, {30, 0, 15, 20, 0, 15}), unconstrainedDesign(2));
    const Classification classification = classify(5, 2, fit.probabilities);
    for (int k = 0; k <= 5; ++k) {
        double sum = 0;
        for (int j = 1; j <= 2; ++j) {
            EXPECT_GT(classification.probability[k][j], 0.0);
            sum += classification.probability[k][j];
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
        {{0, 0.4, 0.4, 0.2}, 2}, {{0, 0.2, 0.4, 0.4}, 3},
        {{0, 0.5, 0.3, 0.2}, 1}, {{0, 1.0 / 3, 1.0 / 3, 1.0 / 3}, 3},
        {{0, 0, 0, 0}, 3},  // the row of an impossible score
    };
    for (const Case& c : cases) {
        Classification classification;
        for (int j = 1; j <= 3; ++j) {
            classification.probability[0][j] = c.probability[j];
        }
        EXPECT_EQ(mostLikelyClass(classification, 3, 0), c.expected);
    }
}

// A score the model makes impossible has no posterior: 0 for every class.
TEST(Classification, ImpossibleScoreRowIsZero) {
    const ScoreTable table = tableOf(3, {20, 0, 0, 20});
    Estimates estimates;
    estimates.prevalence[1] = estimates.prevalence[2] = 0.5;
    estimates.positiveProbability[1] = 0;
    estimates.positiveProbability[2] = 1;
    const Classification classification = classify(3, 2, modelProbabilities(table, 2, estimates));
    for (int j = 1; j <= 2; ++j) {
        EXPECT_EQ(classification.probability[1][j], 0.0);
        EXPECT_EQ(classification.probability[2][j], 0.0);
    }
    EXPECT_EQ(classification.probability[0][1], 1.0);
    EXPECT_EQ(classification.probability[3][2], 1.0);
}

// Entropy R2 is 1 - (sum of count times row entropy) / (M ln C): 1 for one
// class and for rows that are certain, 0 when every row is even; a row of
// an unobserved score weighs nothing. With counts 30 and 10 and rows
// (1/2, 1/2) and (1, 0) it is 1 - 30 ln 2 / (40 ln 2) = 1/4.
TEST(Classification, EntropyR2FromTheCountsAndTheRows) {
    const ScoreTable table = tableOf(3, {30, 0, 0, 10});
    Classification even, certain, mixed;
    for (int k = 0; k <= 3; ++k) {
        even.probability[k][1] = even.probability[k][2] = 0.5;
        certain.probability[k][k < 2 ? 1 : 2] = 1;
        mixed.probability[k][1] = k == 3 ? 1.0 : 0.5;
        mixed.probability[k][2] = k == 3 ? 0.0 : 0.5;
    }
    EXPECT_EQ(entropyR2(table, 1, even), 1);
    EXPECT_EQ(entropyR2(table, 2, certain), 1);
    EXPECT_NEAR(entropyR2(table, 2, even), 0, 1e-15);
    EXPECT_NEAR(entropyR2(table, 2, mixed), 0.25, 1e-15);
}

}  // namespace

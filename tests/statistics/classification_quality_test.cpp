#include "statistics/classification_quality.h"

#include <gtest/gtest.h>

#include <cmath>

#include "estimation/model_fixture.h"
#include "statistics/cell_statistics.h"
#include "support/trials_cells.h"

namespace {

// At the maximum the posteriors' column sums are the classes' expected
// cases, M pi_c (the EM fixed point); the table's rows are those, its
// columns the cases assigned; EN is what the entropy R2 leaves of M ln C.
// The loop's E-step table is the one before its last M-step, whose move of
// the prevalences (some 2e-6 when EM stops) the column sums lag by.
TEST(ClassificationQuality, TableEntropyAndAveragesOfTheExample) {
    const ScoreTable table = tableOf(4, {30, 20, 15, 20, 15});
    const FitResult fit = fitToCriterion(table, unconstrainedDesign(2));
    const Classification classification = classify(4, 2, fit.probabilities);
    const ClassificationQuality q = classificationQuality(table, 2, classification);
    for (int c = 1; c <= 2; ++c) {
        EXPECT_NEAR(q.table[c][1] + q.table[c][2], 100 * fit.estimates.prevalence[c], 5e-4);
        EXPECT_NEAR(q.table[1][c] + q.table[2][c], q.assigned[c], 1e-12);
        EXPECT_NEAR(q.averagePosterior[c], q.table[c][c] / q.assigned[c], 1e-15);
        EXPECT_GT(q.averagePosterior[c], 0.5);
    }
    // Scores 0 and 1 go to class 1 (the lower probability), 2..4 to class 2.
    EXPECT_DOUBLE_EQ(q.assigned[1], 50.0);
    const double r2 = entropyR2(table, 2, classification);
    EXPECT_NEAR(q.entropy, (1 - r2) * 100 * std::log(2.0), 1e-12);
    EXPECT_DOUBLE_EQ(integratedCompletedLikelihood(328.7, q), 328.7 + 2 * q.entropy);
}

// The cells of one n give the score table's figures; a class no case is
// assigned to has no average; one class has no entropy.
TEST(ClassificationQuality, CellsAgreeWithTheScoreTable) {
    const ScoreTable table = tableOf(4, {30, 20, 15, 20, 15});
    const FitResult fit = fitToCriterion(table, unconstrainedDesign(2));
    const ClassificationQuality byScore =
        classificationQuality(table, 2, classify(4, 2, fit.probabilities));
    const TrialsTable cells = trialsTable(cellsOfTable(table));
    const ClassificationQuality byCell =
        classificationQuality(cells, cellPosteriors(cells, 2, fit.estimates));
    EXPECT_NEAR(byCell.entropy, byScore.entropy, 1e-10);
    for (int c = 1; c <= 2; ++c) {
        for (int d = 1; d <= 2; ++d) {
            EXPECT_NEAR(byCell.table[c][d], byScore.table[c][d], 1e-10);
        }
    }
    const ClassificationQuality empty = classificationQuality(
        cells, cellPosteriors(cells, 3, estimatesOf({0.5, 0.5, 0}, {0.2, 0.7, 0.99})));
    EXPECT_TRUE(std::isnan(empty.averagePosterior[3]));
    const ClassificationQuality one =
        classificationQuality(cells, cellPosteriors(cells, 1, estimatesOf({1}, {0.4})));
    EXPECT_EQ(one.entropy, 0.0);
    EXPECT_EQ(one.averagePosterior[1], 1.0);
}

}  // namespace

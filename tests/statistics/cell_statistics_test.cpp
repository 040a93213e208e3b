// The statistics of a model of cells: for one n the score table's
// statistics, null model and classification; over several n their sums
// over the grid computed directly in long double; and their failures.

#include "statistics/cell_statistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "statistics/class_membership.h"
#include "support/design_table.h"
#include "support/trials_cells.h"

namespace {

/// Relative agreement of two figures; zeros must agree exactly.
::testing::AssertionResult closeRelative(double value, double reference, double tolerance) {
    const double scale = std::max(std::fabs(value), std::fabs(reference));
    if (value == reference || std::fabs(value - reference) <= tolerance * scale) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << value << " against " << reference << " (relative "
                                         << std::fabs(value - reference) / scale << ")";
}

// Every case with the same n: the statistics, the null model (against its
// sums in double), the entropy R2 and the most likely class of every score
// are the score table's, to the rounding of the logarithms, at the
// estimates of a few EM passes of every design of the table.
TEST(CellStatistics, EqualTheScoreTablesForOneNumberOfTrials) {
    for (const DesignCase& c : designTable()) {
        SCOPED_TRACE(c.name);
        const int classes = classCount(c.design);
        const TrialsTable table = trialsTable(cellsOfTable(c.table));
        Estimates e = startValues(c.design);
        for (int pass = 0; pass < 20; ++pass) {
            e = passFrom(c.table, c.design, e).estimates;
        }
        const ModelProbabilities model = modelProbabilities(c.table, classes, e);
        const Outcome<FitStatistics> fixed = fitStatistics(c.table, c.design, model);
        const Outcome<FitStatistics> cells = cellFitStatistics(table, c.design, e);
        ASSERT_TRUE(fixed.ok() && cells.ok());
        // E = M_n exp(ln P) carries a few units in the last place from the
        // exponential; the chi-squares' terms 2 (O - E) cancel over the
        // cells and leave some 1e-15 M of it, which a chi-square near 0
        // shows relatively large.
        const double rounding = 1e-14 * c.table.totalCases;
        EXPECT_NEAR(cells.value.pearsonChiSquare, fixed.value.pearsonChiSquare,
                    1e-11 * fixed.value.pearsonChiSquare + rounding);
        EXPECT_NEAR(cells.value.lrChiSquare, fixed.value.lrChiSquare,
                    1e-11 * fixed.value.lrChiSquare + rounding);
        EXPECT_NEAR(cells.value.logLikelihood, fixed.value.logLikelihood,
                    1e-12 * std::fabs(fixed.value.logLikelihood) + rounding);
        EXPECT_EQ(cells.value.degreesOfFreedom, fixed.value.degreesOfFreedom);

        const Outcome<NullModel> fixedNull = nullModel(c.table, fixed.value.lrChiSquare);
        const Outcome<CellNullModel> cellsNull = cellNullModel(table, cells.value.lrChiSquare);
        ASSERT_TRUE(fixedNull.ok() && cellsNull.ok());
        EXPECT_TRUE(closeRelative(cellsNull.value.pooledProbability,
                                  fixedNull.value.pooledProbability, 1e-14));
        EXPECT_NEAR(cellsNull.value.lrChiSquare, fixedNull.value.doubleNullLrChiSquare,
                    1e-11 * fixedNull.value.doubleNullLrChiSquare + rounding);
        EXPECT_NEAR(cellsNull.value.normedFitIndex, fixedNull.value.doubleNormedFitIndex, 1e-10);

        const Classification fixedClasses = classify(trialCount(c.table), classes, model);
        const CellPosteriors posteriors = cellPosteriors(table, classes, e);
        EXPECT_NEAR(cellEntropyR2(table, posteriors), entropyR2(c.table, classes, fixedClasses),
                    1e-12);
        for (int k = 0; k <= trialCount(c.table); ++k) {
            const long at = gridPosition(table, trialCount(c.table), k);
            const double* row = fixedClasses.probability[k];
            const int best = mostLikelyClass(fixedClasses, classes, k);
            // A near tie may go either way with the rounding.
            bool nearTie = false;
            for (int j = 1; j <= classes; ++j) {
                nearTie = nearTie || (j != best && std::fabs(row[j] - row[best]) < 1e-12);
            }
            if (!nearTie) {
                EXPECT_EQ(mostLikelyClass(posteriors, at), best) << k;
            }
        }
    }
}

/// The statistics of cells over the grid, computed directly in long double.
FitStatistics directStatistics(const std::vector<CasesCell>& cells, int classes,
                               const Estimates& e) {
    const TrialsTable table = trialsTable(cells);
    long double pearson = 0, lr = 0, logL = 0;
    for (const CasesCell& cell : cellGrid(table)) {
        double groupCases = 0;
        for (const TrialsGroup& g : table.groups) {
            groupCases = g.trials == cell.trials ? g.cases : groupCases;
        }
        const long double p = directCellProbability(classes, e, cell.trials, cell.positives);
        const long double expected = groupCases * p;
        const long double observed = cell.cases;
        pearson += (observed - expected) * (observed - expected) / expected;
        if (observed > 0) {
            lr += 2 * observed * std::log(observed / expected);
            logL += observed * std::log(p);
        }
    }
    FitStatistics s;
    s.pearsonChiSquare = static_cast<double>(pearson);
    s.lrChiSquare = static_cast<double>(lr);
    s.logLikelihood = static_cast<double>(logL);
    return s;
}

// Over several numbers of trials, up to a thousand: Pearson's and the LR
// chi-square over every cell of every n with cases, and the log
// likelihood, are the direct sums (a cell of n = 1000 expected at 1e-100
// included); the log likelihood is the pass's to the bit; df is the sum of
// the n less the free parameters.
TEST(CellStatistics, AreTheDirectSumsOverTheGridOfSeveralNumbersOfTrials) {
    struct Case {
        const char* name;
        std::vector<CasesCell> cells;
        ClassDesign design;
        Estimates estimates;
        double degreesOfFreedom;
    };
    const Case cases[] = {
        {"n of 1, 2, 3, 5, 8", mixtureCells({1, 2, 3, 5, 8}, 200), unconstrainedDesign(2),
         estimatesOf({0.55, 0.45}, {0.3, 0.65}), 19 - 3},
        {"n of 10 to 20, sparse", mixtureCells({10, 12, 14, 16, 18, 20}, 30, 0),
         fixedDesign({-1, -1, -1}, {-1, 0.5, -1}), estimatesOf({0.4, 0.2, 0.4}, {0.2, 0.5, 0.75}),
         90 - 4},
        {"n of 1000 and 3", mixtureCells({1000, 3}, 400, 0), unconstrainedDesign(2),
         estimatesOf({0.6, 0.4}, {0.26, 0.69}), 1003 - 3},
        // One class: the cells far from 0.45 are expected below the least
        // double and not observed, and add nothing.
        {"n of 1000, cells expected below the range of a double", mixtureCells({1000, 3}, 400, 0),
         unconstrainedDesign(1), estimatesOf({1}, {0.45}), 1003 - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TrialsTable table = trialsTable(c.cells);
        const Outcome<FitStatistics> s = cellFitStatistics(table, c.design, c.estimates);
        ASSERT_TRUE(s.ok());
        const int classes = classCount(c.design);
        const FitStatistics direct = directStatistics(c.cells, classes, c.estimates);
        EXPECT_TRUE(closeRelative(s.value.pearsonChiSquare, direct.pearsonChiSquare, 1e-11));
        EXPECT_TRUE(closeRelative(s.value.lrChiSquare, direct.lrChiSquare, 1e-11));
        EXPECT_TRUE(closeRelative(s.value.logLikelihood, direct.logLikelihood, 1e-13));
        EXPECT_EQ(s.value.logLikelihood,
                  trialsEmPass(table, c.design, c.estimates).value.logLikelihood);
        EXPECT_EQ(s.value.degreesOfFreedom, c.degreesOfFreedom);
    }
}

// The null model is the one-class model at the pooled proportion: its LR
// chi-square is that model's, the fit index of that model 0, and of a
// model that fits better its share of the null's LR chi-square.
TEST(CellStatistics, TheNullModelIsOneClassAtThePooledProportion) {
    const std::vector<CasesCell> cells = mixtureCells({1, 2, 3, 5, 8, 40}, 200);
    const TrialsTable table = trialsTable(cells);
    const Outcome<CellNullModel> null = cellNullModel(table, 0);
    ASSERT_TRUE(null.ok());
    EXPECT_EQ(null.value.pooledProbability, table.totalPositives / table.totalTrials);
    const Outcome<FitStatistics> one = cellFitStatistics(
        table, unconstrainedDesign(1), estimatesOf({1}, {null.value.pooledProbability}));
    ASSERT_TRUE(one.ok());
    EXPECT_TRUE(closeRelative(null.value.lrChiSquare, one.value.lrChiSquare, 1e-14));
    EXPECT_EQ(null.value.normedFitIndex, 1.0);
    EXPECT_EQ(cellNullModel(table, one.value.lrChiSquare).value.normedFitIndex, 0.0);
    EXPECT_EQ(cellNullModel(table, 2 * one.value.lrChiSquare).value.normedFitIndex, 0.0);
    EXPECT_NEAR(cellNullModel(table, 0.25 * one.value.lrChiSquare).value.normedFitIndex, 0.75,
                1e-15);
    // Every case with the same share of positives: the null model fits exactly.
    const TrialsTable exact = trialsTable({{2, 1, 10}, {4, 2, 5}});
    const Outcome<CellNullModel> fits = cellNullModel(exact, 0);
    EXPECT_EQ(fits.value.pooledProbability, 0.5);
}

// An observed cell that the estimates make impossible fails by its
// positives and trials; counts near the top of the double range make the
// LR chi-square infinite. A cell of n = 1000 with a case expected below the
// range of a double makes only the Pearson chi-square infinite: no
// failure, the log likelihood and the LR chi-square finite (and the same
// as with that cell's E a hair inside the range).
TEST(CellStatistics, ImpossibleCellsAndOverflowsAreFailures) {
    const TrialsTable table = trialsTable({{4, 0, 30}, {6, 6, 15}, {6, 2, 5}});
    const Outcome<FitStatistics> impossible = cellFitStatistics(
        table, fixedDesign({-1, -1}, {0.0, 1.0}), estimatesOf({0.5, 0.5}, {0.0, 1.0}));
    EXPECT_EQ(impossible.failure.kind, FailureKind::IMPOSSIBLE_SCORE);
    EXPECT_EQ(impossible.failure.step, FailureStep::STATISTICS);
    EXPECT_EQ(impossible.failure.where, 2);
    EXPECT_EQ(impossible.failure.value, 6);
    const TrialsTable huge = trialsTable({{3, 0, 8e307}, {3, 3, 8e307}, {5, 1, 1}});
    const Outcome<FitStatistics> overflow =
        cellFitStatistics(huge, unconstrainedDesign(1), estimatesOf({1}, {0.5}));
    EXPECT_EQ(overflow.failure.kind, FailureKind::OVERFLOW);
    EXPECT_STREQ(overflow.failure.quantity, "LR chi-square");

    const TrialsTable far = trialsTable({{1000, 0, 1}, {1000, 990, 50}, {843, 830, 20}});
    const Estimates one = estimatesOf({1}, {0.97});
    const Outcome<FitStatistics> pearson = cellFitStatistics(far, unconstrainedDesign(1), one);
    ASSERT_TRUE(pearson.ok());
    EXPECT_TRUE(std::isinf(pearson.value.pearsonChiSquare));
    EXPECT_TRUE(std::isfinite(pearson.value.lrChiSquare));
    // 2 sum of O (ln O - ln M_n - ln P(k | n)), the binomial in logarithms.
    const auto term = [](double n, double k, double observed, double cases) {
        const double logP = std::lgamma(n + 1) - std::lgamma(k + 1) - std::lgamma(n - k + 1) +
                            k * std::log(0.97) + (n - k) * std::log(0.03);
        return 2 * observed * (std::log(observed) - std::log(cases) - logP);
    };
    const double lr = term(1000, 0, 1, 51) + term(1000, 990, 50, 51) + term(843, 830, 20, 20);
    EXPECT_NEAR(pearson.value.lrChiSquare, lr, 1e-9 * lr);
}

// Rows that name their class for certain have no entropy; rows that say
// nothing have all of it; one class is 1 by definition. Only cells with
// cases count.
TEST(CellStatistics, EntropyR2RunsFromCertainToUniformRows) {
    const TrialsTable table = trialsTable({{30, 0, 10}, {30, 30, 10}, {2, 1, 5}});
    const Estimates apart = estimatesOf({0.5, 0.5}, {1e-6, 1 - 1e-6});
    const CellPosteriors certain = cellPosteriors(table, 2, apart);
    // The cell (2, 1) cannot tell the classes apart: ln 2 of entropy for
    // its five cases of the 25.
    EXPECT_NEAR(cellEntropyR2(table, certain), 1 - 5.0 / 25, 1e-9);
    const Estimates same = estimatesOf({0.5, 0.5}, {0.4, 0.4});
    EXPECT_NEAR(cellEntropyR2(table, cellPosteriors(table, 2, same)), 0.0, 1e-15);
    EXPECT_EQ(cellEntropyR2(table, cellPosteriors(table, 1, estimatesOf({1}, {0.4}))), 1.0);
    EXPECT_EQ(mostLikelyClass(certain, gridPosition(table, 30, 0)), 1);
    EXPECT_EQ(mostLikelyClass(certain, gridPosition(table, 30, 30)), 2);
    EXPECT_EQ(mostLikelyClass(certain, gridPosition(table, 2, 1)), 2);  // a tie: the higher
}

}  // namespace

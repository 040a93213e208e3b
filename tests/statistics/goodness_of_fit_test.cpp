// Goodness of fit, null model, information criteria and classification on
// values, against their formulas in count form.

#include "statistics/goodness_of_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "estimation/model_setup.h"

namespace {

/// Expected proportions set directly, standing in for an E-step.
ModelProbabilities expected(std::initializer_list<double> proportions) {
    ModelProbabilities p;
    int k = 0;
    for (double e : proportions) {
        p.expectedProportion[k++] = e;
    }
    return p;
}

// Pearson sum (n - M e)^2 / (M e), LR 2 sum n ln(n / (M e)) over n > 0, kernel
// log likelihood sum n ln e: an unobserved score adds M e to Pearson only.
TEST(GoodnessOfFit, MatchesTheCountFormsWithAnUnobservedScore) {
    const double n[4] = {40, 0, 25, 35}, e[4] = {0.35, 0.05, 0.3, 0.3};
    const ScoreTable table = makeScoreTable(3, n);
    const Outcome<FitStatistics> s =
        fitStatistics(table, unconstrainedDesign(2), expected({e[0], e[1], e[2], e[3]}));
    ASSERT_TRUE(s.ok());
    double pearson = 0, lr = 0, logLikelihood = 0;
    for (int k = 0; k < 4; ++k) {
        pearson += (n[k] - 100 * e[k]) * (n[k] - 100 * e[k]) / (100 * e[k]);
        if (n[k] > 0) {
            lr += 2 * n[k] * std::log(n[k] / (100 * e[k]));
            logLikelihood += n[k] * std::log(e[k]);
        }
    }
    // Proportions versus counts: a few ulps of values near 10..300.
    EXPECT_NEAR(s.value.pearsonChiSquare, pearson, 1e-12);
    EXPECT_NEAR(s.value.lrChiSquare, lr, 1e-12);
    EXPECT_NEAR(s.value.logLikelihood, logLikelihood, 1e-12);
    EXPECT_EQ(s.value.degreesOfFreedom, 0);  // N = 3, C = 2: 3 free parameters
}

TEST(GoodnessOfFit, ImpossibleScoreAndUndefinedStatisticsAreFailures) {
    const ScoreTable table = makeScoreTable(3, std::vector<double>{10, 5, 0, 10});
    const Outcome<FitStatistics> impossible =
        fitStatistics(table, unconstrainedDesign(1), expected({0.5, 0, 0, 0.5}));
    EXPECT_EQ(impossible.failure.kind, FailureKind::IMPOSSIBLE_SCORE);
    EXPECT_EQ(impossible.failure.where, 1);
    const Outcome<FitStatistics> notANumber =
        fitStatistics(table, unconstrainedDesign(1), expected({0.5, NAN, 0.1, 0.4}));
    EXPECT_EQ(notANumber.failure.kind, FailureKind::LIKELIHOOD_NOT_A_NUMBER);
}

// The null model is one binomial at the pooled probability; its LR
// chi-square carries single precision. A model worse than the null has fit
// index 0, and exactly binomial data (null LR chi-square 0) index 0 too.
// FIDELITY 4, 14
TEST(GoodnessOfFit, NullModelAndItsFitIndex) {
    const ScoreTable table = makeScoreTable(4, std::vector<double>{30, 20, 15, 20, 15});
    const Outcome<NullModel> null = nullModel(table, 10.0);
    ASSERT_TRUE(null.ok());
    EXPECT_NEAR(null.value.pooledProbability, 0.425, 1e-15);  // 170 positives of 400
    EXPECT_NEAR(null.value.nullLrChiSquare, 66.007, 5e-4);
    EXPECT_NEAR(null.value.normedFitIndex, (66.007 - 10) / 66.007, 1e-5);
    EXPECT_EQ(nullModel(table, 1000.0).value.normedFitIndex, 0);
    const ScoreTable allZero = makeScoreTable(3, std::vector<double>{7, 0, 0, 0});
    EXPECT_EQ(nullModel(allZero, 0.0).value.normedFitIndex, 0);
}

// -2 log L plus K times 2, ln M, ln((M + 2) / 24) and ln M + 1.
TEST(GoodnessOfFit, InformationCriteria) {
    const InformationCriteria c = informationCriteria(-157.5, 3, 100);
    EXPECT_EQ(c.aic, 315 + 6);
    EXPECT_EQ(c.sbc, 315 + 3 * std::log(100.0));
    EXPECT_EQ(c.abic, 315 + 3 * std::log(102.0 / 24));
    EXPECT_EQ(c.caic, 315 + 3 * (std::log(100.0) + 1));
    // The consistent AIC is the SBC and one K more.
    EXPECT_NEAR(c.caic - c.sbc, 3, 1e-12);
}

// A model that fits exactly has chi-squares of 0, to rounding.
TEST(GoodnessOfFit, ExactFitGivesZeroChiSquares) {
    const std::vector<double> counts = {10, 30, 40, 20};
    const Outcome<FitStatistics> s = fitStatistics(
        makeScoreTable(3, counts), unconstrainedDesign(1), expected({0.1, 0.3, 0.4, 0.2}));
    ASSERT_TRUE(s.ok());
    EXPECT_NEAR(s.value.pearsonChiSquare, 0.0, 1e-14);
    EXPECT_NEAR(s.value.lrChiSquare, 0.0, 1e-13);
}

// A score neither observed nor expected (probabilities at exactly 0 or 1)
// adds 0 to every statistic, instead of 0/0 and 0 ln 0.
TEST(GoodnessOfFit, ScoreNeitherObservedNorExpectedAddsNothing) {
    const std::vector<double> counts = {60, 0, 0, 40};
    const Outcome<FitStatistics> s = fitStatistics(
        makeScoreTable(3, counts), unconstrainedDesign(1), expected({0.6, 0.0, 0.0, 0.4}));
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(s.value.pearsonChiSquare, 0.0);
    EXPECT_EQ(s.value.lrChiSquare, 0.0);
    EXPECT_EQ(s.value.logLikelihood, 60 * std::log(0.6) + 40 * std::log(0.4));
}

// N minus the free parameters; 0 or negative for a design that is not
// identified.
TEST(GoodnessOfFit, DegreesOfFreedomFromTheFreeParameters) {
    struct Case {
        int trials, classes;
        std::vector<double> probabilities;  // constraints, or {} for none
        double degreesOfFreedom;
    };
    const Case cases[] = {{5, 1, {}, 4}, {3, 2, {}, 0}, {4, 3, {0.1, -1, 0.9}, 1}, {3, 3, {}, -2}};
    for (const Case& c : cases) {
        const std::vector<double> counts(static_cast<size_t>(c.trials + 1), 1.0);
        ClassDesign design = unconstrainedDesign(c.classes);
        if (!c.probabilities.empty()) {
            const std::vector<double> prevalences(static_cast<size_t>(c.classes), -1.0);
            design = constrainedDesign(c.classes, prevalences, c.probabilities).value;
        }
        const Outcome<FitStatistics> s = fitStatistics(makeScoreTable(c.trials, counts), design,
                                                       expected({0.2, 0.2, 0.2, 0.2, 0.1, 0.1}));
        ASSERT_TRUE(s.ok());
        EXPECT_EQ(s.value.degreesOfFreedom, c.degreesOfFreedom)
            << "N = " << c.trials << ", C = " << c.classes;
    }
}

// The null model is one binomial with the pooled p0: its LR chi-square
// matches a double-precision reference to the ~1e-7 relative precision of
// its single-precision running sum (FIDELITY 4).
TEST(GoodnessOfFit, NullModelAgainstADoublePrecisionReference) {
    const std::vector<double> counts = {30, 20, 15, 20, 15};
    double scoreSum = 0;
    for (int k = 0; k <= 4; ++k) {
        scoreSum += counts[k] * k;
    }
    const double p0 = scoreSum / (4 * 100);
    const double coefficient[5] = {1, 4, 6, 4, 1};
    double reference = 0;
    for (int k = 0; k <= 4; ++k) {
        const double e = coefficient[k] * std::pow(p0, k) * std::pow(1 - p0, 4 - k) * 100;
        reference += 2 * counts[k] * std::log(counts[k] / e);
    }
    const Outcome<NullModel> null = nullModel(makeScoreTable(4, counts), 1);
    ASSERT_TRUE(null.ok());
    EXPECT_NEAR(null.value.pooledProbability, p0, 1e-15);
    EXPECT_NEAR(null.value.nullLrChiSquare, reference, 1e-6 * reference);
    EXPECT_NEAR(null.value.normedFitIndex, (reference - 1) / reference, 1e-6);
}

}  // namespace

#include "statistics/proportion_intervals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "estimation/analytic_derivatives.h"
#include "estimation/model_fixture.h"

namespace {

// Worked values: logit(0.2) = -1.386294, its standard error 0.05 / 0.16 =
// 0.3125, so the interval is logistic(-1.386294 -+ 0.612488).
TEST(ProportionIntervals, LogitIntervalOfAWorkedCase) {
    const Interval ci = logitInterval(0.2, 0.05 * 0.05);
    ASSERT_TRUE(ci.available);
    EXPECT_NEAR(ci.lower, 1 / (1 + std::exp(1.386294361 + 0.612488746)), 1e-9);
    EXPECT_NEAR(ci.upper, 1 / (1 + std::exp(1.386294361 - 0.612488746)), 1e-9);
    const Interval j = logitIntervalOn(-0.6, 0.1 * 0.1, -1, 1);  // 0.2 of 0..1, sd 0.05
    EXPECT_NEAR(j.lower, -1 + 2 * ci.lower, 1e-12);
    EXPECT_NEAR(j.upper, -1 + 2 * ci.upper, 1e-12);
}

// Near a bound, where the Wald interval estimate -+ 1.96 se leaves 0..1,
// the logit interval stays inside; on the bound, or without a usable
// variance, there is none; a variance of 0 gives the estimate itself.
TEST(ProportionIntervals, LogitIntervalsStayInsideTheUnitInterval) {
    for (const double estimate : {1e-9, 1e-4, 0.013, 0.5, 0.987, 1 - 1e-9}) {
        for (const double se : {1e-6, 0.01, 0.2, 5.0}) {
            const Interval ci = logitInterval(estimate, se * se);
            ASSERT_TRUE(ci.available) << estimate << " " << se;
            EXPECT_GE(ci.lower, 0.0);
            EXPECT_LE(ci.upper, 1.0);
            EXPECT_LE(ci.lower, estimate);
            EXPECT_GE(ci.upper, estimate);
        }
    }
    EXPECT_FALSE(logitInterval(0, 0.01).available);
    EXPECT_FALSE(logitInterval(1, 0.01).available);
    EXPECT_FALSE(logitInterval(0.3, -0.01).available);
    EXPECT_FALSE(logitInterval(0.3, std::nan("")).available);
    EXPECT_FALSE(logitInterval(0.3, INFINITY).available);
    // A specificity of 1 - 1e-40 is 1 in a double; with its complement
    // from its own sum it still has its interval, below 1.
    const Interval parts = logitIntervalOfParts(1.0, 1e-40, 1e-76);
    ASSERT_TRUE(parts.available);
    EXPECT_LT(parts.lower, 1.0);
    EXPECT_LE(parts.upper, 1.0);
    EXPECT_FALSE(logitIntervalOfParts(1.0, 0.0, 1e-4).available);
    const Interval fixed = logitInterval(0.3, 0);
    EXPECT_EQ(fixed.lower, 0.3);
    EXPECT_EQ(fixed.upper, 0.3);
}

// Type 7 quantiles of 1..101 are 3.5 and 98.5; NaNs are left out.
TEST(ProportionIntervals, PercentileIntervalOfKnownValues) {
    std::vector<double> values;
    for (int i = 101; i >= 1; --i) {
        values.push_back(i);
    }
    values.push_back(std::nan(""));
    const Interval ci = percentileInterval(values);
    ASSERT_TRUE(ci.available);
    EXPECT_DOUBLE_EQ(ci.lower, 3.5);
    EXPECT_DOUBLE_EQ(ci.upper, 98.5);
    EXPECT_FALSE(percentileInterval({0.4, std::nan("")}).available);
}

// The delta method's variance of a single parameter is its squared
// standard error: the identity holds for the dependent prevalence too,
// whose variance is the sum of the prevalence block.
TEST(ProportionIntervals, DeltaVarianceOfAParameterIsItsSquaredStandardError) {
    const ScoreTable table = tableOf(12, {40, 30, 22, 18, 15, 14, 14, 15, 18, 22, 30, 40, 60});
    const ClassDesign design = unconstrainedDesign(3);
    const FitResult fit = fitToCriterion(table, design);
    const StandardErrors errors = standardErrors(trialsTableOfScores(table), design, fit.estimates);
    ASSERT_FALSE(errors.failed);
    for (int j = 1; j <= 3; ++j) {
        ParameterGradient prevalence;
        prevalence.entry[prevalenceIndex(j)] = 1;
        EXPECT_NEAR(std::sqrt(deltaVariance(prevalence, errors)), errors.prevalence[j], 1e-12) << j;
        ParameterGradient probability;
        probability.entry[probabilityIndex(j)] = 1;
        EXPECT_NEAR(std::sqrt(deltaVariance(probability, errors)), errors.probability[j], 1e-12)
            << j;
    }
    // The covariance of two parameters is parameterCovariance's entry.
    const ParameterCovariance all = parameterCovariance(errors, 3);
    for (int a = 1; a <= 6; ++a) {
        for (int b = 1; b <= 6; ++b) {
            ParameterGradient u;
            ParameterGradient v;
            u.entry[a <= 3 ? prevalenceIndex(a) : probabilityIndex(a - 3)] = 1;
            v.entry[b <= 3 ? prevalenceIndex(b) : probabilityIndex(b - 3)] = 1;
            EXPECT_NEAR(deltaCovariance(u, v, errors), all.entry[a][b], 1e-15) << a << " " << b;
        }
    }
    const EstimateIntervals intervals = logitEstimateIntervals(design, fit.estimates, errors);
    for (int j = 1; j <= 3; ++j) {
        EXPECT_TRUE(intervals.prevalence[j].available);
        EXPECT_LT(intervals.probability[j].lower, fit.estimates.positiveProbability[j]);
    }
}

// A fixed value and an estimate held on its bound get no logit interval.
TEST(ProportionIntervals, FixedAndBoundaryEstimatesHaveNoLogitInterval) {
    const ScoreTable table = tableOf(4, {30, 20, 15, 20, 15});
    const ClassDesign design = fixedDesign({-1, -1}, {0.1, -1});
    const FitResult fit = fitToCriterion(table, design);
    StandardErrors errors = standardErrors(trialsTableOfScores(table), design, fit.estimates);
    errors.prevalenceOnBoundary[1] = true;
    const EstimateIntervals intervals = logitEstimateIntervals(design, fit.estimates, errors);
    EXPECT_FALSE(intervals.probability[1].available);
    EXPECT_FALSE(intervals.prevalence[1].available);
    EXPECT_TRUE(intervals.prevalence[2].available);
    EXPECT_TRUE(intervals.probability[2].available);
    const EstimateIntervals one =
        logitEstimateIntervals(unconstrainedDesign(1), estimatesOf({1}, {0.4}), errors);
    EXPECT_FALSE(one.prevalence[1].available);
}

}  // namespace

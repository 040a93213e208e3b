// The worked example: counts 30 20 15 20 15 of scores 0..4, N = 4, C = 2,
// fitted to the stop criterion. The figures are the digits the report
// prints; the pass count depends on every rounding of the arithmetic being
// in the written order.

#include <gtest/gtest.h>

#include <cmath>

#include "estimation/model_fixture.h"
#include "estimation/parameter_errors.h"
#include "statistics/chi_square_tail.h"
#include "statistics/class_membership.h"

namespace {

/// x rounded to the given decimals, as a picture shows it.
double shown(double x, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(x * scale) / scale;
}

class ExampleRun : public testing::Test {
  protected:
    void SetUp() override {
        fit = fitToCriterion(table, design);
        const Outcome<NullModel> outcome = nullModel(table, fit.statistics.lrChiSquare);
        ASSERT_TRUE(outcome.ok());
        null = outcome.value;
        criteria = informationCriteria(fit.statistics.logLikelihood, freeParameterTotal(design),
                                       table.totalCases);
    }
    const ScoreTable table = tableOf(4, {30, 20, 15, 20, 15});
    const ClassDesign design = unconstrainedDesign(2);
    FitResult fit;
    NullModel null;
    InformationCriteria criteria;
};

TEST_F(ExampleRun, StopsAfterFortyTwoPassesAtThePrintedEstimates) {
    EXPECT_EQ(fit.passes, 42);
    EXPECT_EQ(fit.stop, FitStop::CRITERION);
    EXPECT_LT(fit.logLikelihoodChange, 1e-08);
    EXPECT_EQ(shown(fit.estimates.prevalence[1], 4), 0.5201);
    EXPECT_EQ(shown(fit.estimates.prevalence[2], 4), 0.4799);
    EXPECT_EQ(shown(fit.estimates.positiveProbability[1], 4), 0.1309);
    EXPECT_EQ(shown(fit.estimates.positiveProbability[2], 4), 0.7437);
}

TEST_F(ExampleRun, FitStatisticsToThePrintedDigits) {
    const FitStatistics& s = fit.statistics;
    EXPECT_EQ(s.degreesOfFreedom, 1);
    EXPECT_EQ(shown(s.pearsonChiSquare, 3), 0.048);
    EXPECT_EQ(shown(s.lrChiSquare, 3), 0.048);
    EXPECT_EQ(shown(chiSquareTailProbability(s.pearsonChiSquare, 1), 3), 0.827);
    EXPECT_EQ(shown(chiSquareTailProbability(s.lrChiSquare, 1), 3), 0.827);
    EXPECT_EQ(shown(null.nullLrChiSquare, 3), 66.007);
    EXPECT_EQ(shown(null.normedFitIndex, 3), 0.999);
    EXPECT_EQ(shown(s.logLikelihood, 3), -157.434);
    EXPECT_EQ(shown(criteria.aic, 1), 320.9);
    EXPECT_EQ(shown(criteria.sbc, 1), 328.7);
}

TEST_F(ExampleRun, ClassificationRowsToThePrintedDigits) {
    const Classification classification = classify(4, 2, fit.probabilities);
    const double rows[5][2] = {
        {0.9931, 0.0069}, {0.8815, 0.1185}, {0.2785, 0.7215}, {0.0196, 0.9804}, {0.0010, 0.9990}};
    for (int k = 0; k <= 4; ++k) {
        EXPECT_EQ(shown(classification.probability[k][1], 4), rows[k][0]) << "score " << k;
        EXPECT_EQ(shown(classification.probability[k][2], 4), rows[k][1]) << "score " << k;
        EXPECT_EQ(mostLikelyClass(classification, 2, k), k <= 1 ? 1 : 2);
    }
}

// At the maximum the second derivatives are negative definite: every
// variance is positive, and class 1 (dependent) shares class 2's.
TEST_F(ExampleRun, StandardErrorsExistAtTheMaximum) {
    const StandardErrors errors = standardErrors(table, design, fit.estimates);
    ASSERT_FALSE(errors.failed);
    EXPECT_GT(errors.prevalence[2], 0);
    EXPECT_EQ(errors.prevalence[1], errors.prevalence[2]);
    EXPECT_GT(errors.probability[1], 0);
    EXPECT_GT(errors.probability[2], 0);
}

}  // namespace

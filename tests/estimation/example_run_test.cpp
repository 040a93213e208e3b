// The worked example: counts 30 20 15 20 15 of scores 0..4, N = 4, C = 2,
// run to the stop criterion in the driver's pass order. The figures are the
// digits the report prints; the pass count depends on every rounding of the
// arithmetic being in the written order.

#include <gtest/gtest.h>

#include <cmath>

#include "estimation/model_fixture.h"
#include "estimation/standard_errors.h"
#include "statistics/chi_square_tail.h"
#include "statistics/classification.h"

namespace {

/// x rounded to the given decimals, as a picture shows it.
double shown(double x, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(x * scale) / scale;
}

class ExampleRun : public testing::Test {
  protected:
    void SetUp() override {
        setUpDesign(4, 2, {30, 20, 15, 20, 15});
        passes = runUntilConverged();
        computeNullModel();
        computeInformationCriteria();
    }
    int passes = 0;  ///< EM passes until the change fell below 1e-08
};

TEST_F(ExampleRun, StopsAfterFortyTwoPassesAtThePrintedEstimates) {
    EXPECT_EQ(passes, 42);
    EXPECT_TRUE(runState.stoppedByCriterion);
    EXPECT_LT(runState.logLikelihoodChange, 1e-08);
    EXPECT_EQ(shown(classParameters.prevalence[1], 4), 0.5201);
    EXPECT_EQ(shown(classParameters.prevalence[2], 4), 0.4799);
    EXPECT_EQ(shown(classParameters.positiveProbability[1], 4), 0.1309);
    EXPECT_EQ(shown(classParameters.positiveProbability[2], 4), 0.7437);
}

TEST_F(ExampleRun, FitStatisticsToThePrintedDigits) {
    EXPECT_EQ(fitSummary.degreesOfFreedom, 1);
    EXPECT_EQ(shown(fitSummary.pearsonChiSquare, 3), 0.048);
    EXPECT_EQ(shown(fitSummary.lrChiSquare, 3), 0.048);
    EXPECT_EQ(shown(chiSquareTailProbability(fitSummary.pearsonChiSquare, 1), 3), 0.827);
    EXPECT_EQ(shown(chiSquareTailProbability(fitSummary.lrChiSquare, 1), 3), 0.827);
    EXPECT_EQ(shown(fitSummary.nullLrChiSquare, 3), 66.007);
    EXPECT_EQ(shown(fitSummary.normedFitIndex, 3), 0.999);
    EXPECT_EQ(shown(fitSummary.logLikelihood, 3), -157.434);
    EXPECT_EQ(shown(fitSummary.aic, 1), 320.9);
    EXPECT_EQ(shown(fitSummary.sbc, 1), 328.7);
}

TEST_F(ExampleRun, ClassificationRowsToThePrintedDigits) {
    computeClassificationProbabilities();
    const double rows[5][2] = {
        {0.9931, 0.0069}, {0.8815, 0.1185}, {0.2785, 0.7215}, {0.0196, 0.9804}, {0.0010, 0.9990}};
    for (int k = 0; k <= 4; ++k) {
        EXPECT_EQ(shown(classificationProbability[k][1], 4), rows[k][0]) << "score " << k;
        EXPECT_EQ(shown(classificationProbability[k][2], 4), rows[k][1]) << "score " << k;
        EXPECT_EQ(mostLikelyClass(k), k <= 1 ? 1 : 2);
    }
}

// At the maximum the second derivatives are negative definite: every
// variance is positive, and class 1 (dependent) shares class 2's.
TEST_F(ExampleRun, StandardErrorsExistAtTheMaximum) {
    computeStandardErrors();
    ASSERT_FALSE(classParameters.stdErrorFailed);
    EXPECT_GT(classParameters.prevalenceStdError[2], 0);
    EXPECT_EQ(classParameters.prevalenceStdError[1], classParameters.prevalenceStdError[2]);
    EXPECT_GT(classParameters.probabilityStdError[1], 0);
    EXPECT_GT(classParameters.probabilityStdError[2], 0);
}

}  // namespace

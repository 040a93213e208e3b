#include "statistics/fit_statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "console/run_time_error.h"
#include "estimation/model_fixture.h"

namespace {

/// Expected proportions set directly, standing in for an E-step.
void setExpected(std::initializer_list<double> proportions) {
    int k = 0;
    for (double e : proportions) {
        estimationTables.expectedProportion[k++] = e;
    }
}

// The statistics in their count form, as an independent reference: Pearson
// sum (n - M e)^2 / (M e), LR 2 sum n ln(n / (M e)) over n > 0, kernel log
// likelihood sum n ln e. An unobserved score adds M e to Pearson only.
TEST(FitStatistics, MatchTheCountFormsWithAnUnobservedScore) {
    setUpDesign(3, 2, {40, 0, 25, 35});
    setExpected({0.35, 0.05, 0.3, 0.3});
    accumulateFitStatistics();
    const double m = 100;
    const double n[4] = {40, 0, 25, 35}, e[4] = {0.35, 0.05, 0.3, 0.3};
    double pearson = 0, lr = 0, logLikelihood = 0;
    for (int k = 0; k < 4; ++k) {
        pearson += (n[k] - m * e[k]) * (n[k] - m * e[k]) / (m * e[k]);
        if (n[k] > 0) {
            lr += 2 * n[k] * std::log(n[k] / (m * e[k]));
            logLikelihood += n[k] * std::log(e[k]);
        }
    }
    // Proportions versus counts: a few ulps of values near 10..300.
    EXPECT_NEAR(fitSummary.pearsonChiSquare, pearson, 1e-12);
    EXPECT_NEAR(fitSummary.lrChiSquare, lr, 1e-12);
    EXPECT_NEAR(fitSummary.logLikelihood, logLikelihood, 1e-12);
}

TEST(FitStatistics, ExactFitGivesZeroChiSquares) {
    setUpDesign(3, 1, {10, 30, 40, 20});
    setExpected({0.1, 0.3, 0.4, 0.2});
    accumulateFitStatistics();
    EXPECT_NEAR(fitSummary.pearsonChiSquare, 0.0, 1e-14);
    EXPECT_NEAR(fitSummary.lrChiSquare, 0.0, 1e-13);
}

// A score neither observed nor expected (probabilities at exactly 0 or 1)
// adds 0 to every statistic, instead of 0/0 and 0 ln 0.
TEST(FitStatistics, ScoreNeitherObservedNorExpectedAddsNothing) {
    setUpDesign(3, 1, {60, 0, 0, 40});
    setExpected({0.6, 0.0, 0.0, 0.4});
    accumulateFitStatistics();
    EXPECT_EQ(fitSummary.pearsonChiSquare, 0.0);
    EXPECT_EQ(fitSummary.lrChiSquare, 0.0);
    EXPECT_EQ(fitSummary.logLikelihood, 60 * std::log(0.6) + 40 * std::log(0.4));
}

/// The error stop, taken over: its report unwinds as an exception, so the
/// frames it leaves are destroyed properly.
struct StopReport {
    RunTimeError error;
    ErrorContext context;
};

void throwStop(RunTimeError error, const ErrorContext& context) {
    throw StopReport{error, context};
}

TEST(FitStatistics, ObservedScoreWithNoExpectationStopsTheRun) {
    setUpDesign(3, 1, {60, 0, 5, 35});
    setExpected({0.6, 0.0, 0.0, 0.4});
    setErrorStopHandler(throwStop);
    std::string caughtText = "no stop";
    try {
        accumulateFitStatistics();
    } catch (const StopReport& report) {
        caughtText =
            report.error == RunTimeError::IMPOSSIBLE_SCORE ? report.context.text : "other error";
    }
    setErrorStopHandler(nullptr);
    EXPECT_EQ(caughtText, "score 2");
}

TEST(FitStatistics, DegreesOfFreedomFromTheFreeParameters) {
    struct Case {
        int trials, classes;
        float fixedProbabilities;
        double degreesOfFreedom;
    };
    const Case cases[] = {{5, 1, 0, 4}, {3, 2, 0, 0}, {4, 3, 2, 1}, {3, 3, 0, -2}};
    for (const Case& c : cases) {
        setUpDesign(c.trials, c.classes, {1, 1, 1, 1, 1, 1});
        classParameters.fixedProbabilityCount = c.fixedProbabilities;
        setExpected({0.2, 0.2, 0.2, 0.2, 0.1, 0.1});
        accumulateFitStatistics();
        EXPECT_EQ(fitSummary.degreesOfFreedom, c.degreesOfFreedom)
            << "N = " << c.trials << ", C = " << c.classes;
    }
}

// The change is measured against -99999 on the first refresh; once the loop
// has stopped by the criterion both fields keep their values.
// The null model is one binomial with the pooled p0: its LR chi-square does
// not depend on C, and matches a double-precision reference to the ~1e-7
// relative precision of its single-precision running sum.
TEST(NullModel, SingleBinomialWhateverTheClasses) {
    const double counts[5] = {30, 20, 15, 20, 15};
    double scoreSum = 0;
    for (int k = 0; k <= 4; ++k) {
        scoreSum += counts[k] * k;
    }
    const double p0 = scoreSum / (4 * 100);
    const double coefficient[5] = {1, 4, 6, 4, 1};
    double reference = 0;
    for (int k = 0; k <= 4; ++k) {
        const double expected = coefficient[k] * std::pow(p0, k) * std::pow(1 - p0, 4 - k) * 100;
        reference += 2 * counts[k] * std::log(counts[k] / expected);
    }
    for (int classes = 1; classes <= 3; ++classes) {
        setUpDesign(4, classes, {30, 20, 15, 20, 15});
        fitSummary.lrChiSquare = 1;
        computeNullModel();
        EXPECT_NEAR(fitSummary.pooledProbability, p0, 1e-15);
        EXPECT_NEAR(fitSummary.nullLrChiSquare, reference, 1e-6 * reference) << classes;
        EXPECT_NEAR(fitSummary.normedFitIndex, (reference - 1) / reference, 1e-6);
    }
}

TEST(NullModel, FitIndexNeverBelowZero) {
    setUpDesign(4, 2, {30, 20, 15, 20, 15});
    fitSummary.lrChiSquare = 1000;  // far worse than the null model
    computeNullModel();
    EXPECT_EQ(fitSummary.normedFitIndex, 0.0);
}

// All cases at one score: the null model fits exactly, its LR chi-square is 0
// and the fit index is 0 rather than 0/0.
TEST(NullModel, ExactNullFitGivesFitIndexZero) {
    setUpDesign(4, 2, {25, 0, 0, 0, 0});
    fitSummary.lrChiSquare = 0;
    computeNullModel();
    EXPECT_EQ(fitSummary.nullLrChiSquare, 0.0f);
    EXPECT_EQ(fitSummary.normedFitIndex, 0.0);
}

}  // namespace

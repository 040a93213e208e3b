#include "estimation/em_iteration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csetjmp>
#include <string>

#include "console/run_time_error.h"
#include "estimation/model_fixture.h"
#include "statistics/classification.h"

namespace {

// One class is a single binomial: the M-step's p is the maximum-likelihood
// value, the mean score over N, reached in one pass and kept afterwards.
TEST(EmIteration, OneClassReachesTheClosedFormInOnePass) {
    setUpDesign(5, 1, {3, 9, 20, 31, 25, 12});
    setStartValues();
    runOnePass();
    double scoreSum = 0;
    for (int k = 0; k <= 5; ++k) {
        scoreSum += frequencyTable.count[k] * k;
    }
    const double mean = scoreSum / frequencyTable.totalCases;
    // The M-step sums 6 proportions: a few ulps.
    EXPECT_NEAR(classParameters.prevalence[1], 1.0, 1e-15);
    EXPECT_NEAR(classParameters.positiveProbability[1], mean / 5, 1e-15);
    const double afterFirst = classParameters.positiveProbability[1];
    const double logLikelihood = fitSummary.logLikelihood;
    runOnePass();
    EXPECT_NEAR(classParameters.positiveProbability[1], afterFirst, 1e-15);
    EXPECT_NEAR(runState.logLikelihoodChange, 0.0, 1e-12);
    EXPECT_NEAR(fitSummary.logLikelihood, logLikelihood, 1e-12);
}

// EM never lowers the likelihood. The log likelihood is a sum of N + 1
// terms of size up to about 10^3, so rounding can show a fall of some
// 1e-12; anything larger is a fault.
TEST(EmIteration, LogLikelihoodNeverFalls) {
    struct Case {
        int trials, classes;
        std::initializer_list<double> counts;
    };
    const Case cases[] = {
        {4, 2, {30, 20, 15, 20, 15}},
        {6, 3, {12, 18, 9, 6, 10, 21, 14}},
        {12, 5, {40, 31, 22, 15, 11, 9, 12, 14, 18, 24, 30, 37, 45}},
    };
    for (const Case& c : cases) {
        setUpDesign(c.trials, c.classes, c.counts);
        setStartValues();
        double previous = -INFINITY;
        for (int pass = 1; pass <= 300; ++pass) {
            runOnePass();
            ASSERT_GE(fitSummary.logLikelihood, previous - 1e-9)
                << "N = " << c.trials << ", C = " << c.classes << ", pass " << pass;
            previous = fitSummary.logLikelihood;
        }
    }
}

// After the weighting step each score's shares sum over the classes to its
// observed proportion; an unobserved (but possible) score gets nothing.
TEST(EmIteration, WeightingDistributesEachObservedProportion) {
    setUpDesign(5, 3, {10, 0, 7, 12, 0, 9});
    setStartValues();
    computeJointProbabilities();
    weightByObservedProportions();
    for (int k = 0; k <= 5; ++k) {
        double sum = 0;
        for (int j = 1; j <= 3; ++j) {
            sum += estimationTables.joint[k][j];
        }
        EXPECT_NEAR(sum, frequencyTable.observedProportion[k], 1e-16) << "k = " << k;
    }
    EXPECT_EQ(estimationTables.joint[1][2], 0.0);
    EXPECT_EQ(estimationTables.joint[4][3], 0.0);
}

// p fixed at 0 and 1: 0^0 = 1 puts class 1 wholly on score 0 and class 3 on
// score N; the fixed values survive every M-step.
TEST(EmIteration, ProbabilitiesFixedAtZeroAndOneStayOnTheExtremeScores) {
    setUpDesign(3, 3, {20, 10, 10, 20});
    fixParameters({-1, -1, -1}, {0.0, -1, 1.0}, 0);
    setStartValues();
    computeJointProbabilities();
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(estimationTables.joint[k][1], 0.0) << k;
    }
    EXPECT_EQ(estimationTables.joint[0][1], classParameters.prevalence[1]);
    for (int k = 0; k <= 2; ++k) {
        EXPECT_EQ(estimationTables.joint[k][3], 0.0) << k;
    }
    EXPECT_EQ(estimationTables.joint[3][3], classParameters.prevalence[3]);
    for (int pass = 0; pass < 5; ++pass) {
        runOnePass();
        EXPECT_EQ(classParameters.positiveProbability[1], 0.0);
        EXPECT_EQ(classParameters.positiveProbability[3], 1.0);
    }
}

// Fixed prevalences beside two or more free ones: after every M-step the
// free prevalences share what the fixed ones leave, so the model sums to 1,
// its LR chi-square is not negative and the fit index not above 1. The
// passes are those of the driver's stop test.
TEST(EmIteration, FreePrevalencesShareWhatTheFixedOnesLeave) {
    struct Case {
        const char* name;
        int trials;
        int classes;
        std::initializer_list<double> counts;
        std::initializer_list<double> prevalences;
        std::initializer_list<double> probabilities;
        float fixedPrevalences;
        int passes;
    };
    const Case cases[] = {
        {"five classes, two probabilities free",
         8,
         5,
         {2, 5, 7, 9, 5, 7, 7, 7, 1},
         {-1, -1, -1, 0.39, -1},
         {0.704, 0.685, 0.556, 0.109, -1},
         1,
         702},
        {"class 1 fixed at one half", 3, 3, {40, 20, 20, 40}, {0.5, -1, -1}, {-1, -1, -1}, 1, 1845},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setUpDesign(c.trials, c.classes, c.counts);
        fixParameters(c.prevalences, c.probabilities, c.fixedPrevalences);
        const int passes = runUntilConverged(3000, [&c] {
            double sum = 0;
            for (int j = 1; j <= c.classes; ++j) {
                sum += classParameters.prevalence[j];
            }
            ASSERT_NEAR(sum, 1.0, 1e-15) << "pass " << runState.iteration;
            ASSERT_GE(fitSummary.lrChiSquare, -1e-9) << "pass " << runState.iteration;
        });
        EXPECT_EQ(passes, c.passes);
        int j = 1;
        for (double fixed : c.prevalences) {
            if (fixed >= 0) {
                EXPECT_EQ(classParameters.prevalence[j], fixed);
            }
            ++j;
        }
        computeNullModel();
        EXPECT_LE(fitSummary.normedFitIndex, 1.0);
    }
}

// A class fixed at prevalence 0 receives no weight; its probability has no
// estimate and keeps its start value rather than becoming 0/0.
TEST(EmIteration, ClassWithoutWeightKeepsItsProbability) {
    setUpDesign(4, 2, {30, 20, 15, 20, 15});
    fixParameters({0.0, 1.0}, {-1, -1}, 1);
    setStartValues();
    for (int pass = 0; pass < 3; ++pass) {
        runOnePass();
        EXPECT_EQ(classParameters.positiveProbability[1], 0.20000000298023224);
        EXPECT_FALSE(std::isnan(fitSummary.logLikelihood));
    }
}

// Every case at score 0 (or N) drives every probability to exactly 0 (or 1);
// the other scores then have expected and observed proportion 0 and must add
// nothing anywhere, for every number of classes.
TEST(EmIteration, DataAtOneExtremeScoreStayFinite) {
    for (int extreme : {0, 6}) {
        for (int classes = 1; classes <= 5; ++classes) {
            if (extreme == 0) {
                setUpDesign(6, classes, {50, 0, 0, 0, 0, 0, 0});
            } else {
                setUpDesign(6, classes, {0, 0, 0, 0, 0, 0, 50});
            }
            const int passes = runUntilConverged(1000);
            EXPECT_LT(passes, 1000) << "extreme " << extreme << ", C = " << classes;
            for (int j = 1; j <= classes; ++j) {
                EXPECT_EQ(classParameters.positiveProbability[j], extreme == 0 ? 0.0 : 1.0);
                EXPECT_TRUE(std::isfinite(classParameters.prevalence[j]));
            }
            EXPECT_TRUE(std::isfinite(fitSummary.pearsonChiSquare));
            EXPECT_NEAR(fitSummary.logLikelihood, 0.0, 1e-9);  // ln(1) times 50, to rounding
            EXPECT_NEAR(fitSummary.lrChiSquare, 0.0, 1e-9);
            computeClassificationProbabilities();
            for (int k = 0; k <= 6; ++k) {
                for (int j = 1; j <= classes; ++j) {
                    EXPECT_TRUE(std::isfinite(classificationProbability[k][j]));
                    if (k != extreme) {
                        EXPECT_EQ(classificationProbability[k][j], 0.0);
                    }
                }
            }
        }
    }
}

std::jmp_buf errorStopJump;
RunTimeError caughtError;
std::string caughtText;

void catchErrorStop(RunTimeError error, const ErrorContext& context) {
    caughtError = error;
    caughtText = context.text;
    std::longjmp(errorStopJump, 1);
}

// Probabilities fixed at 0 and 1 leave scores 1..N-1 impossible; an observed
// score 2 cannot be weighted, and the run stops naming it.
TEST(EmIteration, ObservedImpossibleScoreStopsTheRun) {
    setUpDesign(4, 2, {30, 0, 5, 0, 15});
    fixParameters({-1, -1}, {0.0, 1.0}, 0);
    setStartValues();
    computeJointProbabilities();
    setErrorStopHandler(catchErrorStop);
    caughtText.clear();
    if (setjmp(errorStopJump) == 0) {
        weightByObservedProportions();
        ADD_FAILURE() << "the weighting step went on";
    }
    setErrorStopHandler(nullptr);
    EXPECT_EQ(caughtError, RunTimeError::IMPOSSIBLE_SCORE);
    EXPECT_EQ(caughtText, "score 2");
}

}  // namespace

#include "estimation/em_pass.h"

#include <gtest/gtest.h>

#include <cmath>

#include "estimation/model_fixture.h"
#include "statistics/class_membership.h"

namespace {

// One class is a single binomial: the M-step's p is the maximum-likelihood
// value, the mean score over N, reached in one pass and kept afterwards.
TEST(EmPass, OneClassReachesTheClosedFormInOnePass) {
    const ScoreTable table = tableOf(5, {3, 9, 20, 31, 25, 12});
    const ClassDesign design = unconstrainedDesign(1);
    const EmPassResult first = passFrom(table, design, startValues(design));
    double scoreSum = 0;
    for (int k = 0; k <= 5; ++k) {
        scoreSum += table.count[k] * k;
    }
    const double mean = scoreSum / table.totalCases;
    // The M-step sums 6 proportions: a few ulps.
    EXPECT_NEAR(first.estimates.prevalence[1], 1.0, 1e-15);
    EXPECT_NEAR(first.estimates.positiveProbability[1], mean / 5, 1e-15);
    const Outcome<EmPassResult> second =
        emPass(table, design, first.estimates, first.probabilities);
    ASSERT_TRUE(second.ok());
    EXPECT_NEAR(second.value.estimates.positiveProbability[1],
                first.estimates.positiveProbability[1], 1e-15);
}

// EM never lowers the likelihood. The log likelihood is a sum of N + 1
// terms of size up to about 10^3, so rounding can show a fall of some
// 1e-12; anything larger is a fault.
TEST(EmPass, LogLikelihoodNeverFalls) {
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
        double previous = -INFINITY;
        fitToCriterion(tableOf(c.trials, c.counts), unconstrainedDesign(c.classes), 300,
                       [&](const PassProgress& progress) {
                           ASSERT_GE(progress.statistics->logLikelihood, previous - 1e-9)
                               << "N = " << c.trials << ", C = " << c.classes << ", pass "
                               << progress.pass;
                           previous = progress.statistics->logLikelihood;
                       });
    }
}

// After the weighting step each score's shares sum over the classes to its
// observed proportion; an unobserved (but possible) score gets nothing.
TEST(EmPass, WeightingDistributesEachObservedProportion) {
    const ScoreTable table = tableOf(5, {10, 0, 7, 12, 0, 9});
    const ClassDesign design = unconstrainedDesign(3);
    const Outcome<ModelProbabilities> weighted =
        weightByObservedProportions(table, 3, modelProbabilities(table, 3, startValues(design)));
    ASSERT_TRUE(weighted.ok());
    for (int k = 0; k <= 5; ++k) {
        double sum = 0;
        for (int j = 1; j <= 3; ++j) {
            sum += weighted.value.joint[k][j];
        }
        EXPECT_NEAR(sum, table.observedProportion[k], 1e-16) << "k = " << k;
    }
    EXPECT_EQ(weighted.value.joint[1][2], 0.0);
    EXPECT_EQ(weighted.value.joint[4][3], 0.0);
}

// p fixed at 0 and 1: 0^0 = 1 puts class 1 wholly on score 0 and class 3 on
// score N; the fixed values survive every M-step (FIDELITY 8).
TEST(EmPass, ProbabilitiesFixedAtZeroAndOneStayOnTheExtremeScores) {
    const ScoreTable table = tableOf(3, {20, 10, 10, 20});
    const ClassDesign design = fixedDesign({-1, -1, -1}, {0.0, -1, 1.0});
    Estimates estimates = startValues(design);
    const ModelProbabilities start = modelProbabilities(table, 3, estimates);
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(start.joint[k][1], 0.0) << k;
    }
    EXPECT_EQ(start.joint[0][1], estimates.prevalence[1]);
    for (int k = 0; k <= 2; ++k) {
        EXPECT_EQ(start.joint[k][3], 0.0) << k;
    }
    EXPECT_EQ(start.joint[3][3], estimates.prevalence[3]);
    for (int pass = 0; pass < 5; ++pass) {
        estimates = passFrom(table, design, estimates).estimates;
        EXPECT_EQ(estimates.positiveProbability[1], 0.0);
        EXPECT_EQ(estimates.positiveProbability[3], 1.0);
    }
}

// Fixed prevalences beside two or more free ones: after every M-step the
// free prevalences share what the fixed ones leave, so the model sums to 1,
// its LR chi-square is not negative and the fit index not above 1. The
// passes are those of the driver's stop test.
TEST(EmPass, FreePrevalencesShareWhatTheFixedOnesLeave) {
    struct Case {
        const char* name;
        int trials;
        std::initializer_list<double> counts;
        std::initializer_list<double> prevalences;
        std::initializer_list<double> probabilities;
        float passes;
    };
    const Case cases[] = {
        {"five classes, two probabilities free",
         8,
         {2, 5, 7, 9, 5, 7, 7, 7, 1},
         {-1, -1, -1, 0.39, -1},
         {0.704, 0.685, 0.556, 0.109, -1},
         702},
        {"class 1 fixed at one half", 3, {40, 20, 20, 40}, {0.5, -1, -1}, {-1, -1, -1}, 1845},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScoreTable table = tableOf(c.trials, c.counts);
        const ClassDesign design = fixedDesign(c.prevalences, c.probabilities);
        const FitResult fit = fitToCriterion(table, design, 3000, [&](const PassProgress& p) {
            double sum = 0;
            for (int j = 1; j <= classCount(design); ++j) {
                sum += p.estimates->prevalence[j];
            }
            ASSERT_NEAR(sum, 1.0, 1e-15) << "pass " << p.pass;
            ASSERT_GE(p.statistics->lrChiSquare, -1e-9) << "pass " << p.pass;
        });
        EXPECT_EQ(fit.passes, c.passes);
        int j = 1;
        for (double fixed : c.prevalences) {
            if (fixed >= 0) {
                EXPECT_EQ(fit.estimates.prevalence[j], fixed);
            }
            ++j;
        }
        const Outcome<NullModel> null = nullModel(table, fit.statistics.lrChiSquare);
        ASSERT_TRUE(null.ok());
        EXPECT_LE(null.value.normedFitIndex, 1.0);
    }
}

// A class fixed at prevalence 0 receives no weight; its probability has no
// estimate and keeps its start value rather than becoming 0/0.
TEST(EmPass, ClassWithoutWeightKeepsItsProbability) {
    const ScoreTable table = tableOf(4, {30, 20, 15, 20, 15});
    const ClassDesign design = fixedDesign({0.0, 1.0}, {-1, -1});
    fitToCriterion(table, design, 3, [](const PassProgress& p) {
        EXPECT_EQ(p.estimates->positiveProbability[1], 0.20000000298023224);
        EXPECT_FALSE(std::isnan(p.statistics->logLikelihood));
    });
}

// Every case at score 0 (or N) drives every probability to exactly 0 (or 1);
// the other scores then have expected and observed proportion 0 and must add
// nothing anywhere, for every number of classes.
TEST(EmPass, DataAtOneExtremeScoreStayFinite) {
    for (int extreme : {0, 6}) {
        for (int classes = 1; classes <= 5; ++classes) {
            SCOPED_TRACE(classes);
            const ScoreTable table = extreme == 0 ? tableOf(6, {50, 0, 0, 0, 0, 0, 0})
                                                  : tableOf(6, {0, 0, 0, 0, 0, 0, 50});
            const FitResult fit = fitToCriterion(table, unconstrainedDesign(classes), 1000);
            EXPECT_LT(fit.passes, 1000) << "extreme " << extreme;
            for (int j = 1; j <= classes; ++j) {
                EXPECT_EQ(fit.estimates.positiveProbability[j], extreme == 0 ? 0.0 : 1.0);
                EXPECT_TRUE(std::isfinite(fit.estimates.prevalence[j]));
            }
            EXPECT_TRUE(std::isfinite(fit.statistics.pearsonChiSquare));
            EXPECT_NEAR(fit.statistics.logLikelihood, 0.0, 1e-9);  // ln(1) times 50, to rounding
            EXPECT_NEAR(fit.statistics.lrChiSquare, 0.0, 1e-9);
            const Classification classification = classify(6, classes, fit.probabilities);
            for (int k = 0; k <= 6; ++k) {
                for (int j = 1; j <= classes; ++j) {
                    EXPECT_TRUE(std::isfinite(classification.probability[k][j]));
                    if (k != extreme) {
                        EXPECT_EQ(classification.probability[k][j], 0.0);
                    }
                }
            }
        }
    }
}

// Probabilities fixed at 0 and 1 leave scores 1..N-1 impossible; an observed
// score 2 cannot be weighted, and the pass fails naming it.
TEST(EmPass, ObservedImpossibleScoreFailsTheWeighting) {
    const ScoreTable table = tableOf(4, {30, 0, 5, 0, 15});
    const ClassDesign design = fixedDesign({-1, -1}, {0.0, 1.0});
    const Estimates start = startValues(design);
    const Outcome<EmPassResult> pass =
        emPass(table, design, start, modelProbabilities(table, 2, start));
    EXPECT_EQ(pass.failure.kind, FailureKind::IMPOSSIBLE_SCORE);
    EXPECT_EQ(pass.failure.step, FailureStep::WEIGHTING);
    EXPECT_EQ(pass.failure.where, 2);
}

}  // namespace

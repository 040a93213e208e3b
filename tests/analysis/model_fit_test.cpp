// The fit loop as a library of values: fits side by side in threads, the
// caller's control of a fit, the stop criterion, and failures as values.

#include "analysis/model_fit.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "estimation/model_fixture.h"
#include "estimation/model_setup.h"
#include "estimation/parameter_errors.h"
#include "statistics/goodness_of_fit.h"

namespace {

bool sameBits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

/// A fit and what follows it, for comparing runs.
struct Analysis {
    Outcome<FitResult> fit;
    Outcome<NullModel> null;
    StandardErrors errors;
};

Analysis analyse(const ScoreTable& table, const ClassDesign& design) {
    Analysis a;
    a.fit = fitModel(table, design, startValues(design));
    a.null = nullModel(table, a.fit.value.statistics.lrChiSquare);
    a.errors = standardErrors(trialsTableOfScores(table), design, a.fit.value.estimates);
    return a;
}

/// True when two analyses agree to the last bit in everything they report.
bool sameAnalysis(const Analysis& a, const Analysis& b, int classes) {
    const FitResult& x = a.fit.value;
    const FitResult& y = b.fit.value;
    bool same = a.fit.ok() == b.fit.ok() && x.passes == y.passes &&
                sameBits(x.logLikelihoodChange, y.logLikelihoodChange) &&
                sameBits(x.statistics.pearsonChiSquare, y.statistics.pearsonChiSquare) &&
                sameBits(x.statistics.lrChiSquare, y.statistics.lrChiSquare) &&
                sameBits(x.statistics.logLikelihood, y.statistics.logLikelihood) &&
                sameBits(a.null.value.normedFitIndex, b.null.value.normedFitIndex) &&
                a.errors.failed == b.errors.failed;
    for (int j = 1; j <= classes; ++j) {
        same = same && sameBits(x.estimates.prevalence[j], y.estimates.prevalence[j]) &&
               sameBits(x.estimates.positiveProbability[j], y.estimates.positiveProbability[j]) &&
               sameBits(a.errors.prevalence[j], b.errors.prevalence[j]) &&
               sameBits(a.errors.probability[j], b.errors.probability[j]);
    }
    return same;
}

const std::vector<double> EXAMPLE_COUNTS = {30, 20, 15, 20, 15};

// The criterion, or for a log likelihood in the tens of millions the
// resolution of log L (4 DBL_EPSILON |log L|), which one step of rounding
// there exceeds: below 1e5 the criterion alone decides. FIDELITY 13
TEST(StopCriterion, BelowTheCriterionOrWithinTheResolutionOfLogL) {
    const double large = -969674800.056;  // N = 4, C = 1, 5.9e8 cases
    const double resolution = 4 * DBL_EPSILON * -large;
    struct Case {
        double change;         ///< change of the log likelihood in the pass
        double logLikelihood;  ///< log L of the pass
        bool stops;            ///< the loop ends
    };
    const Case cases[] = {
        {99999, 0, false},
        {1e-08, 0, false},
        {std::nextafter(1e-08, 0.0), 0, true},
        {0, 0, true},
        {1e-08, -99999.9, false},
        {2.38e-07, large, true},
        {resolution, large, true},
        {std::nextafter(resolution, 1.0), large, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        EXPECT_EQ(meetsStopCriterion(c.change, c.logLikelihood, STOP_CRITERION), c.stops);
    }
}

// Two different designs fitted at once in two threads, several times over so
// that the fits overlap, give the bits of fitting them one after the other.
TEST(ModelFit, TwoDesignsInTwoThreadsAsOneAfterTheOther) {
    const ScoreTable longTable = makeScoreTable(3, std::vector<double>{40, 20, 20, 40});
    const ClassDesign longDesign =
        constrainedDesign(3, std::vector<double>{0.5, -1, -1}, std::vector<double>{-1, -1, -1})
            .value;
    const ScoreTable wideTable =
        makeScoreTable(12, std::vector<double>{40, 31, 22, 15, 11, 9, 12, 14, 18, 24, 30, 37, 45});
    const ClassDesign wideDesign = unconstrainedDesign(5);

    const Analysis longAlone = analyse(longTable, longDesign);
    const Analysis wideAlone = analyse(wideTable, wideDesign);
    ASSERT_TRUE(longAlone.fit.ok());
    ASSERT_TRUE(wideAlone.fit.ok());

    constexpr int ROUNDS = 3;
    std::vector<Analysis> longRuns(ROUNDS), wideRuns(ROUNDS * 20);
    std::thread first([&] {
        for (Analysis& a : longRuns) {
            a = analyse(longTable, longDesign);
        }
    });
    std::thread second([&] {
        for (Analysis& a : wideRuns) {
            a = analyse(wideTable, wideDesign);
        }
    });
    first.join();
    second.join();
    for (const Analysis& a : longRuns) {
        EXPECT_TRUE(sameAnalysis(a, longAlone, 3));
    }
    for (const Analysis& a : wideRuns) {
        EXPECT_TRUE(sameAnalysis(a, wideAlone, 5));
    }
}

// Every pass reaches the callback in order; EM never lowers the likelihood
// (beyond rounding of some 1e-12 in sums of size 1e2..1e3).
TEST(ModelFit, CallbackSeesEveryPassAndTheLikelihoodNeverFalls) {
    const ScoreTable table = makeScoreTable(4, EXAMPLE_COUNTS);
    const ClassDesign design = unconstrainedDesign(2);
    std::vector<double> logLikelihoods;
    float expectedPass = 1;
    const Outcome<FitResult> fit =
        fitModel(table, design, startValues(design), {}, [&](const PassProgress& p) {
            EXPECT_EQ(p.pass, expectedPass);
            expectedPass += 1;
            logLikelihoods.push_back(p.statistics->logLikelihood);
            return PassDecision{};
        });
    ASSERT_TRUE(fit.ok());
    EXPECT_EQ(fit.value.stop, FitStop::CRITERION);
    ASSERT_EQ(logLikelihoods.size(), static_cast<size_t>(fit.value.passes));
    for (size_t i = 1; i < logLikelihoods.size(); ++i) {
        EXPECT_GE(logLikelihoods[i], logLikelihoods[i - 1] - 1e-12) << i;
    }
}

// A stop asked by the caller, like the pass limit, ends the loop without the
// criterion; the final statistics are then taken at the same estimates, so
// the change ends at exactly 0.
TEST(ModelFit, StopByTheCallerOrTheLimitEndsWithChangeZero) {
    const ScoreTable table = makeScoreTable(4, EXAMPLE_COUNTS);
    const ClassDesign design = unconstrainedDesign(2);
    const Outcome<FitResult> byCaller =
        fitModel(table, design, startValues(design), {}, [](const PassProgress& p) {
            return PassDecision{p.pass >= 3, false, {}};
        });
    FitOptions limited;
    limited.maxPasses = 3;
    const Outcome<FitResult> byLimit = fitModel(table, design, startValues(design), limited);
    for (const Outcome<FitResult>* fit : {&byCaller, &byLimit}) {
        ASSERT_TRUE(fit->ok());
        EXPECT_EQ(fit->value.passes, 3);
        EXPECT_EQ(fit->value.logLikelihoodChange, 0);
    }
    EXPECT_EQ(byCaller.value.stop, FitStop::CALLER);
    EXPECT_EQ(byLimit.value.stop, FitStop::PASS_LIMIT);
}

// The criterion is tested before the pass limit: with a limit of exactly
// the passes the fit needs it ends converged, as without a limit; one pass
// fewer stops it at the limit.
TEST(ModelFit, CriterionMetOnTheLastAllowedPassHasConverged) {
    const ScoreTable table = makeScoreTable(4, EXAMPLE_COUNTS);
    const ClassDesign design = unconstrainedDesign(2);
    const Outcome<FitResult> free = fitModel(table, design, startValues(design));
    ASSERT_TRUE(free.ok());
    ASSERT_EQ(free.value.passes, 42);
    FitOptions limited;
    limited.maxPasses = 42;
    const Outcome<FitResult> atLimit = fitModel(table, design, startValues(design), limited);
    ASSERT_TRUE(atLimit.ok());
    EXPECT_EQ(atLimit.value.stop, FitStop::CRITERION);
    EXPECT_EQ(atLimit.value.passes, 42);
    EXPECT_TRUE(sameBits(atLimit.value.logLikelihoodChange, free.value.logLikelihoodChange));
    EXPECT_TRUE(
        sameBits(atLimit.value.statistics.logLikelihood, free.value.statistics.logLikelihood));
    limited.maxPasses = 41;
    const Outcome<FitResult> belowLimit = fitModel(table, design, startValues(design), limited);
    ASSERT_TRUE(belowLimit.ok());
    EXPECT_EQ(belowLimit.value.stop, FitStop::PASS_LIMIT);
    EXPECT_EQ(belowLimit.value.passes, 41);
}

// Adopted estimates are where the next pass starts: after adopting X at pass
// 2, the fit goes on as a fit started from X, two passes later.
TEST(ModelFit, AdoptedEstimatesStartTheNextPass) {
    const ScoreTable table = makeScoreTable(4, EXAMPLE_COUNTS);
    const ClassDesign design = unconstrainedDesign(2);
    const Estimates x = estimatesOf({0.3, 0.7}, {0.05, 0.6});
    const Outcome<FitResult> fromX = fitModel(table, design, x);
    const Outcome<FitResult> adopting =
        fitModel(table, design, startValues(design), {}, [&](const PassProgress& p) {
            return PassDecision{false, p.pass == 2, x};
        });
    ASSERT_TRUE(fromX.ok());
    ASSERT_TRUE(adopting.ok());
    EXPECT_EQ(adopting.value.passes, fromX.value.passes + 2);
    for (int j = 1; j <= 2; ++j) {
        EXPECT_TRUE(
            sameBits(adopting.value.estimates.prevalence[j], fromX.value.estimates.prevalence[j]));
        EXPECT_TRUE(sameBits(adopting.value.estimates.positiveProbability[j],
                             fromX.value.estimates.positiveProbability[j]));
    }
}

// One class is a single binomial: the first pass's M-step gives the mean
// score over N, which the second pass keeps, so the fit stops there.
TEST(ModelFit, OneClassStopsAtTheSecondPass) {
    const std::vector<double> counts = {3, 9, 20, 31, 25, 12};
    const ScoreTable table = makeScoreTable(5, counts);
    const ClassDesign design = unconstrainedDesign(1);
    double firstPass = 0;
    const Outcome<FitResult> fit =
        fitModel(table, design, startValues(design), {}, [&](const PassProgress& p) {
            if (p.pass == 1) {
                firstPass = p.estimates->positiveProbability[1];
            }
            return PassDecision{};
        });
    ASSERT_TRUE(fit.ok());
    EXPECT_EQ(fit.value.passes, 2);
    EXPECT_EQ(fit.value.stop, FitStop::CRITERION);
    EXPECT_EQ(fit.value.estimates.positiveProbability[1], firstPass);
}

// Failures of a fit come back as values naming the step, the score or the
// statistic, with the passes reached.
TEST(ModelFit, FitFailuresAreValues) {
    // Both probabilities fixed at 0: every score above 0 has probability 0.
    const ClassDesign zeros =
        constrainedDesign(2, std::vector<double>{-1, -1}, std::vector<double>{0, 0}).value;
    const ScoreTable someAboveZero = makeScoreTable(4, std::vector<double>{5, 0, 3, 0, 0});
    const Outcome<FitResult> impossible = fitModel(someAboveZero, zeros, startValues(zeros));
    EXPECT_EQ(impossible.failure.kind, FailureKind::IMPOSSIBLE_SCORE);
    EXPECT_EQ(impossible.failure.step, FailureStep::WEIGHTING);
    EXPECT_EQ(impossible.failure.where, 2);
    EXPECT_EQ(impossible.value.passes, 1);

    // Counts near the top of the double range: the Pearson chi-square of
    // the first pass is infinite.
    const ScoreTable huge = makeScoreTable(3, std::vector<double>{8e307, 0, 0, 8e307});
    const ClassDesign one = unconstrainedDesign(1);
    const Outcome<FitResult> overflow = fitModel(huge, one, startValues(one));
    EXPECT_EQ(overflow.failure.kind, FailureKind::OVERFLOW);
    EXPECT_EQ(overflow.failure.step, FailureStep::STATISTICS);
    EXPECT_STREQ(overflow.failure.quantity, "Pearson chi-square");
}

}  // namespace

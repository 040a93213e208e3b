// The estimation core as a library of values: fits side by side in threads,
// the caller's control of a fit, failures as values, and facts of the
// numerics that hold whatever the implementation.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "estimation/likelihood_derivatives.h"
#include "estimation/model_fit.h"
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
    a.errors = standardErrors(table, design, a.fit.value.estimates);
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

// Two different designs fitted at once in two threads, several times over so
// that the fits overlap, give the bits of fitting them one after the other.
TEST(CoreValues, TwoDesignsInTwoThreadsAsOneAfterTheOther) {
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
TEST(CoreValues, CallbackSeesEveryPassAndTheLikelihoodNeverFalls) {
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
TEST(CoreValues, StopByTheCallerOrTheLimitEndsWithChangeZero) {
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

// Adopted estimates are where the next pass starts: after adopting X at pass
// 2, the fit goes on as a fit started from X, two passes later.
TEST(CoreValues, AdoptedEstimatesStartTheNextPass) {
    const ScoreTable table = makeScoreTable(4, EXAMPLE_COUNTS);
    const ClassDesign design = unconstrainedDesign(2);
    Estimates x;
    x.prevalence[1] = 0.3;
    x.prevalence[2] = 0.7;
    x.positiveProbability[1] = 0.05;
    x.positiveProbability[2] = 0.6;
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

// One class is a single binomial: the first M-step gives the mean score over
// N (to a few ulps of the six-term sums), and the fit stops at the second pass.
TEST(CoreValues, OneClassReachesTheClosedFormInOnePass) {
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
    double scoreSum = 0;
    for (int k = 0; k <= 5; ++k) {
        scoreSum += counts[static_cast<size_t>(k)] * k;
    }
    EXPECT_NEAR(firstPass, scoreSum / table.totalCases / 5, 1e-15);
    EXPECT_EQ(fit.value.passes, 2);
    // The standard error is the binomial one, sqrt(p (1 - p) / (N M)), to the
    // 1e-4 relative that differences with h = 5e-6 leave.
    const StandardErrors errors = standardErrors(table, design, fit.value.estimates);
    const double p = fit.value.estimates.positiveProbability[1];
    const double binomial = std::sqrt(p * (1 - p) / (5 * table.totalCases));
    ASSERT_FALSE(errors.failed);
    EXPECT_NEAR(errors.probability[1], binomial, 1e-4 * binomial);
}

TEST(CoreValues, BinomialCoefficientsAreTheRowOfTheTriangle) {
    const double row12[] = {1, 12, 66, 220, 495, 792, 924, 792, 495, 220, 66, 12, 1};
    const BinomialRow twelve = binomialCoefficients(12);
    for (int k = 0; k <= 12; ++k) {
        EXPECT_EQ(twelve.coefficient[k], row12[k]) << k;
    }
    const BinomialRow three = binomialCoefficients(3);
    EXPECT_EQ(three.coefficient[3], 1);
    EXPECT_EQ(three.coefficient[4], 0);
}

// Failures of a fit come back as values naming the step, the score or the
// statistic, with the passes reached.
TEST(CoreValues, FitFailuresAreValues) {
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

TEST(CoreValues, ConstraintValuesAreCheckedAndDerived) {
    const Outcome<ClassDesign> aboveOne =
        constrainedDesign(3, std::vector<double>{-1, -1, -1}, std::vector<double>{0.1, 1.5, -1});
    EXPECT_EQ(aboveOne.failure.kind, FailureKind::CONSTRAINT_ABOVE_ONE);
    EXPECT_EQ(aboveOne.failure.where, 5);
    EXPECT_EQ(aboveOne.failure.value, 1.5);
    const Outcome<ClassDesign> sumAbove =
        constrainedDesign(3, std::vector<double>{0.6, 0.5, -1}, std::vector<double>{-1, -1, -1});
    EXPECT_EQ(sumAbove.failure.kind, FailureKind::FIXED_PREVALENCES_ABOVE_ONE);
    EXPECT_EQ(sumAbove.failure.value, 0.6 + 0.5);
    // 0.1 + 0.2 + 0.7 is 1 in decimals, a few ulps above in binary: accepted,
    // and all three count as C - 1 fixed.
    const Outcome<ClassDesign> exact =
        constrainedDesign(3, std::vector<double>{0.1, 0.2, 0.7}, std::vector<double>{-1, -1, -1});
    ASSERT_TRUE(exact.ok());
    EXPECT_EQ(exact.value.fixedPrevalenceCount, 2);
    EXPECT_EQ(exact.value.freeParameterCount, 3);
    // All three given and summing to 0.3 leave 70 % of the cases to no class.
    const Outcome<ClassDesign> sumBelow =
        constrainedDesign(3, std::vector<double>{0.1, 0.1, 0.1}, std::vector<double>{-1, -1, -1});
    EXPECT_EQ(sumBelow.failure.kind, FailureKind::FIXED_PREVALENCES_BELOW_ONE);
    EXPECT_EQ(sumBelow.failure.value, 0.1 + 0.1 + 0.1);
    // One class given at 0.5: the one prevalence is all of them.
    EXPECT_EQ(constrainedDesign(1, std::vector<double>{0.5}, std::vector<double>{-1}).failure.kind,
              FailureKind::FIXED_PREVALENCES_BELOW_ONE);
    // Single-precision values meant to sum to 1 miss it by a few 1e-8 either
    // way: accepted.
    for (const std::vector<double>& meantAsOne :
         {std::vector<double>{double(0.3f), double(0.3f), double(0.4f)},
          std::vector<double>{double(0.7f), double(0.1f), double(0.1f), double(0.1f)},
          std::vector<double>{double(0.2f), double(0.2f), double(0.2f), double(0.2f),
                              double(0.2f)}}) {
        const std::vector<double> free(meantAsOne.size(), -1);
        EXPECT_TRUE(constrainedDesign(static_cast<int>(meantAsOne.size()), meantAsOne, free).ok())
            << meantAsOne.size() << " classes";
    }
    // Two of three fixed: the third is derived and marked.
    const Outcome<ClassDesign> derived =
        constrainedDesign(3, std::vector<double>{0.25, -1, 0.5}, std::vector<double>{-1, 0.9, -1});
    ASSERT_TRUE(derived.ok());
    EXPECT_TRUE(derived.value.prevalenceFixed[2]);
    EXPECT_EQ(derived.value.prevalenceConstraint[2], 0.25);
    EXPECT_EQ(derived.value.freeParameterCount, 2);
    EXPECT_EQ(freeParameterLayout(derived.value).dependentClass, 0);
}

// Gauss-Jordan against a hand inverse, and a zero pivot as a singular value.
TEST(CoreValues, MatrixInverseAndSingularMatrix) {
    FreeMatrix m;
    m.entry[1][1] = 4;
    m.entry[1][2] = 2;
    m.entry[2][1] = 2;
    m.entry[2][2] = 3;
    const MatrixInverse inverse = invertMatrix(m, 2);
    ASSERT_FALSE(inverse.singular);
    EXPECT_NEAR(inverse.inverse.entry[1][1], 3.0 / 8, 1e-15);
    EXPECT_NEAR(inverse.inverse.entry[1][2], -2.0 / 8, 1e-15);
    EXPECT_NEAR(inverse.inverse.entry[2][2], 4.0 / 8, 1e-15);
    m.entry[1][1] = 0;
    const MatrixInverse singular = invertMatrix(m, 2);
    EXPECT_TRUE(singular.singular);
    EXPECT_TRUE(std::isnan(singular.inverse.entry[2][1]));
}

}  // namespace

#include "cli/repeated_fits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "estimation/model_setup.h"

namespace {

/// 329 cases on 12 trials where the usual start values of four classes climb
/// to a local maximum (log L -653.5228) and random starts reach a higher one
/// (-652.8736).
const std::vector<double> RUGGED_COUNTS = {89, 76, 56, 33, 22, 11, 3, 0, 2, 3, 7, 13, 14};

TEST(RepeatedFits, RandomStartsLeaveALocalMaximum) {
    const ScoreTable table = makeScoreTable(12, RUGGED_COUNTS);
    RepeatedFitSettings settings;
    settings.randomStarts = 10;
    settings.threads = 2;
    settings.orderClasses = true;
    const std::vector<BestFit> fits = fitFromManyStarts(
        table, {unconstrainedDesign(3), unconstrainedDesign(4)}, settings, nullptr);
    ASSERT_EQ(fits.size(), 2u);
    const BestFit& four = fits[1];
    ASSERT_TRUE(four.fit.ok());
    EXPECT_NEAR(four.starts.standardStartLogLikelihood, -653.5228, 5e-5);
    EXPECT_NEAR(four.starts.bestLogLikelihood, -652.8736, 5e-5);
    EXPECT_EQ(four.fit.value.statistics.logLikelihood, four.starts.bestLogLikelihood);
    EXPECT_FALSE(four.starts.standardStartIsBest);
    EXPECT_GE(four.starts.reachedBest, 1);
    EXPECT_LE(four.starts.reachedBest, 10);
    EXPECT_EQ(four.starts.random, 10);
    for (int j = 2; j <= 4; ++j) {
        EXPECT_LE(four.fit.value.estimates.positiveProbability[j - 1],
                  four.fit.value.estimates.positiveProbability[j]);
    }
    // The kept fit is a fixed point of the core's fit: refitting from it
    // moves the log likelihood by less than the stop criterion allows.
    const Outcome<FitResult> again = fitModel(table, four.design, four.fit.value.estimates);
    ASSERT_TRUE(again.ok());
    EXPECT_NEAR(again.value.statistics.logLikelihood, four.starts.bestLogLikelihood, 1e-6);
}

// Ordering moves every per-class value together: the expected proportions
// and the log likelihood stay, the joint table follows its class.
TEST(RepeatedFits, OrderingClassesMovesTheirValuesTogether) {
    const ScoreTable table = makeScoreTable(12, RUGGED_COUNTS);
    Outcome<ClassDesign> design =
        constrainedDesign(3, std::vector<double>{-1, 0.2, -1}, std::vector<double>{0.9, -1, -1});
    ASSERT_TRUE(design.ok());
    Outcome<FitResult> fit = fitModel(table, design.value, startValues(design.value));
    ASSERT_TRUE(fit.ok());
    ClassDesign ordered = design.value;
    FitResult moved = fit.value;
    orderClassesByProbability(ordered, moved);
    EXPECT_EQ(moved.estimates.positiveProbability[3], 0.9);
    EXPECT_TRUE(ordered.probabilityFixed[3]);
    EXPECT_FALSE(ordered.probabilityFixed[1]);
    for (int j = 1; j <= 3; ++j) {
        for (int from = 1; from <= 3; ++from) {
            if (moved.estimates.positiveProbability[j] ==
                fit.value.estimates.positiveProbability[from]) {
                EXPECT_EQ(moved.estimates.prevalence[j], fit.value.estimates.prevalence[from]);
                EXPECT_EQ(ordered.prevalenceFixed[j], design.value.prevalenceFixed[from]);
                EXPECT_EQ(moved.probabilities.joint[5][j], fit.value.probabilities.joint[5][from]);
            }
        }
    }
    const Outcome<FitResult> refit = fitModel(table, ordered, moved.estimates);
    ASSERT_TRUE(refit.ok());
    EXPECT_NEAR(refit.value.statistics.logLikelihood, fit.value.statistics.logLikelihood, 1e-6);
}

/// Counts of n cases in proportion to a mixture of binomials on N trials,
/// rounded: a table the mixture fits almost exactly.
std::vector<double> mixtureCounts(int trials, double cases, std::vector<double> prevalence,
                                  std::vector<double> probability) {
    std::vector<double> counts(trials + 1, 0.0);
    const BinomialRow row = binomialCoefficients(trials);
    for (int k = 0; k <= trials; ++k) {
        double p = 0;
        for (std::size_t j = 0; j < prevalence.size(); ++j) {
            p += prevalence[j] * row.coefficient[k] * std::pow(probability[j], k) *
                 std::pow(1 - probability[j], trials - k);
        }
        counts[k] = std::round(cases * p);
    }
    return counts;
}

// Known answers with B = 39 replicates. Two well-separated classes of 300
// cases: twice the log likelihood gain of the second class is in the
// hundreds, while tables drawn from the one-class fit gain a few units, so
// no replicate reaches it and the BLRT p value is exactly 1 / (B + 1). A
// table of rounded binomial (or two-class) proportions fits its own model
// with an LR chi-square near 0, which a chi-square of df >= 3 undercuts with
// probability below 1e-3 per replicate: the LR p value is above 0.9 except
// in far fewer than one run in a thousand (and the seed is fixed).
TEST(RepeatedFits, BootstrapPValuesOnDesignsWithKnownAnswers) {
    RepeatedFitSettings settings;
    settings.replicates = 39;
    settings.randomStarts = 2;
    settings.threads = 2;
    struct Case {
        std::vector<double> counts;
        double blrtAtMost, blrtAtLeast;  // of 1 against 2 classes
        double lrOneAtLeast;             // LR p of the one-class model
        double lrTwoAtLeast;             // LR p of the two-class model
    };
    const Case cases[] = {
        {mixtureCounts(6, 300, {0.5, 0.5}, {0.15, 0.8}), 1.0 / 40, 1.0 / 40, 0, 0.9},
        {mixtureCounts(6, 300, {1.0}, {0.4}), 1, 0.2, 0.9, 0.9},
    };
    for (const Case& c : cases) {
        const ScoreTable table = makeScoreTable(6, c.counts);
        const std::vector<ClassDesign> designs = {unconstrainedDesign(1), unconstrainedDesign(2)};
        const std::vector<BestFit> fits = fitFromManyStarts(table, designs, settings, nullptr);
        const std::vector<BootstrapSummary> boot =
            bootstrapModels(table, fits, designs, settings, nullptr);
        ASSERT_EQ(boot.size(), 2u);
        EXPECT_EQ(boot[0].replicates, 39);
        EXPECT_EQ(boot[0].cases, std::lround(table.totalCases));
        EXPECT_FALSE(boot[0].casesRounded);
        EXPECT_EQ(boot[0].failedReplicates, 0);
        EXPECT_FALSE(boot[0].blrtP.has_value());
        ASSERT_TRUE(boot[1].blrtP.has_value());
        EXPECT_LE(*boot[1].blrtP, c.blrtAtMost);
        EXPECT_GE(*boot[1].blrtP, c.blrtAtLeast);
        ASSERT_TRUE(boot[0].lrP.has_value());
        EXPECT_GE(*boot[0].lrP, c.lrOneAtLeast);
        ASSERT_TRUE(boot[1].lrP.has_value());
        EXPECT_GE(*boot[1].lrP, c.lrTwoAtLeast);
    }
}

// A fractional total is rounded for the replicate tables, and said to be.
TEST(RepeatedFits, BootstrapRoundsAFractionalTotal) {
    const ScoreTable table = makeScoreTable(3, std::vector<double>{10.5, 20, 20.25, 9});
    const std::vector<ClassDesign> designs = {unconstrainedDesign(1)};
    RepeatedFitSettings settings;
    settings.replicates = 5;
    const std::vector<BestFit> fits = fitFromManyStarts(table, designs, settings, nullptr);
    const std::vector<BootstrapSummary> boot =
        bootstrapModels(table, fits, designs, settings, nullptr);
    EXPECT_EQ(boot[0].cases, 60);
    EXPECT_TRUE(boot[0].casesRounded);
    EXPECT_EQ(boot[0].failedReplicates, 0);
    EXPECT_TRUE(boot[0].lrP.has_value());
}

// The same seed gives bit for bit the same fits and p values on 1 and on 8
// threads.
TEST(RepeatedFits, SameSeedSameResultsOnAnyNumberOfThreads) {
    const ScoreTable table = makeScoreTable(4, std::vector<double>{30, 20, 15, 20, 15});
    const std::vector<ClassDesign> designs = {unconstrainedDesign(1), unconstrainedDesign(2)};
    RepeatedFitSettings settings;
    settings.replicates = 20;
    settings.randomStarts = 3;
    settings.orderClasses = true;
    auto run = [&](int threads) {
        settings.threads = threads;
        const std::vector<BestFit> fits = fitFromManyStarts(table, designs, settings, nullptr);
        const std::vector<BootstrapSummary> boot =
            bootstrapModels(table, fits, designs, settings, nullptr);
        std::vector<double> figures;
        for (std::size_t m = 0; m < fits.size(); ++m) {
            figures.push_back(fits[m].fit.value.statistics.logLikelihood);
            figures.push_back(fits[m].fit.value.estimates.positiveProbability[1]);
            figures.push_back(fits[m].starts.reachedBest);
            figures.push_back(boot[m].lrP.value_or(-1));
            figures.push_back(boot[m].blrtP.value_or(-1));
        }
        return figures;
    };
    const std::vector<double> one = run(1);
    const std::vector<double> eight = run(8);
    ASSERT_EQ(one.size(), eight.size());
    EXPECT_EQ(std::memcmp(one.data(), eight.data(), one.size() * sizeof(double)), 0);
}

}  // namespace

// Fits from many starts: the best of the usual and K random starts, how
// many reached it, and the classes of the kept fit in order.

#include "analysis/many_starts.h"

#include <gtest/gtest.h>

#include <vector>

#include "estimation/model_setup.h"

namespace {

/// 329 cases on 12 trials where the usual start values of four classes climb
/// to a local maximum (log L -653.5228) and random starts reach a higher one
/// (-652.8736).
const std::vector<double> RUGGED_COUNTS = {89, 76, 56, 33, 22, 11, 3, 0, 2, 3, 7, 13, 14};

TEST(ManyStarts, RandomStartsLeaveALocalMaximum) {
    const ScoreTable table = makeScoreTable(12, RUGGED_COUNTS);
    AnalysisOptions options;
    options.randomStarts = 10;
    options.threads = 2;
    options.orderClasses = true;
    const Outcome<std::vector<FitRecord>> fits = fitFromManyStarts(
        trialsTableOfScores(table), {unconstrainedDesign(3), unconstrainedDesign(4)}, options);
    ASSERT_TRUE(fits.ok());
    ASSERT_EQ(fits.value.size(), 2u);
    const FitRecord& four = fits.value[1];
    ASSERT_EQ(four.status, ModelStatus::CONVERGED);
    ASSERT_TRUE(four.starts.has_value());
    const StartsSummary& starts = *four.starts;
    EXPECT_NEAR(starts.standardStartLogLikelihood, -653.5228, 5e-5);
    EXPECT_NEAR(starts.bestLogLikelihood, -652.8736, 5e-5);
    EXPECT_EQ(four.fit.statistics.logLikelihood, starts.bestLogLikelihood);
    EXPECT_FALSE(starts.standardStartIsBest);
    EXPECT_GE(starts.reachedBest, 1);
    EXPECT_LE(starts.reachedBest, 10);
    EXPECT_EQ(starts.random, 10);
    for (int j = 2; j <= 4; ++j) {
        EXPECT_LE(four.fit.estimates.positiveProbability[j - 1],
                  four.fit.estimates.positiveProbability[j]);
    }
    // The kept fit is a fixed point of the core's fit: refitting from it
    // moves the log likelihood by less than the stop criterion allows.
    const Outcome<FitResult> again = fitModel(table, four.design, four.fit.estimates);
    ASSERT_TRUE(again.ok());
    EXPECT_NEAR(again.value.statistics.logLikelihood, starts.bestLogLikelihood, 1e-6);
}

/// A fit that succeeded with log likelihood `logL`, ended as `stop` says.
Outcome<FitResult> fitWith(double logL, FitStop stop = FitStop::CRITERION) {
    Outcome<FitResult> fit;
    fit.value.statistics.logLikelihood = logL;
    fit.value.stop = stop;
    return fit;
}

// The best of a model's starts, as the starts of K = 7 come: the highest log
// likelihood that the criterion ended (a tie to the lower index), the usual
// start kept when it lies within SAME_MAXIMUM of it, and the starts within
// SAME_MAXIMUM of the kept one counted; whatever the order of the fits and
// however they are parted between threads.
TEST(ManyStarts, BestOfTheStartsInAnyOrderAndAnyParting) {
    Outcome<FitResult> failed = fitWith(-1);
    failed.failure.kind = FailureKind::IMPOSSIBLE_SCORE;
    struct Case {
        const char* name;
        std::vector<Outcome<FitResult>> fits;  ///< by start index; 0 the usual start
        double keptLogL;
        int reachedBest;
        bool usualIsBest;
    };
    const Case cases[] = {
        {"a random start higher, one at the pass limit higher still",
         {fitWith(-20), fitWith(-10), fitWith(-5, FitStop::PASS_LIMIT), fitWith(-10 - 5e-7),
          fitWith(-10 - 2e-6), failed, fitWith(-30), fitWith(-10)},
         -10,
         3,
         false},
        {"the usual start within SAME_MAXIMUM of the best",
         {fitWith(-10 - 5e-7), fitWith(-10), fitWith(-10 - 1.2e-6), fitWith(-11), failed,
          fitWith(-10 - 2e-6), fitWith(-12), fitWith(-13)},
         -10 - 5e-7,
         3,
         true},
        {"no start converged: the usual start's fit",
         {fitWith(-9, FitStop::PASS_LIMIT), failed, failed, fitWith(-8, FitStop::PASS_LIMIT),
          failed, failed, failed, failed},
         -9,
         0,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In order in one part, backwards in one part, and in three parts.
        std::vector<std::vector<std::size_t>> partings = {{0, 1, 2, 3, 4, 5, 6, 7},
                                                          {7, 6, 5, 4, 3, 2, 1, 0}};
        for (const std::vector<std::size_t>& order : partings) {
            BestOfFits kept;
            for (std::size_t i : order) {
                keepFit(kept, i, c.fits[i]);
            }
            const StartsSummary starts = startsSummary(kept, 7);
            EXPECT_EQ(keptFit(kept).value.statistics.logLikelihood, c.keptLogL);
            EXPECT_EQ(starts.bestLogLikelihood, c.keptLogL);
            EXPECT_EQ(starts.reachedBest, c.reachedBest);
            EXPECT_EQ(starts.standardStartIsBest, c.usualIsBest);
            EXPECT_EQ(starts.standardStartLogLikelihood, c.fits[0].value.statistics.logLikelihood);
        }
        BestOfFits parts[3];
        for (std::size_t i = 0; i < c.fits.size(); ++i) {
            keepFit(parts[(i * 5) % 3], i, c.fits[i]);
        }
        BestOfFits merged;
        for (const BestOfFits& part : {parts[2], parts[0], parts[1]}) {
            mergeKeptFits(merged, part);
        }
        const StartsSummary starts = startsSummary(merged, 7);
        EXPECT_EQ(starts.bestLogLikelihood, c.keptLogL);
        EXPECT_EQ(starts.reachedBest, c.reachedBest);
        EXPECT_EQ(starts.standardStartIsBest, c.usualIsBest);
    }
}

// Of equal maxima the lower start is kept, whichever comes first.
TEST(ManyStarts, EqualMaximaKeepTheLowerStart) {
    Outcome<FitResult> lower = fitWith(-10);
    lower.value.estimates.prevalence[1] = 0.25;
    Outcome<FitResult> higher = fitWith(-10);
    higher.value.estimates.prevalence[1] = 0.75;
    BestOfFits inOrder, reversed;
    keepFit(inOrder, 0, fitWith(-20));
    keepFit(inOrder, 3, lower);
    keepFit(inOrder, 5, higher);
    keepFit(reversed, 5, higher);
    keepFit(reversed, 3, lower);
    keepFit(reversed, 0, fitWith(-20));
    EXPECT_EQ(keptFit(inOrder).value.estimates.prevalence[1], 0.25);
    EXPECT_EQ(keptFit(reversed).value.estimates.prevalence[1], 0.25);
    EXPECT_EQ(startsSummary(reversed, 5).reachedBest, 2);
}

// Ordering moves every per-class value together: the expected proportions
// and the log likelihood stay, the joint table follows its class.
TEST(ManyStarts, OrderingClassesMovesTheirValuesTogether) {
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

}  // namespace

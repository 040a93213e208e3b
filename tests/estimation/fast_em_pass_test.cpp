// The fast pass is the interactive pass computed another way: from the same
// estimates it must give the same next estimates and the log likelihood of
// the fit statistics, to the rounding of the powers (repeated products of up
// to 12 factors against pow: a few units in the last place, far inside the
// 1e-12 relative asked of every figure).

#include "estimation/fast_em_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "estimation/model_fixture.h"
#include "statistics/goodness_of_fit.h"
#include "support/design_table.h"
#include "support/example_counts.h"

namespace {

/// Relative agreement of two figures; zeros must agree exactly.
::testing::AssertionResult closeRelative(double fast, double reference, double tolerance) {
    const double scale = std::max(std::fabs(fast), std::fabs(reference));
    if (fast == reference || std::fabs(fast - reference) <= tolerance * scale) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << fast << " against " << reference << " (relative "
                                         << std::fabs(fast - reference) / scale << ")";
}

constexpr double PER_PASS = 1e-12;

/// Compares the fast pass in `Lanes` lanes with emPass and the fit
/// statistics from the same estimates, pass by pass along the interactive
/// loop's path from the start values (the early passes move far, the late
/// ones sit near the maximum or on a bound).
template <int Lanes>
void expectTheInteractivePassAlongItsPath(const DesignCase& c) {
    SCOPED_TRACE(c.name);
    const int classes = classCount(c.design);
    const FastModel model = fastModelOf(c.table, c.design);
    Estimates estimates = startValues(c.design);
    ModelProbabilities probabilities = modelProbabilities(c.table, classes, estimates);
    for (int pass = 1; pass <= 400; ++pass) {
        const Outcome<FitStatistics> statistics = fitStatistics(c.table, c.design, probabilities);
        ASSERT_TRUE(statistics.ok());
        const Outcome<FastPassOf<Lanes>> fast =
            fastEmPass(model, classLanesOf<Lanes>(estimates, classes));
        const Outcome<EmPassResult> slow = emPass(c.table, c.design, estimates, probabilities);
        ASSERT_TRUE(fast.ok() && slow.ok()) << "pass " << pass;
        ASSERT_TRUE(
            closeRelative(fast.value.logLikelihood, statistics.value.logLikelihood, PER_PASS))
            << "pass " << pass;
        const Estimates next = estimatesOf(fast.value.next, classes);
        for (int j = 1; j <= classes; ++j) {
            ASSERT_TRUE(
                closeRelative(next.prevalence[j], slow.value.estimates.prevalence[j], PER_PASS))
                << "pass " << pass << ", class " << j;
            ASSERT_TRUE(closeRelative(next.positiveProbability[j],
                                      slow.value.estimates.positiveProbability[j], PER_PASS))
                << "pass " << pass << ", class " << j;
        }
        for (int l = classes; l < Lanes; ++l) {
            ASSERT_EQ(fast.value.next.prevalence[l], 0.0) << "padding lane " << l;
            ASSERT_EQ(fast.value.next.probability[l], 0.0) << "padding lane " << l;
        }
        estimates = slow.value.estimates;
        probabilities = slow.value.probabilities;
    }
}

TEST(FastEmPass, EqualsTheInteractivePassAlongItsPath) {
    ASSERT_EQ(exampleCounts("twelve_items.dat").size(), 13u);
    for (const DesignCase& c : designTable()) {
        expectTheInteractivePassAlongItsPath<CLASS_LANES>(c);
    }
}

// Up to ten classes in the wide lanes; the designs of the interactive
// program give the same bits there as in the narrow lanes (a padding lane
// adds exact zeros, and every lane is summed on its own).
TEST(FastEmPass, WideLanesEqualTheInteractivePassForUpToTenClasses) {
    for (const DesignCase& c : manyClassDesigns()) {
        expectTheInteractivePassAlongItsPath<WIDE_CLASS_LANES>(c);
    }
    for (const DesignCase& c : designTable()) {
        SCOPED_TRACE(c.name);
        const int classes = classCount(c.design);
        const FastModel model = fastModelOf(c.table, c.design);
        const Estimates start = startValues(c.design);
        const Outcome<FastPass> narrow = fastEmPass(model, laneEstimatesOf(start, classes));
        const Outcome<WideFastPass> wide =
            fastEmPass(model, classLanesOf<WIDE_CLASS_LANES>(start, classes));
        ASSERT_TRUE(narrow.ok() && wide.ok());
        EXPECT_EQ(wide.value.logLikelihood, narrow.value.logLikelihood);
        const Estimates a = estimatesOf(narrow.value.next, classes);
        const Estimates b = estimatesOf(wide.value.next, classes);
        for (int j = 1; j <= classes; ++j) {
            EXPECT_EQ(a.prevalence[j], b.prevalence[j]) << j;
            EXPECT_EQ(a.positiveProbability[j], b.positiveProbability[j]) << j;
        }
    }
}

// The lanes hold classes 1..C from lane 0 and zeros beyond; the way back
// gives the same estimates.
TEST(FastEmPass, LanesHoldTheClassesInOrder) {
    Estimates estimates;
    for (int j = 1; j <= 3; ++j) {
        estimates.prevalence[j] = 0.1 * j;
        estimates.positiveProbability[j] = 0.2 * j;
    }
    const LaneEstimates lanes = laneEstimatesOf(estimates, 3);
    EXPECT_EQ(lanes.prevalence[0], estimates.prevalence[1]);
    EXPECT_EQ(lanes.probability[2], estimates.positiveProbability[3]);
    EXPECT_EQ(lanes.prevalence[3], 0.0);
    const Estimates back = estimatesOf(lanes, 3);
    for (int j = 1; j <= 3; ++j) {
        EXPECT_EQ(back.prevalence[j], estimates.prevalence[j]);
        EXPECT_EQ(back.positiveProbability[j], estimates.positiveProbability[j]);
    }
}

// Probabilities fixed at 0 and 1 leave scores 1..N-1 impossible; an
// observed score 2 fails the pass as it fails the interactive one, and the
// value holds the estimates given.
TEST(FastEmPass, ObservedImpossibleScoreFailsAsTheInteractivePassDoes) {
    const ScoreTable table = tableOf(4, {30, 0, 5, 0, 15});
    const ClassDesign design = fixedDesign({-1, -1}, {0.0, 1.0});
    const LaneEstimates start = laneEstimatesOf(startValues(design), 2);
    const Outcome<FastPass> pass = fastEmPass(fastModelOf(table, design), start);
    EXPECT_EQ(pass.failure.kind, FailureKind::IMPOSSIBLE_SCORE);
    EXPECT_EQ(pass.failure.step, FailureStep::WEIGHTING);
    EXPECT_EQ(pass.failure.where, 2);
    EXPECT_EQ(pass.value.next.prevalence[0], start.prevalence[0]);
}

}  // namespace

// The polish takes a fit to its maximum: from where EM or SQUAREM stopped,
// on the table of designs, it ends with the largest followable gradient
// component within its tolerance, never below the log likelihood it started
// from, with every fixed value kept; a maximum on a bound is reached on the
// bound itself, and a saddle is climbed off.

#include "analysis/polish_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/accelerated_fit.h"
#include "estimation/analytic_derivatives.h"
#include "statistics/random_draws.h"
#include "support/design_table.h"

namespace {

/// The log likelihood of some estimates as the polish sums it.
double logLikelihoodOf(const DesignCase& c, const Estimates& e) {
    const Outcome<ModelDerivatives> d = modelDerivatives(c.table, classCount(c.design), e, false);
    EXPECT_TRUE(d.ok());
    return d.value.logLikelihood;
}

/// Polishes `start` and checks what every polish must hold: not below the
/// start, the gradient reported is the one at the estimates returned, and
/// the fixed values are the design's.
PolishedFit polished(const DesignCase& c, const Estimates& start) {
    const Outcome<PolishedFit> fit = polishFit(c.table, c.design, start);
    EXPECT_TRUE(fit.ok());
    const PolishedFit& p = fit.value;
    EXPECT_GE(p.logLikelihood, logLikelihoodOf(c, start));
    EXPECT_EQ(p.logLikelihood, logLikelihoodOf(c, p.estimates));
    const Outcome<ModelDerivatives> d =
        modelDerivatives(c.table, classCount(c.design), p.estimates, false);
    const double gain = PolishOptions{}.boundTolerance * c.table.totalCases;
    EXPECT_EQ(p.largestGradient, largestFreeGradient(c.design, p.estimates, d.value, gain));
    double sum = 0;
    for (int j = 1; j <= classCount(c.design); ++j) {
        sum += p.estimates.prevalence[j];
        if (c.design.prevalenceFixed[j]) {
            EXPECT_EQ(p.estimates.prevalence[j], c.design.prevalenceConstraint[j]) << j;
        }
        if (c.design.probabilityFixed[j]) {
            EXPECT_EQ(p.estimates.positiveProbability[j], c.design.probabilityConstraint[j]) << j;
        }
        EXPECT_TRUE(p.estimates.prevalence[j] >= 0 && p.estimates.positiveProbability[j] >= 0 &&
                    p.estimates.positiveProbability[j] <= 1)
            << j;
    }
    EXPECT_NEAR(sum, 1.0, 1e-14);
    return p;
}

/// The gradient tolerance of a design's table, in log L.
double gradientLimit(const DesignCase& c) {
    return PolishOptions{}.gradientTolerance * c.table.totalCases;
}

// From the usual start, EM stops up to 2e-3 below the maximum on these
// designs and SQUAREM a little short of it on some; the polish takes
// both to a point whose gradient is within its tolerance.
TEST(PolishFit, TakesTheFitsOfTheUsualStartToTheirMaxima) {
    for (const DesignCase& c : designTable()) {
        SCOPED_TRACE(c.name);
        const Estimates start = startValues(c.design);
        const Outcome<AcceleratedFit> em = plainEmFit(c.table, c.design, start);
        const Outcome<AcceleratedFit> squarem = acceleratedFit(c.table, c.design, start);
        ASSERT_TRUE(em.ok() && squarem.ok());
        for (const Estimates& from : {em.value.estimates, squarem.value.estimates}) {
            const PolishedFit p = polished(c, from);
            EXPECT_EQ(p.end, PolishEnd::CONVERGED);
            EXPECT_LE(p.largestGradient, gradientLimit(c));
        }
    }
}

// From random starts SQUAREM may stop where the likelihood is flat or a
// ridge, and the polish from there either converges or stops where no
// step can raise log L any more; it never ends lower, and never runs out
// of steps on these designs.
TEST(PolishFit, NeverEndsBelowItsStartFromRandomStarts) {
    for (const DesignCase& c : designTable()) {
        for (int s = 1; s <= 4; ++s) {
            SCOPED_TRACE(c.name + ", start " + std::to_string(s));
            RandomEngine engine(taskSeed(15, classCount(c.design), RANDOM_START_STREAM, s));
            const Estimates start = drawRandomStart(engine, c.design);
            const Outcome<AcceleratedFit> squarem = acceleratedFit(c.table, c.design, start);
            ASSERT_TRUE(squarem.ok());
            const PolishedFit p = polished(c, squarem.value.estimates);
            EXPECT_NE(p.end, PolishEnd::STEP_LIMIT);
            if (p.end == PolishEnd::CONVERGED) {
                EXPECT_LE(p.largestGradient, gradientLimit(c));
            }
        }
    }
}

// On twelve_items.dat the maxima of four and five classes have a class of
// probability 0, which EM and SQUAREM only approach; the polish puts it on
// the bound and reaches the maxima (checked by their gradient) from EM's
// fits, which stop 2e-7 and 1.6e-5 short.
TEST(PolishFit, ReachesAMaximumOnABoundOnTheBound) {
    const ScoreTable table = makeScoreTable(12, exampleCounts("twelve_items.dat"));
    for (const KnownMaximum& m : TWELVE_ITEMS_MAXIMA) {
        SCOPED_TRACE(m.classes);
        const DesignCase c{"", table, unconstrainedDesign(m.classes)};
        const Outcome<AcceleratedFit> em = plainEmFit(table, c.design, startValues(c.design));
        ASSERT_TRUE(em.ok());
        EXPECT_GT(em.value.estimates.positiveProbability[1], 0.0);
        const PolishedFit p = polished(c, em.value.estimates);
        EXPECT_EQ(p.end, PolishEnd::CONVERGED);
        EXPECT_NEAR(p.logLikelihood, m.logLikelihood, 1e-9);
        EXPECT_EQ(p.estimates.positiveProbability[1], 0.0);
    }
}

// EM from this random start of four classes stops at the three-class
// maximum with one class split in two (classes 1 and 3 of one probability):
// a saddle of the four-class likelihood. The polish climbs off it to the
// four-class maximum.
TEST(PolishFit, ClimbsOffASaddle) {
    const ScoreTable table = makeScoreTable(12, exampleCounts("twelve_items.dat"));
    const DesignCase c{"", table, unconstrainedDesign(4)};
    RandomEngine engine(taskSeed(7, 4, RANDOM_START_STREAM, 19));
    const Estimates start = drawRandomStart(engine, c.design);
    const Outcome<AcceleratedFit> em = plainEmFit(table, c.design, start);
    ASSERT_TRUE(em.ok());
    EXPECT_NEAR(em.value.logLikelihood, -997.7560422, 1e-6);  // the three-class maximum
    const PolishedFit p = polished(c, em.value.estimates);
    EXPECT_EQ(p.end, PolishEnd::CONVERGED);
    EXPECT_NEAR(p.logLikelihood, TWELVE_ITEMS_MAXIMA[0].logLikelihood, 1e-9);
}

// A start under which an observed score is impossible has no derivatives:
// the polish fails as the pass does and hands the start back.
TEST(PolishFit, FailsAtAnImpossibleStart) {
    const ScoreTable table = tableOf(4, {30, 0, 5, 0, 15});
    const ClassDesign design = fixedDesign({-1, -1}, {0.0, 1.0});
    const Estimates start = startValues(design);
    const Outcome<PolishedFit> p = polishFit(table, design, start);
    EXPECT_EQ(p.failure.kind, FailureKind::IMPOSSIBLE_SCORE);
    EXPECT_EQ(p.failure.where, 2);
    EXPECT_EQ(p.value.estimates.positiveProbability[1], 0.0);
    EXPECT_EQ(p.value.estimates.prevalence[1], start.prevalence[1]);
}

}  // namespace

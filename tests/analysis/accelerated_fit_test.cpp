// The accelerated fit against the interactive loop's EM fit from the same
// starts, on the table of designs: it ends no lower (polished, never), it
// ends where the gradient says a maximum is, and it keeps every fixed
// value. Plain EM on the fast pass makes the interactive loop's pass counts.

#include "analysis/accelerated_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/polish_fit.h"
#include "estimation/analytic_derivatives.h"
#include "estimation/model_fixture.h"
#include "estimation/parameter_errors.h"
#include "statistics/random_draws.h"
#include "support/design_table.h"
#include "support/trials_cells.h"

namespace {

/// Passes at most of the EM fits here: enough for every design of the
/// table from every start (the slowest needs some 210,000).
constexpr int EM_PASS_LIMIT = 500000;

/// Random starts per design besides the usual start.
constexpr int RANDOM_STARTS = 4;

/// Start s of a design: 0 the usual start values, 1.. random ones drawn as
/// --starts draws them.
Estimates startOf(const DesignCase& c, int s) {
    if (s == 0) {
        return startValues(c.design);
    }
    RandomEngine engine(taskSeed(20, classCount(c.design), RANDOM_START_STREAM, s));
    return drawRandomStart(engine, c.design);
}

/// The interactive loop's fit from a start.
FitResult emFit(const DesignCase& c, const Estimates& start) {
    FitOptions options;
    options.maxPasses = EM_PASS_LIMIT;
    const Outcome<FitResult> fit = fitModel(c.table, c.design, start, options);
    EXPECT_TRUE(fit.ok());
    return fit.value;
}

/// Every fixed value as the design gives it, every estimate inside 0..1 (a
/// prevalence the M-step summed to 1 may exceed it by an ulp), and the
/// prevalences summing to 1.
void expectFixedValuesKept(const ClassDesign& design, const Estimates& e) {
    double sum = 0;
    for (int j = 1; j <= classCount(design); ++j) {
        sum += e.prevalence[j];
        if (design.prevalenceFixed[j]) {
            EXPECT_EQ(e.prevalence[j], design.prevalenceConstraint[j]) << j;
        }
        if (design.probabilityFixed[j]) {
            EXPECT_EQ(e.positiveProbability[j], design.probabilityConstraint[j]) << j;
        }
        EXPECT_TRUE(e.prevalence[j] >= 0 && e.prevalence[j] <= 1 + 4e-16) << j;
        EXPECT_TRUE(e.positiveProbability[j] >= 0 && e.positiveProbability[j] <= 1) << j;
    }
    EXPECT_NEAR(sum, 1.0, 1e-14);
}

// The fast pass rounds its powers differently, by a few units in the last
// place; over a whole fit that changes no pass count on these designs, and
// the log likelihood and estimates at the end agree to far below what the
// stop criterion can tell apart (a log likelihood of 0, every case on one
// score, agrees to its rounding).
TEST(PlainEmFit, MakesTheInteractiveLoopsPassCounts) {
    for (const DesignCase& c : designTable()) {
        SCOPED_TRACE(c.name);
        const FitResult slow = emFit(c, startValues(c.design));
        const Outcome<ModelFit> fast =
            plainEmFit(trialsTableOfScores(c.table), c.design, startValues(c.design));
        ASSERT_TRUE(fast.ok());
        EXPECT_EQ(fast.value.convergence.steps, static_cast<long>(slow.passes));
        EXPECT_EQ(fast.value.fit.evaluations, fast.value.convergence.steps + 1);
        EXPECT_EQ(fast.value.convergence.ending, FitEnding::CRITERION);
        EXPECT_NEAR(fast.value.fit.statistics.logLikelihood, slow.statistics.logLikelihood,
                    1e-12 * std::fabs(slow.statistics.logLikelihood) + 1e-13);
        for (int j = 1; j <= classCount(c.design); ++j) {
            EXPECT_NEAR(fast.value.fit.estimates.prevalence[j], slow.estimates.prevalence[j], 1e-9);
            EXPECT_NEAR(fast.value.fit.estimates.positiveProbability[j],
                        slow.estimates.positiveProbability[j], 1e-9);
        }
    }
}

/// The fits of one design from one start.
struct StartFits {
    ModelFit em;        ///< EM's, on the fast pass (the interactive loop's passes)
    ModelFit squarem;   ///< SQUAREM's
    ModelFit polished;  ///< SQUAREM's, polished
};

StartFits fitsFrom(const DesignCase& c, const Estimates& start) {
    StartFits f;
    PlainEmOptions options;
    options.maxPasses = EM_PASS_LIMIT;
    const Outcome<ModelFit> em = plainEmFit(trialsTableOfScores(c.table), c.design, start, options);
    EXPECT_TRUE(em.ok());
    f.em = em.value;
    const Outcome<ModelFit> squarem = acceleratedFit(trialsTableOfScores(c.table), c.design, start);
    EXPECT_TRUE(squarem.ok());
    f.squarem = squarem.value;
    const Outcome<ModelFit> polished =
        polishFit(trialsTableOfScores(c.table), c.design, f.squarem.fit.estimates);
    EXPECT_TRUE(polished.ok());
    f.polished = polished.value;
    return f;
}

// SQUAREM from the same start as EM: the monotone safeguard keeps every
// cycle from lowering log L, and it ends only where an EM pass gains less
// than a hundredth of EM's own criterion, so it ends no lower than EM (by
// more than the 1e-9 that rounding and a different path to the same
// maximum allow). The exception is a flat ridge on which EM crawls at
// less than 1e-10 per pass short of the maximum: both stop on it, and
// either may stop higher; there the polish of SQUAREM's fit must climb past
// EM's. Polished, SQUAREM's fit is never below EM's. One test per start,
// each over the whole table.
class FromEveryStart : public ::testing::TestWithParam<int> {};

TEST_P(FromEveryStart, SquaremNeverEndsBelowEm) {
    int ridges = 0;
    for (const DesignCase& c : designTable()) {
        SCOPED_TRACE(c.name);
        const StartFits f = fitsFrom(c, startOf(c, GetParam()));
        const double em = f.em.fit.statistics.logLikelihood;
        EXPECT_GE(f.polished.fit.statistics.logLikelihood, em - 1e-9);
        if (f.squarem.fit.statistics.logLikelihood < em - 1e-9) {
            ++ridges;
            EXPECT_GT(f.polished.fit.statistics.logLikelihood, em + 1e-6);
        }
    }
    // Here one at start 3 and one at start 4 (N = 6, C = 4 and 3).
    EXPECT_LE(ridges, 1);
}

INSTANTIATE_TEST_SUITE_P(UsualAndRandom, FromEveryStart, ::testing::Range(0, RANDOM_STARTS + 1));

// SQUAREM ends on its criterion, or stalled where log L no longer moves;
// a converged fit's largest followable gradient component, taken afresh at
// the estimates it returns, is within its tolerance; every fixed value is
// as the design gives it and the prevalences sum to 1.
TEST(AcceleratedFit, EndsAtAMaximumWithTheFixedValuesKept) {
    const AcceleratedFitOptions options;
    for (const DesignCase& c : designTable()) {
        for (int s = 0; s <= RANDOM_STARTS; ++s) {
            SCOPED_TRACE(c.name + ", start " + std::to_string(s));
            const Outcome<ModelFit> fit =
                acceleratedFit(trialsTableOfScores(c.table), c.design, startOf(c, s));
            ASSERT_TRUE(fit.ok());
            const ModelFit& f = fit.value;
            EXPECT_NE(f.convergence.ending, FitEnding::EVALUATION_LIMIT);
            const int classes = classCount(c.design);
            const Outcome<ModelDerivatives> d =
                modelDerivatives(trialsTableOfScores(c.table), classes, f.fit.estimates, false);
            ASSERT_TRUE(d.ok());
            const double gradient = largestFreeGradient(
                c.design, f.fit.estimates, d.value, options.boundTolerance * c.table.totalCases);
            EXPECT_EQ(f.convergence.largestGradient, gradient);
            if (f.convergence.ending == FitEnding::GRADIENT) {
                EXPECT_LE(gradient, options.gradientTolerance * c.table.totalCases);
            }
            // The kernel sums of the pass and of the derivatives place the
            // binomial coefficient differently: a few ulps of each term.
            EXPECT_NEAR(f.fit.statistics.logLikelihood, d.value.logLikelihood,
                        1e-12 * std::fabs(f.fit.statistics.logLikelihood) + 1e-13);
            expectFixedValuesKept(c.design, f.fit.estimates);
        }
    }
}

// Where EM crawls, SQUAREM goes on to the maximum: on twelve_items.dat the
// usual start of four and five classes stops 2e-7 and 1.6e-5 below it
// (maxima checked by their gradient).
TEST(AcceleratedFit, ReachesTheMaximaWhereEmStopsShort) {
    const ScoreTable table = makeScoreTable(12, exampleCounts("twelve_items.dat"));
    for (const KnownMaximum& c : TWELVE_ITEMS_MAXIMA) {
        SCOPED_TRACE(c.classes);
        const ClassDesign design = unconstrainedDesign(c.classes);
        const Outcome<ModelFit> fit =
            acceleratedFit(trialsTableOfScores(table), design, startValues(design));
        ASSERT_TRUE(fit.ok());
        EXPECT_NEAR(fit.value.fit.statistics.logLikelihood, c.logLikelihood, 1e-8);
        const FitResult em = emFit({"", table, design}, startValues(design));
        EXPECT_LT(em.statistics.logLikelihood, c.logLikelihood - 1e-7);
    }
}

// The evaluation limit ends a fit after the cycle that reaches it, with the
// estimates reached; a start under which an observed score is impossible
// fails as the pass does.
TEST(AcceleratedFit, EndsAtTheEvaluationLimitOrFailsAtAnImpossibleStart) {
    const ScoreTable table = makeScoreTable(12, exampleCounts("twelve_items.dat"));
    const ClassDesign design = unconstrainedDesign(5);
    AcceleratedFitOptions options;
    options.maxEvaluations = 30;
    const Outcome<ModelFit> limited =
        acceleratedFit(trialsTableOfScores(table), design, startValues(design), options);
    ASSERT_TRUE(limited.ok());
    EXPECT_EQ(limited.value.convergence.ending, FitEnding::EVALUATION_LIMIT);
    EXPECT_GE(limited.value.fit.evaluations, 30);
    EXPECT_LE(limited.value.fit.evaluations, 30 + 3);
    EXPECT_GT(limited.value.fit.statistics.logLikelihood, -1000);

    const ScoreTable gaps = tableOf(4, {30, 0, 5, 0, 15});
    const ClassDesign extremes = fixedDesign({-1, -1}, {0.0, 1.0});
    const Outcome<ModelFit> failed =
        acceleratedFit(trialsTableOfScores(gaps), extremes, startValues(extremes));
    EXPECT_EQ(failed.failure.kind, FailureKind::IMPOSSIBLE_SCORE);
    EXPECT_EQ(failed.failure.where, 2);
}

/// The SQUAREM, EM and polished fits of cells from one start.
StartFits cellsFitsFrom(const TrialsTable& table, const ClassDesign& design,
                        const Estimates& start) {
    StartFits f;
    PlainEmOptions options;
    options.maxPasses = EM_PASS_LIMIT;
    const Outcome<ModelFit> em = plainEmFit(table, design, start, options);
    EXPECT_TRUE(em.ok());
    f.em = em.value;
    const Outcome<ModelFit> squarem = acceleratedFit(table, design, start);
    EXPECT_TRUE(squarem.ok());
    f.squarem = squarem.value;
    const Outcome<ModelFit> polished = polishFit(table, design, f.squarem.fit.estimates);
    EXPECT_TRUE(polished.ok());
    f.polished = polished.value;
    return f;
}

/// The random start s of a design (0: the usual start values).
Estimates cellsStartOf(const ClassDesign& design, int s) {
    if (s == 0) {
        return startValues(design);
    }
    RandomEngine engine(taskSeed(21, classCount(design), RANDOM_START_STREAM, s));
    return drawRandomStart(engine, design);
}

// Over cells of several numbers of trials, as over the score tables: from
// the same start SQUAREM ends no lower than EM (by more than 1e-9), except
// on a ridge EM crawls along, where the polish of SQUAREM's fit climbs past
// EM's; a converged fit's gradient, taken afresh, is within its tolerance,
// and the fixed values are kept.
TEST(AcceleratedFit, NeverEndsBelowEmOverSeveralNumbersOfTrials) {
    const AcceleratedFitOptions options;
    for (const CellsCase& c : varyingTrialsCases()) {
        const TrialsTable table = trialsTableOf(c.cells).value;
        for (int s = 0; s <= RANDOM_STARTS; ++s) {
            SCOPED_TRACE(c.name + ", start " + std::to_string(s));
            const StartFits f = cellsFitsFrom(table, c.design, cellsStartOf(c.design, s));
            const double em = f.em.fit.statistics.logLikelihood;
            EXPECT_GE(f.polished.fit.statistics.logLikelihood, em - 1e-9);
            if (f.squarem.fit.statistics.logLikelihood < em - 1e-9) {
                EXPECT_GT(f.polished.fit.statistics.logLikelihood, em + 1e-6);
            }
            EXPECT_NE(f.squarem.convergence.ending, FitEnding::EVALUATION_LIMIT);
            const Outcome<ModelDerivatives> d =
                modelDerivatives(table, classCount(c.design), f.squarem.fit.estimates, false);
            ASSERT_TRUE(d.ok());
            const double gradient = largestFreeGradient(c.design, f.squarem.fit.estimates, d.value,
                                                        options.boundTolerance * table.totalCases);
            EXPECT_EQ(f.squarem.convergence.largestGradient, gradient);
            if (f.squarem.convergence.ending == FitEnding::GRADIENT) {
                EXPECT_LE(gradient, options.gradientTolerance * table.totalCases);
            }
            EXPECT_EQ(
                f.squarem.fit.statistics.logLikelihood,
                trialsLogLikelihood(table, classCount(c.design), f.squarem.fit.estimates).value);
            expectFixedValuesKept(c.design, f.squarem.fit.estimates);
            expectFixedValuesKept(c.design, f.polished.fit.estimates);
        }
    }
}

// Six to ten classes of a score table take the wide lanes: SQUAREM ends no
// lower than EM there either, and keeps the fixed values.
TEST(AcceleratedFit, NeverEndsBelowEmForUpToTenClasses) {
    for (const DesignCase& c : manyClassDesigns()) {
        for (int s = 0; s <= 2; ++s) {
            SCOPED_TRACE(c.name + ", start " + std::to_string(s));
            const StartFits f = fitsFrom(c, cellsStartOf(c.design, s));
            EXPECT_GE(f.polished.fit.statistics.logLikelihood,
                      f.em.fit.statistics.logLikelihood - 1e-9);
            if (f.squarem.fit.statistics.logLikelihood < f.em.fit.statistics.logLikelihood - 1e-9) {
                EXPECT_GT(f.polished.fit.statistics.logLikelihood,
                          f.em.fit.statistics.logLikelihood + 1e-6);
            }
            expectFixedValuesKept(c.design, f.squarem.fit.estimates);
        }
    }
}

// Cells that all have the same n are the score table: plain EM takes the
// interactive loop's passes within one or two (the logarithms round the
// E-step differently from the powers), and SQUAREM and the polish end at
// the same maximum.
TEST(AcceleratedFit, CellsOfOneNumberOfTrialsGiveTheScoreTablesFit) {
    int points = 0;
    for (const DesignCase& c : designTable()) {
        SCOPED_TRACE(c.name);
        const TrialsTable table = trialsTableOf(cellsOfTable(c.table)).value;
        const Estimates start = startValues(c.design);
        const Outcome<ModelFit> fixedEm = plainEmFit(trialsTableOfScores(c.table), c.design, start);
        const Outcome<ModelFit> cellsEm = plainEmFit(table, c.design, start);
        ASSERT_TRUE(fixedEm.ok() && cellsEm.ok());
        EXPECT_NEAR(static_cast<double>(cellsEm.value.convergence.steps),
                    static_cast<double>(fixedEm.value.convergence.steps), 2);
        EXPECT_NEAR(cellsEm.value.fit.statistics.logLikelihood,
                    fixedEm.value.fit.statistics.logLikelihood,
                    1e-9 * std::fabs(fixedEm.value.fit.statistics.logLikelihood) + 1e-12);
        const StartFits fixed = fitsFrom(c, start);
        const StartFits cells = cellsFitsFrom(table, c.design, start);
        EXPECT_NEAR(cells.polished.fit.statistics.logLikelihood,
                    fixed.polished.fit.statistics.logLikelihood,
                    1e-11 * std::fabs(fixed.polished.fit.statistics.logLikelihood) + 1e-12);
        // Where the maximum is a point (identified, its curvature negative
        // definite and well conditioned) the estimates are that point; on a
        // ridge or a flat maximum any point of it is.
        const StandardErrors errors =
            standardErrors(trialsTableOfScores(c.table), c.design, fixed.polished.fit.estimates);
        if (freeParameterTotal(c.design) > trialCount(c.table) || errors.failed ||
            standardErrorsUnreliable(errors)) {
            continue;
        }
        ++points;
        for (int j = 1; j <= classCount(c.design); ++j) {
            EXPECT_NEAR(cells.polished.fit.estimates.prevalence[j],
                        fixed.polished.fit.estimates.prevalence[j], 1e-5)
                << j;
            EXPECT_NEAR(cells.polished.fit.estimates.positiveProbability[j],
                        fixed.polished.fit.estimates.positiveProbability[j], 1e-5)
                << j;
        }
    }
    // Here 45 of the 65 designs.
    EXPECT_GE(points, 30) << points;
}

}  // namespace

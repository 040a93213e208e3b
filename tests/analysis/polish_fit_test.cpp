// The polish takes a fit to its maximum: from where EM or SQUAREM stopped,
// on the table of designs, it ends with the largest followable gradient
// component within its tolerance, never below the log likelihood it started
// from, with every fixed value kept; a maximum on a bound is reached on the
// bound itself, and a saddle is climbed off.

#include "analysis/polish_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "analysis/accelerated_fit.h"
#include "estimation/analytic_derivatives.h"
#include "estimation/parameter_errors.h"
#include "estimation/trials_model.h"
#include "statistics/random_draws.h"
#include "support/design_table.h"
#include "support/trials_cells.h"

namespace {

/// The log likelihood of some estimates as the polish sums it.
double logLikelihoodOf(const DesignCase& c, const Estimates& e) {
    const Outcome<ModelDerivatives> d =
        modelDerivatives(trialsTableOfScores(c.table), classCount(c.design), e, false);
    EXPECT_TRUE(d.ok());
    return d.value.logLikelihood;
}

/// Polishes `start` and checks what every polish must hold: not below the
/// start, the gradient reported is the one at the estimates returned, and
/// the fixed values are the design's.
ModelFit polished(const DesignCase& c, const Estimates& start) {
    const Outcome<ModelFit> fit = polishFit(trialsTableOfScores(c.table), c.design, start);
    EXPECT_TRUE(fit.ok());
    const ModelFit& p = fit.value;
    EXPECT_GE(p.fit.statistics.logLikelihood, logLikelihoodOf(c, start));
    EXPECT_EQ(p.fit.statistics.logLikelihood, logLikelihoodOf(c, p.fit.estimates));
    const Outcome<ModelDerivatives> d = modelDerivatives(
        trialsTableOfScores(c.table), classCount(c.design), p.fit.estimates, false);
    const double gain = PolishOptions{}.boundTolerance * c.table.totalCases;
    EXPECT_EQ(p.convergence.largestGradient,
              largestFreeGradient(c.design, p.fit.estimates, d.value, gain));
    double sum = 0;
    for (int j = 1; j <= classCount(c.design); ++j) {
        sum += p.fit.estimates.prevalence[j];
        if (c.design.prevalenceFixed[j]) {
            EXPECT_EQ(p.fit.estimates.prevalence[j], c.design.prevalenceConstraint[j]) << j;
        }
        if (c.design.probabilityFixed[j]) {
            EXPECT_EQ(p.fit.estimates.positiveProbability[j], c.design.probabilityConstraint[j])
                << j;
        }
        EXPECT_TRUE(p.fit.estimates.prevalence[j] >= 0 &&
                    p.fit.estimates.positiveProbability[j] >= 0 &&
                    p.fit.estimates.positiveProbability[j] <= 1)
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
        const Outcome<ModelFit> em = plainEmFit(trialsTableOfScores(c.table), c.design, start);
        const Outcome<ModelFit> squarem =
            acceleratedFit(trialsTableOfScores(c.table), c.design, start);
        ASSERT_TRUE(em.ok() && squarem.ok());
        for (const Estimates& from : {em.value.fit.estimates, squarem.value.fit.estimates}) {
            const ModelFit p = polished(c, from);
            EXPECT_EQ(p.convergence.ending, FitEnding::GRADIENT);
            EXPECT_LE(p.convergence.largestGradient, gradientLimit(c));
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
            const Outcome<ModelFit> squarem =
                acceleratedFit(trialsTableOfScores(c.table), c.design, start);
            ASSERT_TRUE(squarem.ok());
            const ModelFit p = polished(c, squarem.value.fit.estimates);
            EXPECT_NE(p.convergence.ending, FitEnding::STEP_LIMIT);
            if (p.convergence.ending == FitEnding::GRADIENT) {
                EXPECT_LE(p.convergence.largestGradient, gradientLimit(c));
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
        const Outcome<ModelFit> em =
            plainEmFit(trialsTableOfScores(table), c.design, startValues(c.design));
        ASSERT_TRUE(em.ok());
        EXPECT_GT(em.value.fit.estimates.positiveProbability[1], 0.0);
        const ModelFit p = polished(c, em.value.fit.estimates);
        EXPECT_EQ(p.convergence.ending, FitEnding::GRADIENT);
        EXPECT_NEAR(p.fit.statistics.logLikelihood, m.logLikelihood, 1e-9);
        EXPECT_EQ(p.fit.estimates.positiveProbability[1], 0.0);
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
    const Outcome<ModelFit> em = plainEmFit(trialsTableOfScores(table), c.design, start);
    ASSERT_TRUE(em.ok());
    EXPECT_NEAR(em.value.fit.statistics.logLikelihood, -997.7560422,
                1e-6);  // the three-class maximum
    const ModelFit p = polished(c, em.value.fit.estimates);
    EXPECT_EQ(p.convergence.ending, FitEnding::GRADIENT);
    EXPECT_NEAR(p.fit.statistics.logLikelihood, TWELVE_ITEMS_MAXIMA[0].logLikelihood, 1e-9);
}

// A start under which an observed score is impossible has no derivatives:
// the polish fails as the pass does and hands the start back.
TEST(PolishFit, FailsAtAnImpossibleStart) {
    const ScoreTable table = tableOf(4, {30, 0, 5, 0, 15});
    const ClassDesign design = fixedDesign({-1, -1}, {0.0, 1.0});
    const Estimates start = startValues(design);
    const Outcome<ModelFit> p = polishFit(trialsTableOfScores(table), design, start);
    EXPECT_EQ(p.failure.kind, FailureKind::IMPOSSIBLE_SCORE);
    EXPECT_EQ(p.failure.where, 2);
    EXPECT_EQ(p.value.fit.estimates.positiveProbability[1], 0.0);
    EXPECT_EQ(p.value.fit.estimates.prevalence[1], start.prevalence[1]);
}

/// Polishes `start` on cells and checks what every polish must hold, as
/// `polished` does for a score table.
ModelFit polishedCells(const TrialsTable& table, const ClassDesign& design,
                       const Estimates& start) {
    const int classes = classCount(design);
    const Outcome<ModelFit> fit = polishFit(table, design, start);
    EXPECT_TRUE(fit.ok());
    const ModelFit& p = fit.value;
    EXPECT_GE(p.fit.statistics.logLikelihood, trialsLogLikelihood(table, classes, start).value);
    const Outcome<ModelDerivatives> d = modelDerivatives(table, classes, p.fit.estimates, false);
    EXPECT_EQ(p.fit.statistics.logLikelihood, d.value.logLikelihood);
    const double gain = PolishOptions{}.boundTolerance * table.totalCases;
    EXPECT_EQ(p.convergence.largestGradient,
              largestFreeGradient(design, p.fit.estimates, d.value, gain));
    double sum = 0;
    for (int j = 1; j <= classes; ++j) {
        sum += p.fit.estimates.prevalence[j];
        EXPECT_TRUE(std::isfinite(p.fit.estimates.prevalence[j]) &&
                    std::isfinite(p.fit.estimates.positiveProbability[j]))
            << j;
        if (design.probabilityFixed[j]) {
            EXPECT_EQ(p.fit.estimates.positiveProbability[j], design.probabilityConstraint[j]) << j;
        }
    }
    EXPECT_NEAR(sum, 1.0, 1e-14);
    return p;
}

// Over cells of several numbers of trials the polish takes SQUAREM's fit of
// the usual start to a point whose gradient is within its tolerance.
TEST(PolishFit, TakesTheFitsOfCellsToTheirMaxima) {
    for (const CellsCase& c : varyingTrialsCases()) {
        SCOPED_TRACE(c.name);
        const TrialsTable table = trialsTable(c.cells);
        const Outcome<ModelFit> squarem = acceleratedFit(table, c.design, startValues(c.design));
        ASSERT_TRUE(squarem.ok());
        const ModelFit p = polishedCells(table, c.design, squarem.value.fit.estimates);
        EXPECT_EQ(p.convergence.ending, FitEnding::GRADIENT);
        EXPECT_LE(p.convergence.largestGradient,
                  PolishOptions{}.gradientTolerance * table.totalCases);
    }
}

/// The maximum of f over the unit cube [0, 1]^3 by the Nelder-Mead simplex
/// (reflection 1, expansion 2, contraction and shrinking 1/2; outside the
/// cube f is -infinity), restarted from its own best point with a fresh
/// simplex until a restart gains nothing: independent of the EM map and of
/// every derivative.
std::array<double, 3> nelderMead(const std::function<double(const std::array<double, 3>&)>& f,
                                 std::array<double, 3> start) {
    using Point = std::array<double, 3>;
    const auto value = [&](const Point& x) {
        for (const double v : x) {
            if (!(v > 0 && v < 1)) {
                return -std::numeric_limits<double>::infinity();
            }
        }
        return f(x);
    };
    const auto along = [](const Point& from, const Point& to, double t) {
        Point x;
        for (int i = 0; i < 3; ++i) {
            x[static_cast<std::size_t>(i)] =
                from[static_cast<std::size_t>(i)] +
                t * (to[static_cast<std::size_t>(i)] - from[static_cast<std::size_t>(i)]);
        }
        return x;
    };
    double best = value(start);
    for (int restart = 0; restart < 20; ++restart) {
        std::array<Point, 4> simplex;
        std::array<double, 4> fx;
        for (std::size_t v = 0; v < 4; ++v) {
            simplex[v] = start;
            if (v > 0) {
                simplex[v][v - 1] += simplex[v][v - 1] < 0.5 ? 0.05 : -0.05;
            }
            fx[v] = value(simplex[v]);
        }
        for (int iteration = 0; iteration < 4000; ++iteration) {
            std::array<std::size_t, 4> order = {0, 1, 2, 3};
            std::sort(order.begin(), order.end(), [&](auto a, auto b) { return fx[a] > fx[b]; });
            const std::size_t worst = order[3];
            if (fx[order[0]] - fx[worst] < 1e-13 * std::fabs(fx[order[0]])) {
                break;
            }
            Point centroid{};
            for (std::size_t v = 0; v < 3; ++v) {
                for (std::size_t i = 0; i < 3; ++i) {
                    centroid[i] += simplex[order[v]][i] / 3;
                }
            }
            const Point reflected = along(simplex[worst], centroid, 2);
            const double fr = value(reflected);
            if (fr > fx[order[0]]) {
                const Point expanded = along(simplex[worst], centroid, 3);
                const double fe = value(expanded);
                simplex[worst] = fe > fr ? expanded : reflected;
                fx[worst] = std::max(fe, fr);
            } else if (fr > fx[order[2]]) {
                simplex[worst] = reflected;
                fx[worst] = fr;
            } else {
                const Point contracted = along(simplex[worst], centroid, 0.5);
                const double fc = value(contracted);
                if (fc > fx[worst]) {
                    simplex[worst] = contracted;
                    fx[worst] = fc;
                } else {
                    for (std::size_t v = 1; v < 4; ++v) {
                        simplex[order[v]] = along(simplex[order[0]], simplex[order[v]], 0.5);
                        fx[order[v]] = value(simplex[order[v]]);
                    }
                }
            }
        }
        const std::size_t top =
            static_cast<std::size_t>(std::max_element(fx.begin(), fx.end()) - fx.begin());
        const bool gained = fx[top] > best + 1e-12 * std::fabs(best);
        if (fx[top] > best) {
            best = fx[top];
            start = simplex[top];
        }
        if (!gained) {
            break;
        }
    }
    return start;
}

// Two classes over cells of 1 to 8 trials: the fit's log likelihood and
// estimates are those of a direct maximisation of the closed-form
// likelihood (in long double, by powers) over (pi_1, p_1, p_2); the simplex
// finds the maximum to some 1e-12 of log L, so the estimates to about the
// square root of that over the curvature, some 1e-5.
TEST(PolishFit, EqualsADirectMaximisationOverSeveralNumbersOfTrials) {
    const std::vector<CasesCell> cells = mixtureCells({1, 2, 3, 5, 8}, 150);
    const TrialsTable table = trialsTable(cells);
    const ClassDesign design = unconstrainedDesign(2);
    const Outcome<ModelFit> squarem = acceleratedFit(table, design, startValues(design));
    ASSERT_TRUE(squarem.ok());
    const ModelFit fit = polishedCells(table, design, squarem.value.fit.estimates);
    const auto logLikelihood = [&](const std::array<double, 3>& x) {
        return directLogLikelihood(cells, 2, estimatesOf({x[0], 1 - x[0]}, {x[1], x[2]}));
    };
    const std::array<double, 3> direct = nelderMead(logLikelihood, {0.5, 0.2, 0.8});
    EXPECT_NEAR(fit.fit.statistics.logLikelihood, logLikelihood(direct),
                1e-9 * std::fabs(fit.fit.statistics.logLikelihood));
    EXPECT_GE(fit.fit.statistics.logLikelihood,
              logLikelihood(direct) - 1e-11 * std::fabs(fit.fit.statistics.logLikelihood));
    EXPECT_NEAR(fit.fit.estimates.prevalence[1], direct[0], 1e-4);
    EXPECT_NEAR(fit.fit.estimates.positiveProbability[1], direct[1], 1e-4);
    EXPECT_NEAR(fit.fit.estimates.positiveProbability[2], direct[2], 1e-4);
}

// One class: the maximum is p = positives / trials over all the cells, and
// log L = sum of cases (ln C(n, k) + k ln p + (n - k) ln(1 - p)).
TEST(PolishFit, OneClassIsThePooledProportion) {
    const std::vector<CasesCell> cells = {{1, 1, 4}, {3, 0, 2}, {3, 2, 7},
                                          {8, 5, 3}, {8, 8, 1}, {40, 13, 2}};
    const TrialsTable table = trialsTable(cells);
    const ClassDesign design = unconstrainedDesign(1);
    const Outcome<ModelFit> squarem = acceleratedFit(table, design, startValues(design));
    ASSERT_TRUE(squarem.ok());
    const double p = (4 + 14 + 15 + 8 + 26) / (4 + 6 + 21 + 24 + 8 + 80.0);
    EXPECT_NEAR(squarem.value.fit.estimates.positiveProbability[1], p, 1e-15);
    double logL = 0;
    for (const CasesCell& c : cells) {
        logL += c.cases * (std::lgamma(c.trials + 1.0) - std::lgamma(c.positives + 1.0) -
                           std::lgamma(c.trials - c.positives + 1.0) + c.positives * std::log(p) +
                           (c.trials - c.positives) * std::log(1 - p));
    }
    EXPECT_NEAR(squarem.value.fit.statistics.logLikelihood, logL, 1e-12 * std::fabs(logL));
}

// Forty and a thousand trials, and eight classes on twenty: SQUAREM, the
// polish and the standard errors give numbers throughout, and the polish
// converges, but on the eight classes of a two-class mixture, whose
// maximum is degenerate (a class of prevalence 0, tiny classes of nearly
// one probability), where it may end at its step limit, never lower than
// SQUAREM.
TEST(PolishFit, FitsFortyAndAThousandTrialsAndEightClassesOnTwenty) {
    struct Case {
        const char* name;
        std::vector<CasesCell> cells;
        int classes;
        bool converges;
    };
    const Case cases[] = {
        {"forty trials, two classes", mixtureCells({40}, 500, 0), 2, true},
        {"forty trials, three classes", mixtureCells({40}, 500, 0), 3, true},
        {"a thousand trials, two classes", mixtureCells({1000}, 500, 0), 2, true},
        {"a thousand and fewer trials, three classes", mixtureCells({1000, 600, 20}, 300, 0), 3,
         true},
        {"twenty trials, eight classes", mixtureCells({20}, 2000), 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TrialsTable table = trialsTable(c.cells);
        const ClassDesign design = unconstrainedDesign(c.classes);
        const Outcome<ModelFit> squarem = acceleratedFit(table, design, startValues(design));
        ASSERT_TRUE(squarem.ok());
        EXPECT_TRUE(std::isfinite(squarem.value.fit.statistics.logLikelihood));
        EXPECT_TRUE(std::isfinite(squarem.value.convergence.largestGradient));
        const ModelFit p = polishedCells(table, design, squarem.value.fit.estimates);
        if (c.converges) {
            EXPECT_EQ(p.convergence.ending, FitEnding::GRADIENT);
        }
        EXPECT_GE(p.fit.statistics.logLikelihood, squarem.value.fit.statistics.logLikelihood);
        EXPECT_TRUE(std::isfinite(p.fit.statistics.logLikelihood) &&
                    std::isfinite(p.convergence.largestGradient));
        const StandardErrors errors = standardErrors(table, design, p.fit.estimates);
        for (int j = 1; j <= c.classes; ++j) {
            EXPECT_TRUE(errors.failed || (std::isfinite(errors.prevalence[j]) &&
                                          std::isfinite(errors.probability[j])))
                << j;
        }
    }
}

}  // namespace

// The closed-form derivatives against differences of the log likelihood of
// likelihood_derivatives.h (the function Newton-Raphson and the standard
// errors differentiate), on a table of designs: unconstrained C = 1..5,
// fixed prevalences beside free ones, fixed probabilities, and free
// probabilities exactly at 0 and 1 (the likelihood is a polynomial in p, so
// differences across a bound are still differences of the same function).

#include "estimation/analytic_derivatives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "estimation/model_fixture.h"
#include "estimation/trials_model.h"
#include "support/example_counts.h"
#include "support/trials_cells.h"

namespace {

struct DerivativeCase {
    std::string name;
    ScoreTable table;
    ClassDesign design;
    Estimates estimates;  ///< the model of the free parameters packed from it
};

/// Interior estimates: prevalences in the ratio 1 : 2 : ... : C, the
/// probabilities j / (C + 1); the design's fixed values laid over them.
Estimates spreadEstimates(const ClassDesign& design) {
    const int c = classCount(design);
    Estimates e;
    for (int j = 1; j <= c; ++j) {
        e.prevalence[j] = 2.0 * j / (c * (c + 1));
        e.positiveProbability[j] = static_cast<double>(j) / (c + 1);
    }
    return layFixedValues(design, e);
}

/// The model as the likelihood of the free parameters takes it.
Estimates asFreeModel(const ScoreTable& table, const ClassDesign& design, const Estimates& e) {
    return evaluateFreeParameters(table, design, packFreeParameters(design, e)).estimates;
}

std::vector<DerivativeCase> derivativeCases() {
    std::vector<DerivativeCase> cases;
    const ScoreTable twelve = makeScoreTable(12, exampleCounts("twelve_items.dat"));
    for (int c = 1; c <= MAX_LATENT_CLASSES; ++c) {
        const ClassDesign design = unconstrainedDesign(c);
        cases.push_back({"twelve_items.dat, C = " + std::to_string(c), twelve, design,
                         spreadEstimates(design)});
    }
    const ScoreTable example = tableOf(4, {30, 20, 15, 20, 15});
    const ScoreTable eight = tableOf(8, {22, 25, 14, 9, 8, 11, 17, 24, 30});
    const std::vector<std::pair<std::string, ClassDesign>> constrained = {
        {"the example's constraint file", fixedDesign({-1, -1, -1}, {0.05, -1, 0.95})},
        {"the middle one of three fixed", fixedDesign({-1, 0.2, -1}, {-1, -1, -1})},
        {"two of three fixed, the last derived", fixedDesign({0.2, 0.3, -1}, {-1, -1, -1})},
        {"one of four fixed, one probability fixed",
         fixedDesign({0.15, -1, -1, -1}, {-1, 0.5, -1, -1})},
    };
    for (const auto& [name, design] : constrained) {
        const ScoreTable& table = classCount(design) == 4 ? eight : example;
        cases.push_back({name, table, design, spreadEstimates(design)});
    }
    // Free probabilities exactly on their bounds, every score observed.
    const ScoreTable six = tableOf(6, {12, 7, 5, 6, 8, 9, 14});
    const ClassDesign three = unconstrainedDesign(3);
    Estimates bounds = spreadEstimates(three);
    bounds.positiveProbability[1] = 0;
    bounds.positiveProbability[3] = 1;
    cases.push_back({"free probabilities at 0 and 1", six, three, bounds});
    for (DerivativeCase& c : cases) {
        c.estimates = asFreeModel(c.table, c.design, c.estimates);
    }
    return cases;
}

ModelDerivatives derivativesOf(const DerivativeCase& c) {
    const Outcome<ModelDerivatives> d =
        modelDerivatives(trialsTableOfScores(c.table), classCount(c.design), c.estimates, true);
    EXPECT_TRUE(d.ok());
    return d.value;
}

double logLikelihoodAt(const DerivativeCase& c, const FreeVector& point) {
    return evaluateFreeParameters(c.table, c.design, point).logLikelihood;
}

/// The largest entry of the free Hessian: the scale of the curvature.
double curvatureScale(const FreeMatrix& h, int size) {
    double scale = 0;
    for (int i = 1; i <= size; ++i) {
        for (int m = 1; m <= size; ++m) {
            scale = std::max(scale, std::fabs(h.entry[i][m]));
        }
    }
    return scale;
}

// The log likelihood is the one of the free parameters (the kernel sum
// places the binomial coefficient differently: a few ulps of |log L|), and
// each gradient entry equals the central difference (L(x + h) - L(x - h)) /
// 2h. With h = 1e-5 the difference is off by about h^2 |L'''| / 6 (below
// 1e-6 of the curvature scale here) plus the rounding of L over 2h, some
// 1e-10 |L|.
TEST(AnalyticDerivatives, GradientIsTheCentralDifferenceOfTheLikelihood) {
    const double h = 1e-5;
    for (const DerivativeCase& c : derivativeCases()) {
        SCOPED_TRACE(c.name);
        const ModelDerivatives d = derivativesOf(c);
        const FreeParameterLayout layout = freeParameterLayout(c.design);
        const FreeVector point = packFreeParameters(c.design, c.estimates);
        const double logL = logLikelihoodAt(c, point);
        EXPECT_NEAR(d.logLikelihood, logL, 1e-13 * std::fabs(logL));
        const FreeVector g = freeGradient(layout, d);
        const double tolerance =
            1e-6 * curvatureScale(freeHessian(layout, d), layout.total) + 1e-10 * std::fabs(logL);
        for (int i = 1; i <= layout.total; ++i) {
            FreeVector up = point;
            FreeVector down = point;
            up.value[i] += h;
            down.value[i] -= h;
            const double difference = (logLikelihoodAt(c, up) - logLikelihoodAt(c, down)) / (2 * h);
            EXPECT_NEAR(g.value[i], difference, tolerance) << "entry " << i;
        }
    }
}

// Each column of the second derivatives is the central difference of the
// analytic gradient, and the matrix is symmetric. The gradient's rounding
// over 2h and h^2 |L''''| / 6 keep the difference within 1e-6 of the
// curvature scale.
TEST(AnalyticDerivatives, HessianIsTheCentralDifferenceOfTheGradient) {
    const double h = 1e-6;
    for (const DerivativeCase& c : derivativeCases()) {
        SCOPED_TRACE(c.name);
        const FreeParameterLayout layout = freeParameterLayout(c.design);
        const FreeMatrix hessian = freeHessian(layout, derivativesOf(c));
        const double tolerance = 1e-6 * curvatureScale(hessian, layout.total);
        const FreeVector point = packFreeParameters(c.design, c.estimates);
        auto gradientAt = [&](const FreeVector& x) {
            const WorkingModel model = evaluateFreeParameters(c.table, c.design, x);
            return freeGradient(layout,
                                modelDerivatives(trialsTableOfScores(c.table), classCount(c.design),
                                                 model.estimates, false)
                                    .value);
        };
        for (int m = 1; m <= layout.total; ++m) {
            FreeVector up = point;
            FreeVector down = point;
            up.value[m] += h;
            down.value[m] -= h;
            const FreeVector gUp = gradientAt(up);
            const FreeVector gDown = gradientAt(down);
            for (int i = 1; i <= layout.total; ++i) {
                const double difference = (gUp.value[i] - gDown.value[i]) / (2 * h);
                EXPECT_NEAR(hessian.entry[i][m], difference, tolerance) << i << ", " << m;
                EXPECT_EQ(hessian.entry[i][m], hessian.entry[m][i]) << i << ", " << m;
            }
        }
    }
}

// The numerical derivatives of the Newton-Raphson phase and the standard
// errors are forward differences: (L(x + h) - L(x)) / h = g + (h / 2) H_ii +
// O(h^2), and their second derivatives are differences of forward
// differences, H + O(h). The analytic values with the first error term
// added match the forward gradient to the rounding of L over h; the second
// derivatives at the standard errors' step agree to its O(h) error.
TEST(AnalyticDerivatives, AgreeWithTheNumericalDerivatives) {
    for (const DerivativeCase& c : derivativeCases()) {
        SCOPED_TRACE(c.name);
        const ModelDerivatives d = derivativesOf(c);
        const FreeParameterLayout layout = freeParameterLayout(c.design);
        const FreeVector g = freeGradient(layout, d);
        const FreeMatrix hessian = freeHessian(layout, d);
        const double scale = curvatureScale(hessian, layout.total);
        const FreeVector point = packFreeParameters(c.design, c.estimates);
        const double logL = std::fabs(d.logLikelihood);

        const double h = NEWTON_DIFFERENCE_STEP;
        const Gradient forward = forwardGradient(c.table, c.design, point, 1, h);
        for (int i = 1; i <= layout.total; ++i) {
            const double expected = g.value[i] + h / 2 * hessian.entry[i][i];
            EXPECT_NEAR(forward.gradient.value[i], expected,
                        8 * DBL_EPSILON * logL / h + 1e-9 * scale)
                << "entry " << i;
        }

        const double step = STANDARD_ERROR_DIFFERENCE_STEP;
        const SecondDerivatives wide = secondDerivatives(c.table, c.design, point, step);
        const SecondDerivatives narrow = secondDerivatives(c.table, c.design, point, step / 2);
        const double rounding = 64 * DBL_EPSILON * logL / (step * step);
        for (int i = 1; i <= layout.total; ++i) {
            for (int m = 1; m <= layout.total; ++m) {
                const double plain = wide.hessian.entry[i][m];
                const double extrapolated = 2 * narrow.hessian.entry[i][m] - plain;
                EXPECT_NEAR(plain, hessian.entry[i][m], 3e-3 * scale + rounding) << i << ", " << m;
                EXPECT_NEAR(extrapolated, hessian.entry[i][m], 1e-5 * scale + rounding)
                    << i << ", " << m;
            }
        }
    }
}

// An observed score the model cannot produce has no derivative; an
// unobserved one adds nothing even where the model expects nothing.
TEST(AnalyticDerivatives, ImpossibleObservedScoreFailsAndUnobservedOneAddsNothing) {
    const Estimates e = estimatesOf({0.5, 0.5}, {0, 1});
    const Outcome<ModelDerivatives> impossible =
        modelDerivatives(trialsTableOfScores(tableOf(4, {30, 0, 5, 0, 15})), 2, e, true);
    EXPECT_EQ(impossible.failure.kind, FailureKind::IMPOSSIBLE_SCORE);
    EXPECT_EQ(impossible.failure.where, 2);
    const Outcome<ModelDerivatives> possible =
        modelDerivatives(trialsTableOfScores(tableOf(4, {30, 0, 0, 0, 15})), 2, e, true);
    ASSERT_TRUE(possible.ok());
    EXPECT_NEAR(possible.value.logLikelihood, 45 * std::log(0.5), 1e-12);
    EXPECT_TRUE(std::isfinite(possible.value.hessian[probabilityIndex(1)][probabilityIndex(1)]));
}

// On its bound: the slope points out of the space and the move onto the
// bound would gain at most the bound gain (|slope| times the distance).
TEST(AnalyticDerivatives, OnItsBoundWhenTheMoveThereGainsNoMoreThanTheBoundGain) {
    struct Case {
        double slope, value;
        bool upper;
        bool on;
    };
    const Case cases[] = {
        {-4, 0, true, true},          {-4, 2.5e-13, true, true},  {-4, 3e-13, true, false},
        {4, 0, true, false},          {2, 1 - 4e-13, true, true}, {2, 1 - 1e-12, true, false},
        {2, 1 - 4e-13, false, false}, {0, 0, true, false},        {NAN, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.slope << " at " << c.value);
        EXPECT_EQ(onItsBound(c.slope, c.value, 1e-12, c.upper), c.on);
    }
}

// The largest followable component: every free entry counts at an interior
// point; one on its bound whose slope points out counts nothing, one whose
// slope points in counts in full; the prevalences are taken against the
// largest; fixed parameters never count; NaN never passes.
TEST(AnalyticDerivatives, LargestFreeGradientLeavesOutBoundsThatHoldTheMaximum) {
    const ClassDesign free3 = unconstrainedDesign(3);
    Estimates e = estimatesOf({0.2, 0.5, 0.3}, {0.3, 0.6, 0.9});
    ModelDerivatives d;
    d.gradient[prevalenceIndex(1)] = 10;
    d.gradient[prevalenceIndex(2)] = 12;  // class 2 has the largest prevalence
    d.gradient[prevalenceIndex(3)] = 15;
    d.gradient[probabilityIndex(1)] = -4;
    d.gradient[probabilityIndex(2)] = 1;
    d.gradient[probabilityIndex(3)] = 0.5;
    const double gain = 1e-12;
    // Against class 2: classes 1 and 3 have -2 and +3; probabilities up to 4.
    EXPECT_EQ(largestFreeGradient(free3, e, d, gain), 4.0);

    Estimates bound = e;
    bound.positiveProbability[1] = 0;  // slope -4 points below 0: held there
    EXPECT_EQ(largestFreeGradient(free3, bound, d, gain), 3.0);
    bound.prevalence[3] = 0;  // slope +3 against class 2 points inside
    bound.prevalence[2] = 0.8;
    EXPECT_EQ(largestFreeGradient(free3, bound, d, gain), 3.0);
    d.gradient[prevalenceIndex(3)] = 9;  // now -3: held at 0
    EXPECT_EQ(largestFreeGradient(free3, bound, d, gain), 2.0);
    bound.positiveProbability[3] = 1;  // slope +0.5 points above 1: held there
    d.gradient[prevalenceIndex(1)] = 12;
    d.gradient[probabilityIndex(2)] = 0.25;
    EXPECT_EQ(largestFreeGradient(free3, bound, d, gain), 0.25);
    bound.positiveProbability[3] = 1 - 1e-9;  // the move to 1 would gain 5e-10
    EXPECT_EQ(largestFreeGradient(free3, bound, d, gain), 0.5);

    const ClassDesign fixed = fixedDesign({-1, -1, -1}, {0.3, -1, -1});
    d = ModelDerivatives{};
    d.gradient[probabilityIndex(1)] = 100;  // fixed: counts nothing
    d.gradient[probabilityIndex(2)] = 2;
    EXPECT_EQ(largestFreeGradient(fixed, e, d, gain), 2.0);
    d.gradient[probabilityIndex(3)] = std::nan("");
    EXPECT_TRUE(std::isnan(largestFreeGradient(fixed, e, d, gain)));
}

// The derivatives of cells that all have the same n are those of the score
// table, to the rounding of the logarithms: a few units in the last place
// of each term (1e-11 of the largest entry covers the sums), bounds
// included, where one side takes the terms one by one and the other the
// powers.
TEST(TrialsDerivatives, CellsOfOneNumberOfTrialsGiveTheScoreTablesDerivatives) {
    for (const DerivativeCase& c : derivativeCases()) {
        SCOPED_TRACE(c.name);
        const int classes = classCount(c.design);
        const TrialsTable cells = trialsTable(cellsOfTable(c.table));
        const Outcome<ModelDerivatives> general =
            modelDerivatives(cells, classes, c.estimates, true);
        ASSERT_TRUE(general.ok());
        const ModelDerivatives fixed = derivativesOf(c);
        EXPECT_NEAR(general.value.logLikelihood, fixed.logLikelihood,
                    1e-13 * std::fabs(fixed.logLikelihood));
        double gradientScale = 0;
        double hessianScale = 0;
        for (int a = 1; a < MODEL_PARAMETER_SLOTS; ++a) {
            gradientScale = std::max(gradientScale, std::fabs(fixed.gradient[a]));
            for (int b = 1; b < MODEL_PARAMETER_SLOTS; ++b) {
                hessianScale = std::max(hessianScale, std::fabs(fixed.hessian[a][b]));
            }
        }
        for (int a = 1; a < MODEL_PARAMETER_SLOTS; ++a) {
            EXPECT_NEAR(general.value.gradient[a], fixed.gradient[a], 1e-11 * gradientScale) << a;
            for (int b = 1; b < MODEL_PARAMETER_SLOTS; ++b) {
                EXPECT_NEAR(general.value.hessian[a][b], fixed.hessian[a][b], 1e-11 * hessianScale)
                    << a << ", " << b;
                EXPECT_EQ(general.value.hessian[a][b], general.value.hessian[b][a])
                    << a << ", " << b;
            }
        }
    }
}

/// A design over cells of several numbers of trials, at some estimates.
struct CellsDerivativeCase {
    std::string name;
    std::vector<CasesCell> cells;
    ClassDesign design;
    Estimates estimates;
};

std::vector<CellsDerivativeCase> cellsDerivativeCases() {
    const std::vector<CasesCell> few = mixtureCells({1, 2, 3, 5, 8}, 200);
    const std::vector<CasesCell> thousand = mixtureCells({1000, 700, 10}, 300, 0);
    const ClassDesign fixedProbability = fixedDesign({-1, -1, -1}, {0.1, -1, -1});
    const ClassDesign fixedPrevalence = fixedDesign({-1, 0.3, -1, -1}, {-1, -1, -1, -1});
    return {
        {"n of 1 to 8, one class", few, unconstrainedDesign(1), estimatesOf({1}, {0.4})},
        {"n of 1 to 8, three classes", few, unconstrainedDesign(3),
         spreadEstimates(unconstrainedDesign(3))},
        {"n of 1 to 8, a probability fixed", few, fixedProbability,
         spreadEstimates(fixedProbability)},
        {"n of 1 to 8, a prevalence fixed", few, fixedPrevalence, spreadEstimates(fixedPrevalence)},
        {"n of 1 to 8, ten classes", few, unconstrainedDesign(10),
         spreadEstimates(unconstrainedDesign(10))},
        {"n up to 1000, two classes", thousand, unconstrainedDesign(2),
         estimatesOf({0.55, 0.45}, {0.3, 0.65})},
        {"n up to 1000, a class of prevalence 0", thousand, unconstrainedDesign(3),
         estimatesOf({0.6, 0.0, 0.4}, {0.25, 0.45, 0.7})},
    };
}

/// The estimates moved by t along coordinate i of a chart.
Estimates movedAlong(const ParameterChart& chart, int i, Estimates e, double t) {
    const auto at = [&e](int index) -> double& {
        return index <= MAX_CLASSES ? e.prevalence[index]
                                    : e.positiveProbability[index - MAX_CLASSES];
    };
    at(chart.raised[i]) += t;
    if (chart.lowered[i] != 0) {
        at(chart.lowered[i]) -= t;
    }
    return e;
}

/// The log likelihood of cells at some estimates.
double cellsLogLikelihood(const TrialsTable& table, int classes, const Estimates& e) {
    const Outcome<double> logL = trialsLogLikelihood(table, classes, e);
    EXPECT_TRUE(logL.ok());
    return logL.value;
}

/// Every prevalence and probability of C classes in 0..1.
bool insideTheSpace(int classes, const Estimates& e) {
    for (int j = 1; j <= classes; ++j) {
        if (e.prevalence[j] < 0 || e.prevalence[j] > 1 || e.positiveProbability[j] < 0 ||
            e.positiveProbability[j] > 1) {
            return false;
        }
    }
    return true;
}

/// The derivative of f(t) at 0 to second order in h: the central difference
/// (f(h) - f(-h)) / 2h where both steps stay inside the space, else the
/// one-sided (-3 f(0) + 4 f(s) - f(2s)) / 2s into it (the log likelihood of
/// a prevalence below 0 has no logarithm).
template <class F>
double secondOrderDifference(F f, double h, bool below, bool above) {
    if (below && above) {
        return (f(h) - f(-h)) / (2 * h);
    }
    const double s = above ? h : -h;
    return (-3 * f(0.0) + 4 * f(s) - f(2 * s)) / (2 * s);
}

// Over several numbers of trials, up to a thousand: each gradient entry in
// the free parameters is the difference of the log likelihood, each column
// of the second derivatives the difference of the gradient (the tolerances
// as for the score table above: h^2 times the third derivative and the
// rounding of L over 2h).
TEST(TrialsDerivatives, AreTheDifferencesOfTheLikelihoodOverSeveralNumbersOfTrials) {
    for (const CellsDerivativeCase& c : cellsDerivativeCases()) {
        SCOPED_TRACE(c.name);
        const int classes = classCount(c.design);
        const TrialsTable table = trialsTable(c.cells);
        const Outcome<ModelDerivatives> d = modelDerivatives(table, classes, c.estimates, true);
        ASSERT_TRUE(d.ok());
        const double logL = cellsLogLikelihood(table, classes, c.estimates);
        EXPECT_NEAR(d.value.logLikelihood, logL, 1e-13 * std::fabs(logL));
        const ParameterChart chart = chartOf(freeParameterLayout(c.design));
        const FreeVector g = chartGradient(chart, d.value);
        const FreeMatrix hessian = chartHessian(chart, d.value);
        const double scale = curvatureScale(hessian, chart.size);
        for (int m = 1; m <= chart.size; ++m) {
            const auto at = [&](double t) { return movedAlong(chart, m, c.estimates, t); };
            const double h = 1e-5;
            const bool below = insideTheSpace(classes, at(-2 * h));
            const bool above = insideTheSpace(classes, at(2 * h));
            const double difference = secondOrderDifference(
                [&](double t) { return cellsLogLikelihood(table, classes, at(t)); }, h, below,
                above);
            EXPECT_NEAR(g.value[m], difference, 1e-6 * scale + 1e-10 * std::fabs(logL))
                << "entry " << m;
            for (int i = 1; i <= chart.size; ++i) {
                const double column = secondOrderDifference(
                    [&](double t) {
                        return chartGradient(chart,
                                             modelDerivatives(table, classes, at(t), false).value)
                            .value[i];
                    },
                    1e-6, below, above);
                EXPECT_NEAR(hessian.entry[i][m], column, 1e-6 * scale) << i << ", " << m;
            }
        }
    }
}

// On a bound, where the quotients by p and 1 - p fail, the terms are taken
// one by one: at p = 0 and p = 1 over several numbers of trials the
// derivatives in p are the one-sided differences into the space (the first
// off by h |L''| / 2, the second to second order), and a probability within
// 1e-100 of a bound gives the figures of the bound itself.
TEST(TrialsDerivatives, HoldOnTheBoundsOfTheProbabilities) {
    const std::vector<CasesCell> cells = mixtureCells({1, 2, 3, 5, 8}, 200);
    const TrialsTable table = trialsTable(cells);
    const int p1 = probabilityIndex(1);
    const int p3 = probabilityIndex(3);
    const Estimates bounds = estimatesOf({0.2, 0.5, 0.3}, {0.0, 0.4, 1.0});
    const Outcome<ModelDerivatives> d = modelDerivatives(table, 3, bounds, true);
    ASSERT_TRUE(d.ok());
    const double h = 1e-7;
    for (const auto& [index, step] : {std::pair{p1, h}, std::pair{p3, -h}}) {
        SCOPED_TRACE(index);
        Estimates inside = bounds;
        inside.positiveProbability[index - MAX_CLASSES] += step;
        const double difference =
            (cellsLogLikelihood(table, 3, inside) - cellsLogLikelihood(table, 3, bounds)) / step;
        const double curvature = d.value.hessian[index][index];
        EXPECT_TRUE(std::isfinite(d.value.gradient[index]) && std::isfinite(curvature));
        EXPECT_NEAR(d.value.gradient[index], difference,
                    h * std::fabs(curvature) + 1e-7 * std::fabs(d.value.gradient[index]));
        const double column = secondOrderDifference(
            [&](double t) {
                Estimates moved = bounds;
                moved.positiveProbability[index - MAX_CLASSES] += t;
                return modelDerivatives(table, 3, moved, false).value.gradient[index];
            },
            1e-6, step<0, step> 0);
        EXPECT_NEAR(curvature, column, 1e-6 * std::fabs(curvature));
    }
    Estimates near = bounds;
    near.positiveProbability[1] = 1e-120;
    near.positiveProbability[3] = 1 - 1e-17;  // rounds to 1
    const Outcome<ModelDerivatives> nearBounds = modelDerivatives(table, 3, near, true);
    ASSERT_TRUE(nearBounds.ok());
    EXPECT_NEAR(nearBounds.value.gradient[p1], d.value.gradient[p1],
                1e-12 * std::fabs(d.value.gradient[p1]));
    EXPECT_NEAR(nearBounds.value.hessian[p1][p1], d.value.hessian[p1][p1],
                1e-12 * std::fabs(d.value.hessian[p1][p1]));
    const Estimates none = estimatesOf({0.5, 0.5}, {0.0, 0.0});
    const Outcome<ModelDerivatives> impossible = modelDerivatives(table, 2, none, true);
    EXPECT_EQ(impossible.failure.kind, FailureKind::IMPOSSIBLE_SCORE);
    EXPECT_EQ(impossible.failure.where, 1);
    EXPECT_EQ(impossible.failure.value, 1);
}

}  // namespace

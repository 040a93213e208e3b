// One Newton-Raphson step on values, against an independent reckoning of
// the step for C = 2, nothing fixed: x = (prevalence of class 2, p1, p2),
// class 1 takes 1 - x1. The log likelihood and the forward differences are
// coded here afresh from their formulas, in the order of operations the
// program must follow; the linear system is solved by Cramer's rule instead
// of elimination.

#include "estimation/newton_step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "estimation/model_fixture.h"

namespace {

constexpr int N5 = 5;
const double COUNTS5[N5 + 1] = {20, 15, 10, 12, 18, 25};
const double BINOMIAL5[N5 + 1] = {1, 5, 10, 10, 5, 1};

using Point = std::vector<double>;  // entries 1..3 used

double logLikelihood5(const Point& x) {
    const double prevalence[3] = {0, 1 - x[1], x[1]};
    const double probability[3] = {0, x[2], x[3]};
    double sum = 0;
    for (int k = 0; k <= N5; ++k) {
        double e = 0;
        for (int j = 1; j <= 2; ++j) {
            e = e + (prevalence[j] * std::pow(probability[j], k)) *
                        std::pow(1 - probability[j], N5 - k);
        }
        e = e * BINOMIAL5[k];
        sum = sum + COUNTS5[k] * std::log(e);
    }
    return sum;
}

/// Forward differences from m = first on, each entry restored by subtraction
/// (FIDELITY 19).
void forwardGradient(Point& x, int first, double h, double* g) {
    const double base = logLikelihood5(x);
    for (int m = first; m <= 3; ++m) {
        x[m] = x[m] + h;
        const double shifted = logLikelihood5(x);
        x[m] = x[m] - h;
        g[m] = (shifted - base) / h;
    }
}

struct StepReckoning {
    double gradient[4] = {};
    double hessian[4][4] = {};
    Point next = Point(4, 0.0);
};

double determinant3(const double m[4][4]) {
    return m[1][1] * (m[2][2] * m[3][3] - m[2][3] * m[3][2]) -
           m[1][2] * (m[2][1] * m[3][3] - m[2][3] * m[3][1]) +
           m[1][3] * (m[2][1] * m[3][2] - m[2][2] * m[3][1]);
}

StepReckoning reckonStep(Point x, double h) {
    StepReckoning r;
    forwardGradient(x, 1, h, r.gradient);
    for (int k = 1; k <= 3; ++k) {
        double shifted[4] = {};
        x[k] = x[k] + h;
        forwardGradient(x, k, h, shifted);
        x[k] = x[k] - h;
        for (int m = k; m <= 3; ++m) {
            r.hessian[k][m] = r.hessian[m][k] = (shifted[m] - r.gradient[m]) / h;
        }
    }
    // Solve H d = g by Cramer's rule; the new point is x - d.
    const double det = determinant3(r.hessian);
    for (int i = 1; i <= 3; ++i) {
        double replaced[4][4];
        for (int a = 1; a <= 3; ++a) {
            for (int b = 1; b <= 3; ++b) {
                replaced[a][b] = b == i ? r.gradient[a] : r.hessian[a][b];
            }
        }
        r.next[i] = x[i] - determinant3(replaced) / det;
    }
    return r;
}

/// The analytic gradient of the log likelihood for the same model.
Point analyticGradient5(const Point& x) {
    Point g(4, 0.0);
    const double prevalence[3] = {0, 1 - x[1], x[1]};
    for (int k = 0; k <= N5; ++k) {
        double f[3] = {}, e = 0;
        for (int j = 1; j <= 2; ++j) {
            f[j] = std::pow(x[j + 1], k) * std::pow(1 - x[j + 1], N5 - k);
            e += BINOMIAL5[k] * prevalence[j] * f[j];
        }
        const double weight = COUNTS5[k] / e * BINOMIAL5[k];
        g[1] += weight * (f[2] - f[1]);
        for (int j = 1; j <= 2; ++j) {
            const double p = x[j + 1];
            g[j + 1] += weight * prevalence[j] * f[j] * (k / p - (N5 - k) / (1 - p));
        }
    }
    return g;
}

/// The free parameters of a vector as a Point.
Point pointOf(const FreeVector& v) {
    return {0, v.value[1], v.value[2], v.value[3]};
}

FreeVector vectorOf(const Point& x) {
    FreeVector v;
    for (int i = 1; i <= 3; ++i) {
        v.value[i] = x[i];
    }
    return v;
}

const ScoreTable TABLE5 = tableOf(N5, {20, 15, 10, 12, 18, 25});
const ClassDesign DESIGN2 = unconstrainedDesign(2);

/// Checks one step (its derivatives and new point) against the reckoning
/// from the same starting bits.
void expectStepAsReckoned(const NewtonStep& step, const Point& from) {
    const StepReckoning r = reckonStep(from, 1e-07);
    // The same operations on the same bits give the same bits. (Second
    // differences at h = 1e-7 lose about eps |L| / h^2 ~ 4 to rounding, so
    // nothing short of the same order of operations would agree closely.)
    for (int m = 1; m <= 3; ++m) {
        EXPECT_EQ(step.derivatives.gradient.value[m], r.gradient[m]) << m;
        for (int k = 1; k <= 3; ++k) {
            EXPECT_EQ(step.derivatives.hessian.entry[k][m], r.hessian[k][m]) << k << "," << m;
        }
    }
    // Elimination against Cramer's rule on the same matrix: the steps are
    // below 0.1 and the condition number below 1e4, so 1e-10 is ample.
    for (int i = 1; i <= 3; ++i) {
        EXPECT_NEAR(step.point.value[i], r.next[i], 1e-10) << i;
    }
    // And exactly x - H^-1 g from the elimination's own inverse, each product
    // sum taken over m in increasing order, with the gradient taken at x.
    const MatrixInverse inverse = invertMatrix(step.derivatives.hessian, 3);
    for (int i = 1; i <= 3; ++i) {
        double correction = 0;
        for (int m = 1; m <= 3; ++m) {
            correction = correction + inverse.inverse.entry[i][m] * r.gradient[m];
        }
        EXPECT_EQ(step.point.value[i], step.derivatives.point.value[i] - correction) << i;
    }
    // The working model is the evaluation of the new point.
    const Point next = pointOf(step.point);
    EXPECT_EQ(step.working.logLikelihood, logLikelihood5(next));
    EXPECT_EQ(step.working.estimates.prevalence[1], 1 - next[1]);
    EXPECT_EQ(step.working.estimates.prevalence[2], next[1]);
    EXPECT_EQ(step.working.estimates.positiveProbability[1], next[2]);
    EXPECT_EQ(step.working.estimates.positiveProbability[2], next[3]);
}

// Two steps from (0.6, 0.2, 0.8): each step's gradient, second derivatives
// and new point agree with the reckoning above; from this start Newton climbs.
TEST(NewtonStep, StepsAgreeWithAnIndependentReckoning) {
    const Point start = {0, 0.6, 0.2, 0.8};
    const NewtonStep first = newtonStep(TABLE5, DESIGN2, vectorOf(start), 1e-07);
    ASSERT_TRUE(first.inRange);
    {
        SCOPED_TRACE("first step");
        expectStepAsReckoned(first, start);
    }
    const NewtonStep second = newtonStep(TABLE5, DESIGN2, first.point, 1e-07);
    ASSERT_TRUE(second.inRange);
    {
        SCOPED_TRACE("second step");
        expectStepAsReckoned(second, pointOf(first.point));
    }
    EXPECT_GT(first.working.logLikelihood, logLikelihood5(start));
}

// The forward differences against the analytic gradient at the start: the
// truncation error is about h/2 |L''| <= 1e-7 / 2 x 3e3 = 1.5e-4 and the
// rounding about 2 eps |L| / h ~ 1e-6, so 5e-4 holds with room.
TEST(NewtonStep, GradientIsCloseToTheAnalyticOne) {
    const Point start = {0, 0.6, 0.2, 0.8};
    const Point analytic = analyticGradient5(start);
    const NewtonStep step = newtonStep(TABLE5, DESIGN2, vectorOf(start), 1e-07);
    for (int m = 1; m <= 3; ++m) {
        EXPECT_NEAR(step.derivatives.gradient.value[m], analytic[m], 5e-4) << m;
    }
}

TEST(NewtonStep, RangeTest) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<double> prevalences;  ///< constraints of the design
        std::vector<double> x;            ///< entries 1..K
        bool inRange;
    };
    const Case cases[] = {
        {"inside", {-1, -1}, {0.5, 0.2, 0.9}, true},
        {"a probability exactly 1", {-1, -1}, {0.5, 0.2, 1.0}, false},
        {"a probability exactly 0", {-1, -1}, {0.5, 0.0, 0.9}, false},
        {"a prevalence above 1", {-1, -1}, {1.0000001, 0.2, 0.9}, false},
        {"a probability below 0", {-1, -1}, {0.5, -1e-300, 0.9}, false},
        {"a non-number", {-1, -1}, {0.5, nan, 0.9}, false},
        {"C = 3: prevalences sum to 1.02", {-1, -1, -1}, {0.5, 0.52, 0.2, 0.5, 0.8}, false},
        {"C = 3: prevalences sum to 0.9", {-1, -1, -1}, {0.4, 0.5, 0.2, 0.5, 0.8}, true},
        {"C = 3: prevalences sum to exactly 1", {-1, -1, -1}, {0.5, 0.5, 0.2, 0.5, 0.8}, false},
        // With every prevalence fixed (P = 0) the probabilities are not summed.
        {"P = 0: only each entry", {0.2, 0.3, 0.5}, {0.6, 0.7, 0.8}, true},
        // A fixed prevalence f leaves the dependent class (1 - f) - s: s inside
        // 0..1 is not enough once s reaches 1 - f.
        {"f = 0.4, s = 0.5", {-1, 0.4, -1}, {0.5, 0.2, 0.5, 0.8}, true},
        {"f = 0.4, s = 0.6: dependent exactly 0", {-1, 0.4, -1}, {0.6, 0.2, 0.5, 0.8}, false},
        {"f = 0.4, s = 0.7: dependent negative", {-1, 0.4, -1}, {0.7, 0.2, 0.5, 0.8}, false},
        // In the likelihood's order of operations: (1 - 0.176) - (0.473 + 0.351)
        // is 1.1e-16, though 1 - (0.176 + 0.824) would be 0 ...
        {"f = 0.176, s = 0.824: dependent one ulp above 0",
         {-1, 0.176, -1, -1},
         {0.473, 0.351, 0.2, 0.4, 0.6, 0.8},
         true},
        // ... and (1 - (0.1 + 0.2)) - (0.3 + 0.4) is 0, though 1 - 0.7 is not.
        {"f = 0.1 + 0.2, s = 0.7: dependent exactly 0",
         {-1, 0.1, 0.2, -1, -1},
         {0.3, 0.4, 0.1, 0.3, 0.5, 0.7, 0.9},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> free(c.prevalences.size(), -1.0);
        const Outcome<ClassDesign> design =
            constrainedDesign(static_cast<int>(c.prevalences.size()), c.prevalences, free);
        ASSERT_TRUE(design.ok());
        FreeVector point;
        for (size_t i = 0; i < c.x.size(); ++i) {
            point.value[i + 1] = c.x[i];
        }
        const FreeParameterLayout layout = freeParameterLayout(design.value);
        EXPECT_EQ(freeParametersInRange(layout, point), c.inRange);
        // An accepted point is a proper model as the likelihood builds it.
        if (c.inRange && layout.dependentClass != 0) {
            const WorkingModel working = evaluateFreeParameters(TABLE5, design.value, point);
            EXPECT_GT(working.estimates.prevalence[layout.dependentClass], 0);
        }
    }
}

// Counts only at the extremes pull p2 towards 1: the Newton step from
// p2 = 0.6 on a log likelihood like 250 ln p2^5 would double p2, past 1.
// Not re-evaluated: the working model is the start with its last free
// parameter raised twice by h (as the second derivatives left it); the
// other entries came back by subtraction, within an ulp or two (FIDELITY 19,
// 22).
TEST(NewtonStep, StepPastOneIsRejectedWithTheDerivativesWorkingModel) {
    const ScoreTable table = tableOf(N5, {50, 0, 0, 0, 0, 50});
    const NewtonStep step = newtonStep(table, DESIGN2, vectorOf({0, 0.5, 0.3, 0.6}), 1e-07);
    EXPECT_FALSE(step.inRange);
    const double h = 1e-07;
    EXPECT_NEAR(step.working.estimates.positiveProbability[2], (0.6 + h) + h, 1e-16);
    EXPECT_NEAR(step.working.estimates.positiveProbability[1], 0.3, 1e-16);
    EXPECT_NEAR(step.working.estimates.prevalence[2], 0.5, 1e-16);
}

// No cases at all: the log likelihood is 0 everywhere, every second
// difference is 0 and the first pivot too. The non-numbers that follow fail
// the range test.
TEST(NewtonStep, SingularMatrixIsOutOfRange) {
    const ScoreTable table = tableOf(N5, {0, 0, 0, 0, 0, 0});
    const NewtonStep step = newtonStep(table, DESIGN2, vectorOf({0, 0.5, 0.3, 0.6}), 1e-07);
    EXPECT_FALSE(step.inRange);
    EXPECT_TRUE(step.singular);
    EXPECT_TRUE(std::isnan(step.point.value[1]));
}

}  // namespace

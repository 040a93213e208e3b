// The likelihood of the free parameters, as Newton-Raphson and the standard
// errors see it: the order of the free parameters, the working model a point
// stands for, the derivatives and the inverse taken on it, and designs with
// fixed prevalences beside free ones, where the dependent class takes what
// the fixed and the other free prevalences leave, so that the working model
// at the EM estimates is the fitted model itself.

#include "estimation/likelihood_derivatives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "estimation/model_fixture.h"
#include "estimation/newton_step.h"
#include "estimation/parameter_errors.h"

namespace {

/// Distinct model values, so every packed entry shows where it came from.
double prevalenceOf(int j) {
    return 0.10 + 0.01 * j;
}
double probabilityOf(int j) {
    return 0.30 + 0.01 * j;
}

/// An entry of the packed vector: class j's prevalence (j) or its
/// probability (10 + j).
double packedValue(int code) {
    return code > 10 ? probabilityOf(code - 10) : prevalenceOf(code);
}

Estimates distinctEstimates(int classes) {
    Estimates estimates;
    for (int j = 1; j <= classes; ++j) {
        estimates.prevalence[j] = prevalenceOf(j);
        estimates.positiveProbability[j] = probabilityOf(j);
    }
    return estimates;
}

// The order of the free parameters: the prevalences not fixed other than the
// dependent class (the first not fixed), then the probabilities not fixed.
TEST(FreeParameters, PackedOrderAndDependentClass) {
    struct Case {
        const char* name;
        int trials;
        std::vector<double> prevalences, probabilities;
        int dependent;
        std::vector<int> packed;  ///< j: prevalence of class j; 10 + j: its probability
    };
    const Case cases[] = {
        {"C = 2, nothing fixed", 5, {-1, -1}, {-1, -1}, 1, {2, 11, 12}},
        {"class 1's probability fixed", 3, {-1, -1, -1}, {0.05, -1, -1}, 1, {2, 3, 12, 13}},
        {"class 2's prevalence fixed", 3, {-1, 0.4, -1}, {-1, -1, -1}, 1, {3, 11, 12, 13}},
        {"every prevalence fixed", 3, {0.2, 0.3, 0.5}, {-1, -1, -1}, 0, {11, 12, 13}},
        {"one class", 5, {-1}, {-1}, 1, {11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int classes = static_cast<int>(c.prevalences.size());
        const ScoreTable table = tableOf(c.trials, {5, 5, 5, 5, 5, 5});
        const bool nothingFixed = std::all_of(c.prevalences.begin(), c.prevalences.end(),
                                              [](double v) { return v < 0; }) &&
                                  std::all_of(c.probabilities.begin(), c.probabilities.end(),
                                              [](double v) { return v < 0; });
        const ClassDesign design =
            nothingFixed ? unconstrainedDesign(classes)
                         : constrainedDesign(classes, c.prevalences, c.probabilities).value;
        const FreeParameterLayout layout = freeParameterLayout(design);
        const FreeVector point = packFreeParameters(design, distinctEstimates(classes));
        ASSERT_EQ(layout.total, static_cast<int>(c.packed.size()));
        EXPECT_EQ(layout.dependentClass, c.dependent);
        for (int i = 1; i <= layout.total; ++i) {
            EXPECT_EQ(point.value[i], packedValue(c.packed[i - 1])) << "entry " << i;
        }
        // Read back: every probability returns to its class; fixed values come
        // from the constraints; the dependent class takes what the fixed and
        // the other free ones leave.
        const WorkingModel working = evaluateFreeParameters(table, design, point);
        double freeSum = 0;
        double fixedSum = 0;
        for (int j = 1; j <= classes; ++j) {
            const double probability =
                c.probabilities[j - 1] >= 0 ? c.probabilities[j - 1] : probabilityOf(j);
            EXPECT_EQ(working.estimates.positiveProbability[j], probability) << "class " << j;
            if (c.prevalences[j - 1] >= 0) {
                EXPECT_EQ(working.estimates.prevalence[j], c.prevalences[j - 1]);
                fixedSum += c.prevalences[j - 1];
            } else if (j != c.dependent) {
                EXPECT_EQ(working.estimates.prevalence[j], prevalenceOf(j));
                freeSum += prevalenceOf(j);
            }
        }
        if (c.dependent != 0) {
            EXPECT_DOUBLE_EQ(working.estimates.prevalence[c.dependent], 1 - fixedSum - freeSum);
        }
    }
}

// The working log likelihood is the kernel sum n_k ln(e_k); with the
// prevalences summing to 1 it is the statistics' log likelihood, up to the
// different placement of the binomial coefficient (a few ulps per term).
TEST(FreeParameters, LogLikelihoodMatchesTheFitStatistics) {
    const ScoreTable table = tableOf(4, {30, 20, 15, 20, 15});
    const ClassDesign design = unconstrainedDesign(2);
    const Estimates start = startValues(design);
    const Outcome<FitStatistics> statistics =
        fitStatistics(table, design, modelProbabilities(table, 2, start));
    ASSERT_TRUE(statistics.ok());
    const WorkingModel working =
        evaluateFreeParameters(table, design, packFreeParameters(design, start));
    EXPECT_NEAR(working.logLikelihood, statistics.value.logLikelihood, 1e-10);
}

// A score the working model makes impossible adds nothing, even when observed.
TEST(FreeParameters, ImpossibleScoreAddsNothing) {
    const ScoreTable table = tableOf(3, {10, 0, 0, 4});
    const ClassDesign design = unconstrainedDesign(1);
    Estimates estimates;
    estimates.prevalence[1] = 1;
    estimates.positiveProbability[1] = 0;
    const WorkingModel working =
        evaluateFreeParameters(table, design, packFreeParameters(design, estimates));
    EXPECT_EQ(working.expectedProportion[3], 0.0);
    EXPECT_EQ(working.logLikelihood, 0.0);  // 10 ln(1), score 3 skipped
}

// With K = 1 the second derivative is the second forward difference
// ((L(x+2h) - L(x+h)) - (L(x+h) - L(x))) / h^2 and its inverse the reciprocal.
TEST(FreeParameters, OneParameterSecondDifference) {
    const ScoreTable table = tableOf(5, {3, 9, 20, 31, 25, 12});
    const ClassDesign design = unconstrainedDesign(1);
    const double h = 5e-06;
    const double x = 0.6;
    FreeVector point;
    point.value[1] = x;
    const SecondDerivatives d = secondDerivatives(table, design, point, h);
    const MatrixInverse inverse = invertMatrix(d.hessian, 1);
    ASSERT_FALSE(inverse.singular);
    auto logLikelihoodAt = [&](double p) {
        FreeVector at;
        at.value[1] = p;
        return evaluateFreeParameters(table, design, at).logLikelihood;
    };
    const double l0 = logLikelihoodAt(x), l1 = logLikelihoodAt(x + h),
                 l2 = logLikelihoodAt((x + h) + h);  // the step is added twice
    const double expected = ((l2 - l1) / h - (l1 - l0) / h) / h;
    EXPECT_EQ(d.hessian.entry[1][1], expected);
    EXPECT_EQ(inverse.inverse.entry[1][1], 1 / expected);
    // The analytic value -sum n_k (k/p^2 + (N-k)/(1-p)^2): the difference is
    // centred at x + h (relative error about h |L'''/L''| ~ 1e-5) and loses
    // about eps |L| / h^2 ~ 1e-2 absolute to rounding, against |L''| ~ 2e3.
    double analytic = 0;
    for (int k = 0; k <= 5; ++k) {
        analytic -= table.count[k] * (k / (x * x) + (5 - k) / ((1 - x) * (1 - x)));
    }
    EXPECT_NEAR(d.hessian.entry[1][1], analytic, 1e-3 * std::fabs(analytic));
}

// The inverse of the numerical second derivatives of the worked example
// (K = 3), multiplied by the matrix, is the identity to rounding: entries of
// the matrix are up to ~1e4, the inverse's up to ~1e-2.
TEST(FreeParameters, InverseTimesMatrixIsIdentity) {
    const ScoreTable table = tableOf(4, {30, 20, 15, 20, 15});
    const ClassDesign design = unconstrainedDesign(2);
    const FitResult fit = fitToCriterion(table, design);
    const SecondDerivatives d =
        secondDerivatives(table, design, packFreeParameters(design, fit.estimates), 5e-06);
    const MatrixInverse inverse = invertMatrix(d.hessian, 3);
    ASSERT_FALSE(inverse.singular);
    for (int r = 1; r <= 3; ++r) {
        for (int c = 1; c <= 3; ++c) {
            EXPECT_EQ(d.hessian.entry[r][c], d.hessian.entry[c][r]);
            double product = 0;
            for (int m = 1; m <= 3; ++m) {
                product += inverse.inverse.entry[r][m] * d.hessian.entry[m][c];
            }
            EXPECT_NEAR(product, r == c ? 1.0 : 0.0, 1e-10) << r << "," << c;
        }
    }
}

// Gauss-Jordan against a hand inverse, and a zero pivot as a singular value.
TEST(MatrixInverse, HandInverseAndSingularMatrix) {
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

struct FixedBesideFreeCase {
    const char* name;
    int trials;
    std::vector<double> counts;
    std::vector<double> prevalences;    ///< constraints; -1 leaves a prevalence free
    std::vector<double> probabilities;  ///< constraints; -1 leaves a probability free
    /// The second derivatives at the estimates have an inverse: false when
    /// the free parameters outnumber the independent score proportions (the
    /// fit is then exact and the matrix singular up to rounding).
    bool regular;
    /// No free estimate on the boundary: the EM estimates are then an
    /// interior maximum, and a Newton step from them can gain no more than
    /// the slow last passes of EM left (a few 1e-7 in log L).
    bool interior;
};

const FixedBesideFreeCase CASES[] = {
    {"one of three fixed at one half, more parameters than proportions",
     3,
     {40, 20, 20, 40},
     {0.5, -1, -1},
     {-1, -1, -1},
     false,
     true},
    {"one of five fixed, two free ones empty, four probabilities fixed",
     8,
     {2, 5, 7, 9, 5, 7, 7, 7, 1},
     {-1, -1, -1, 0.39, -1},
     {0.704, 0.685, 0.556, 0.109, -1},
     true,
     false},
    {"the middle one of three fixed",
     8,
     {22, 25, 14, 9, 8, 11, 17, 24, 30},
     {-1, 0.2, -1},
     {-1, -1, -1},
     true,
     true},
    {"two of three fixed, the last derived",
     4,
     {30, 20, 15, 20, 15},
     {0.2, 0.3, -1},
     {-1, -1, -1},
     true,
     true},
};

TEST(FixedBesideFreePrevalences, PackedEstimatesAreTheFittedModel) {
    for (const FixedBesideFreeCase& c : CASES) {
        SCOPED_TRACE(c.name);
        const int classes = static_cast<int>(c.prevalences.size());
        const ScoreTable table = makeScoreTable(c.trials, c.counts);
        const Outcome<ClassDesign> design =
            constrainedDesign(classes, c.prevalences, c.probabilities);
        ASSERT_TRUE(design.ok());
        const Outcome<FitResult> fit = fitModel(table, design.value, startValues(design.value));
        ASSERT_TRUE(fit.ok());
        const Estimates& estimates = fit.value.estimates;

        const FreeVector point = packFreeParameters(design.value, estimates);
        const WorkingModel working = evaluateFreeParameters(table, design.value, point);
        double sum = 0;
        for (int j = 1; j <= classes; ++j) {
            sum = sum + working.estimates.prevalence[j];
            EXPECT_NEAR(working.estimates.prevalence[j], estimates.prevalence[j], 4 * DBL_EPSILON)
                << j;
            EXPECT_EQ(working.estimates.positiveProbability[j], estimates.positiveProbability[j])
                << j;
        }
        EXPECT_NEAR(sum, 1.0, 8 * DBL_EPSILON);
        // The kernel sum and the statistics place the binomial coefficient
        // differently: a few ulps of each term of size |log L|.
        const double logLikelihood = fit.value.statistics.logLikelihood;
        EXPECT_NEAR(working.logLikelihood, logLikelihood, 1e-12 * std::fabs(logLikelihood));

        const StandardErrors errors =
            standardErrors(trialsTableOfScores(table), design.value, estimates);
        EXPECT_EQ(errors.failed, !c.regular);
        if (c.regular) {
            for (int j = 1; j <= classes; ++j) {
                EXPECT_TRUE(std::isfinite(errors.prevalence[j]) && errors.prevalence[j] >= 0) << j;
                EXPECT_TRUE(std::isfinite(errors.probability[j]) && errors.probability[j] >= 0)
                    << j;
            }
        }
        if (c.regular && c.interior) {
            const NewtonStep step = newtonStep(table, design.value, point, NEWTON_DIFFERENCE_STEP);
            ASSERT_TRUE(step.inRange);
            EXPECT_NEAR(step.working.logLikelihood, working.logLikelihood, 1e-5);
        }
    }
}

}  // namespace

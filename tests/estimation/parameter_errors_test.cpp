#include "estimation/parameter_errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "estimation/model_fixture.h"
#include "estimation/trials_model.h"
#include "support/trials_cells.h"

namespace {

// One class: the information of the binomial MLE p is N M / (p (1 - p)), so
// the standard error is sqrt(p (1 - p) / (N M)). The numerical second
// derivative (h = 5e-6) is off by a relative ~1e-5 (centred at p + h) plus
// rounding ~1e-5; the square root halves that. 1e-4 relative covers it.
TEST(StandardErrors, OneClassMatchesTheBinomialValue) {
    const ScoreTable table = tableOf(5, {3, 9, 20, 31, 25, 12});
    const ClassDesign design = unconstrainedDesign(1);
    const FitResult fit = fitToCriterion(table, design);
    const StandardErrors errors = standardErrors(trialsTableOfScores(table), design, fit.estimates);
    ASSERT_FALSE(errors.failed);
    const double p = fit.estimates.positiveProbability[1];
    const double binomial = std::sqrt(p * (1 - p) / (5 * table.totalCases));
    EXPECT_NEAR(errors.probability[1], binomial, 1e-4 * binomial);
    EXPECT_EQ(errors.prevalence[1], 0.0);  // the prevalence 1 is no parameter
}

// The dependent prevalence is 1 minus the others: with C = 3 its variance is
// var(a) + var(b) + 2 cov(a, b) of the prevalences of classes 2 and 3.
TEST(StandardErrors, DependentPrevalenceCarriesTheCovarianceBlock) {
    const ScoreTable table = tableOf(8, {22, 25, 14, 9, 8, 11, 17, 24, 30});
    const ClassDesign design = unconstrainedDesign(3);
    const FitResult fit = fitToCriterion(table, design);
    const StandardErrors errors = standardErrors(trialsTableOfScores(table), design, fit.estimates);
    ASSERT_FALSE(errors.failed);
    const SecondDerivatives d = secondDerivatives(
        table, design, packFreeParameters(design, fit.estimates), STANDARD_ERROR_DIFFERENCE_STEP);
    const MatrixInverse inverse = invertMatrix(d.hessian, 5);
    const auto& entry = inverse.inverse.entry;
    const double variance = -entry[1][1] - entry[2][2] - 2 * entry[1][2];
    EXPECT_NEAR(errors.prevalence[1], std::sqrt(variance), 1e-12 * std::sqrt(variance));
    EXPECT_EQ(errors.prevalence[2], std::sqrt(errors.variance.value[1]));
    EXPECT_EQ(errors.prevalence[3], std::sqrt(errors.variance.value[2]));
    for (int j = 1; j <= 3; ++j) {
        EXPECT_EQ(errors.probability[j], std::sqrt(errors.variance.value[2 + j]));
    }
}

// Every prevalence fixed: no dependent class; only the free probabilities
// get standard errors, the fixed parameters keep 0.
TEST(StandardErrors, OnlyFreeParametersGetStandardErrors) {
    const ScoreTable table = tableOf(4, {30, 20, 15, 20, 15});
    const ClassDesign design = fixedDesign({0.5, 0.5}, {-1, 0.75});
    const FitResult fit = fitToCriterion(table, design);
    const StandardErrors errors = standardErrors(trialsTableOfScores(table), design, fit.estimates);
    ASSERT_FALSE(errors.failed);
    EXPECT_EQ(freeParameterLayout(design).dependentClass, 0);
    EXPECT_EQ(errors.prevalence[1], 0.0);
    EXPECT_EQ(errors.prevalence[2], 0.0);
    EXPECT_GT(errors.probability[1], 0.0);
    EXPECT_EQ(errors.probability[2], 0.0);
}

// The covariances of all 2C parameters: each variance is the square of the
// parameter's standard error (the dependent prevalence's too), and since the
// prevalences sum to 1 their covariances with any parameter sum to 0. A
// fixed parameter has none (0); one held on the boundary, or every one when
// the standard errors failed, has no value (NaN). The matrix is symmetric to
// the bit, though the inverse it comes from is so only up to rounding.
TEST(StandardErrors, CovarianceOfAllParameters) {
    struct Case {
        const char* name;
        ScoreTable table;
        ClassDesign design;
    };
    const Case cases[] = {
        {"nothing fixed", tableOf(8, {22, 25, 14, 9, 8, 11, 17, 24, 30}), unconstrainedDesign(3)},
        {"one prevalence and one probability fixed", tableOf(8, {22, 25, 14, 9, 8, 11, 17, 24, 30}),
         fixedDesign({-1, 0.3, -1}, {-1, -1, 0.9})},
        {"every prevalence fixed", tableOf(4, {30, 20, 15, 20, 15}),
         fixedDesign({0.5, 0.5}, {-1, 0.75})},
        {"class 2 empties", tableOf(9, {24, 0, 0, 0, 0, 0, 0, 0, 0, 20}), unconstrainedDesign(3)},
        {"one class", tableOf(5, {3, 9, 20, 31, 25, 12}), unconstrainedDesign(1)},
        // More classes than the interactive program asks for: the matrix
        // holds every parameter of the core's largest design.
        {"six classes", tableOf(12, {40, 31, 12, 9, 14, 22, 30, 21, 11, 9, 16, 28, 44}),
         unconstrainedDesign(6)},
        {"singular: failed", tableOf(4, {30, 20, 15, 20, 15}), fixedDesign({0.0, 1.0}, {-1, -1})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int classes = classCount(c.design);
        const FitResult fit = fitToCriterion(c.table, c.design);
        const StandardErrors errors =
            standardErrors(trialsTableOfScores(c.table), c.design, fit.estimates);
        const ParameterCovariance all = parameterCovariance(errors, classes);
        const auto& cov = all.entry;
        for (int j = 1; j <= classes; ++j) {
            const struct {
                int place;
                bool fixed, held;
                double error;
            } parameters[] = {
                {j, c.design.constraintsInUse && c.design.prevalenceFixed[j],
                 errors.prevalenceOnBoundary[j], errors.prevalence[j]},
                {classes + j, c.design.constraintsInUse && c.design.probabilityFixed[j],
                 errors.probabilityOnBoundary[j], errors.probability[j]},
            };
            for (const auto& p : parameters) {
                SCOPED_TRACE(p.place);
                if (errors.failed || p.held) {
                    EXPECT_TRUE(std::isnan(cov[p.place][p.place]));
                } else if (p.fixed || (classes == 1 && p.place == 1)) {
                    EXPECT_EQ(cov[p.place][p.place], 0.0);
                } else {
                    EXPECT_EQ(std::pow(cov[p.place][p.place], 0.5), p.error);
                }
            }
        }
        for (int row = 1; row <= 2 * classes; ++row) {
            double sum = 0;
            double scale = 0;
            for (int col = 1; col <= 2 * classes; ++col) {
                EXPECT_TRUE(cov[row][col] == cov[col][row] ||
                            (std::isnan(cov[row][col]) && std::isnan(cov[col][row])))
                    << row << ", " << col;
                if (col <= classes && !std::isnan(cov[row][col])) {
                    sum += cov[row][col];
                    scale = std::max(scale, std::fabs(cov[row][col]));
                }
            }
            EXPECT_LE(std::fabs(sum), 1e-12 * scale) << row;
        }
    }
}

// A class fixed at prevalence 0 leaves the likelihood flat in its
// probability: the second derivatives are exactly singular, and the
// non-numbers of the inverse fail the variance test.
TEST(StandardErrors, SingularSecondDerivativesFail) {
    const ScoreTable table = tableOf(4, {30, 20, 15, 20, 15});
    const ClassDesign design = fixedDesign({0.0, 1.0}, {-1, -1});
    const FitResult fit = fitToCriterion(table, design);
    const StandardErrors errors = standardErrors(trialsTableOfScores(table), design, fit.estimates);
    EXPECT_TRUE(errors.failed);
    for (int j = 1; j <= 2; ++j) {
        EXPECT_EQ(errors.prevalence[j], 0.0);
        EXPECT_EQ(errors.probability[j], 0.0);
    }
}

// Stopped after one pass (as by Esc), five classes are far from the maximum:
// the second derivatives are not negative definite, a variance comes out
// negative, and no standard error is reported.
TEST(StandardErrors, FarFromTheMaximumFails) {
    const ScoreTable table = tableOf(12, {61, 47, 35, 28, 24, 22, 23, 26, 31, 38, 46, 55, 64});
    const ClassDesign design = unconstrainedDesign(5);
    const FitResult fit = fitToCriterion(table, design, 1);
    const StandardErrors errors = standardErrors(trialsTableOfScores(table), design, fit.estimates);
    EXPECT_TRUE(errors.failed);
    bool someNegative = false;
    for (int k = 1; k <= 9; ++k) {
        someNegative = someNegative || errors.variance.value[k] < 0;
    }
    EXPECT_TRUE(someNegative);
    for (int j = 1; j <= 5; ++j) {
        EXPECT_EQ(errors.prevalence[j], 0.0);
        EXPECT_EQ(errors.probability[j], 0.0);
    }
}

// The facts of the matrix inverted: a well-identified fit is at a strict
// maximum with a modest condition number; the singular fit and the fit far
// from its maximum say why they failed.
TEST(StandardErrors, TheMatrixSaysWhetherItCanGiveThem) {
    const ScoreTable table = tableOf(4, {30, 20, 15, 20, 15});
    const ClassDesign two = unconstrainedDesign(2);
    const StandardErrors good =
        standardErrors(trialsTableOfScores(table), two, fitToCriterion(table, two).estimates);
    ASSERT_FALSE(good.failed);
    EXPECT_EQ(good.parameters, 3);
    EXPECT_TRUE(good.negativeDefinite);
    EXPECT_GE(good.conditionNumber, 1.0);
    EXPECT_LT(good.conditionNumber, UNRELIABLE_CONDITION_NUMBER);
    EXPECT_FALSE(standardErrorsUnreliable(good));

    const ClassDesign held = fixedDesign({0.0, 1.0}, {-1, -1});
    const StandardErrors singular =
        standardErrors(trialsTableOfScores(table), held, fitToCriterion(table, held).estimates);
    EXPECT_TRUE(singular.failed);
    EXPECT_TRUE(singular.singular);
    EXPECT_FALSE(singular.negativeDefinite);
    EXPECT_FALSE(standardErrorsUnreliable(singular));  // failed, not merely unreliable

    const ScoreTable wide = tableOf(12, {61, 47, 35, 28, 24, 22, 23, 26, 31, 38, 46, 55, 64});
    const ClassDesign five = unconstrainedDesign(5);
    const StandardErrors far =
        standardErrors(trialsTableOfScores(wide), five, fitToCriterion(wide, five, 1).estimates);
    ASSERT_TRUE(far.failed);
    EXPECT_FALSE(far.singular);
    EXPECT_FALSE(far.negativeDefinite);
    ASSERT_GE(far.failedParameter, 1);
    const double variance = far.variance.value[far.failedParameter];
    EXPECT_FALSE(variance >= 0 && std::isfinite(variance)) << variance;
    for (int k = 1; k < far.failedParameter; ++k) {
        EXPECT_TRUE(far.variance.value[k] >= 0 && std::isfinite(far.variance.value[k])) << k;
    }
    EXPECT_GE(far.failedSlot.classNumber, 1);
}

// Jacobi rotations against matrices whose eigenvalues are known.
TEST(StandardErrors, SymmetricEigenvalues) {
    struct Case {
        std::vector<std::vector<double>> matrix;
        std::vector<double> eigenvalues;
    };
    const Case cases[] = {
        {{{-3}}, {-3}},
        {{{2, 1}, {1, 2}}, {1, 3}},
        {{{-2, 0, 0}, {0, -5, 0}, {0, 0, 1e-9}}, {-5, -2, 1e-9}},
        {{{4, 1, 2}, {1, 3, 0}, {2, 0, 5}},
         {1.854897308799577, 3.4760236029181342, 6.6690790882822872}},
    };
    for (const Case& c : cases) {
        const int size = static_cast<int>(c.matrix.size());
        FreeMatrix m;
        for (int r = 1; r <= size; ++r) {
            for (int k = 1; k <= size; ++k) {
                m.entry[r][k] = c.matrix[r - 1][k - 1];
            }
        }
        const FreeVector found = symmetricEigenvalues(m, size);
        std::vector<double> sorted(found.value + 1, found.value + size + 1);
        std::sort(sorted.begin(), sorted.end());
        for (int k = 0; k < size; ++k) {
            EXPECT_NEAR(sorted[k], c.eigenvalues[k], 1e-12 * (1 + std::fabs(c.eigenvalues[k])))
                << "size " << size << ", eigenvalue " << k;
        }
    }
}

/// A design with the given values fixed as they stand (no prevalence derived).
ClassDesign heldDesign(const std::vector<double>& prevalences,
                       const std::vector<double>& probabilities) {
    ClassDesign design;
    design.classes = static_cast<int>(prevalences.size());
    design.constraintsInUse = true;
    for (int j = 1; j <= classCount(design); ++j) {
        design.prevalenceConstraint[j] = prevalences[j - 1];
        design.prevalenceFixed[j] = prevalences[j - 1] >= 0;
        design.fixedPrevalenceCount += design.prevalenceFixed[j] ? 1 : 0;
        design.probabilityConstraint[j] = probabilities[j - 1];
        design.probabilityFixed[j] = probabilities[j - 1] >= 0;
        design.fixedProbabilityCount += design.probabilityFixed[j] ? 1 : 0;
    }
    const int c = classCount(design);
    design.fixedPrevalenceCount = std::min(fixedPrevalenceTotal(design), c - 1);
    design.freeParameterCount =
        2 * c - 1 - fixedPrevalenceTotal(design) - fixedProbabilityTotal(design);
    return design;
}

// Estimates at 0 or 1 (cases only at scores 0 and N, a class that empties)
// get no standard error: they are held at their values while the second
// derivatives are formed. The others come out as if a constraint file had
// fixed those estimates at exactly the values they reached (FIDELITY 25).
TEST(StandardErrors, EstimatesOnTheBoundaryAreHeldAsIfFixed) {
    struct Case {
        const char* name;
        int trials;
        int classes;
        std::initializer_list<double> counts;
        std::vector<double> prevalences;    // constraints, or {} for none
        std::vector<double> probabilities;  // constraints, or {} for none
        std::vector<int> prevalenceBound;
        std::vector<int> probabilityBound;
    };
    const Case cases[] = {
        {"scores 0 and N only", 9, 2, {24, 0, 0, 0, 0, 0, 0, 0, 0, 20}, {}, {}, {0, 0}, {1, 1}},
        {"class 2 empties", 9, 3, {24, 0, 0, 0, 0, 0, 0, 0, 0, 20}, {}, {}, {0, 1, 0}, {1, 1, 1}},
        {"fixed class empties",
         4,
         3,
         {10, 0, 0, 0, 10},
         {-1, -1, -1},
         {-1, -1, 0.5},
         {0, 0, 1},
         {1, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScoreTable table = tableOf(c.trials, c.counts);
        const ClassDesign design = c.prevalences.empty()
                                       ? unconstrainedDesign(c.classes)
                                       : heldDesign(c.prevalences, c.probabilities);
        const FitResult fit = fitToCriterion(table, design);
        const StandardErrors held =
            standardErrors(trialsTableOfScores(table), design, fit.estimates);
        ASSERT_FALSE(held.failed);
        for (int j = 1; j <= c.classes; ++j) {
            EXPECT_EQ(held.prevalenceOnBoundary[j], c.prevalenceBound[j - 1] == 1) << j;
            EXPECT_EQ(held.probabilityOnBoundary[j], c.probabilityBound[j - 1] == 1) << j;
        }

        // The same estimates with the held ones fixed by constraints.
        std::vector<double> prevalences, probabilities;
        for (int j = 1; j <= c.classes; ++j) {
            const bool prevalenceHeld = held.prevalenceOnBoundary[j] || design.prevalenceFixed[j];
            prevalences.push_back(prevalenceHeld ? fit.estimates.prevalence[j] : -1);
            const bool probabilityHeld =
                held.probabilityOnBoundary[j] || design.probabilityFixed[j];
            probabilities.push_back(probabilityHeld ? fit.estimates.positiveProbability[j] : -1);
        }
        const StandardErrors fixed = standardErrors(
            trialsTableOfScores(table), heldDesign(prevalences, probabilities), fit.estimates);
        ASSERT_FALSE(fixed.failed);
        for (int j = 1; j <= c.classes; ++j) {
            EXPECT_FALSE(fixed.prevalenceOnBoundary[j]) << j;
            EXPECT_FALSE(fixed.probabilityOnBoundary[j]) << j;
            EXPECT_TRUE(std::isfinite(held.prevalence[j])) << j;
            EXPECT_TRUE(std::isfinite(held.probability[j])) << j;
            EXPECT_EQ(held.prevalence[j], fixed.prevalence[j]) << j;
            EXPECT_EQ(held.probability[j], fixed.probability[j]) << j;
        }
    }
}

// A single class: its prevalence 1 is no estimate and keeps its standard
// error 0; a probability of 1 is on the boundary.
TEST(StandardErrors, OneClassAtScoreNHasItsProbabilityBound) {
    const ScoreTable table = tableOf(12, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3});
    const ClassDesign design = unconstrainedDesign(1);
    const FitResult fit = fitToCriterion(table, design);
    const StandardErrors errors = standardErrors(trialsTableOfScores(table), design, fit.estimates);
    ASSERT_FALSE(errors.failed);
    EXPECT_FALSE(errors.prevalenceOnBoundary[1]);
    EXPECT_EQ(errors.prevalence[1], 0.0);
    EXPECT_TRUE(errors.probabilityOnBoundary[1]);
    EXPECT_EQ(design.freeParameterCount, 1);
}

// One class over several numbers of trials: p is the positives over the
// trials, its information T / (p (1 - p)) with T the trials of all cases,
// and the analytic second derivative gives the standard error to the
// rounding of the sums.
TEST(TrialsStandardErrors, OneClassMatchesTheBinomialValueOverAllTrials) {
    const TrialsTable table = trialsTable({{1, 1, 4}, {3, 0, 2}, {3, 2, 7}, {8, 5, 3}, {8, 8, 1}});
    const double p = table.totalPositives / table.totalTrials;
    const StandardErrors errors =
        standardErrors(table, unconstrainedDesign(1), estimatesOf({1}, {p}));
    ASSERT_FALSE(errors.failed);
    const double binomial = std::sqrt(p * (1 - p) / table.totalTrials);
    EXPECT_NEAR(errors.probability[1], binomial, 1e-14 * binomial);
    EXPECT_EQ(errors.prevalence[1], 0.0);
}

// Cells of one n: the standard errors of the score table, whose numerical
// second derivatives are off by a relative ~1e-5 (1e-4 covers them after
// the square root), with the same boundary marks; the dependent prevalence
// is there too.
TEST(TrialsStandardErrors, CellsOfOneNumberOfTrialsGiveTheScoreTablesErrors) {
    struct Case {
        const char* name;
        ScoreTable table;
        ClassDesign design;
    };
    const Case cases[] = {
        {"three classes", tableOf(8, {22, 25, 14, 9, 8, 11, 17, 24, 30}), unconstrainedDesign(3)},
        {"a prevalence fixed", tableOf(8, {22, 25, 14, 9, 8, 11, 17, 24, 30}),
         fixedDesign({-1, 0.3, -1}, {-1, -1, -1})},
        {"scores 0 and N only", tableOf(9, {24, 0, 0, 0, 0, 0, 0, 0, 0, 20}),
         unconstrainedDesign(2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FitResult fit = fitToCriterion(c.table, c.design);
        const StandardErrors fixed =
            standardErrors(trialsTableOfScores(c.table), c.design, fit.estimates);
        const StandardErrors general =
            standardErrors(trialsTable(cellsOfTable(c.table)), c.design, fit.estimates);
        const StandardErrors exact = standardErrors(trialsTableOfScores(c.table), c.design,
                                                    fit.estimates, StandardErrorMethod::ANALYTIC);
        ASSERT_FALSE(fixed.failed);
        ASSERT_FALSE(general.failed);
        ASSERT_FALSE(exact.failed);
        EXPECT_EQ(general.parameters, fixed.parameters);
        EXPECT_EQ(fixed.method, StandardErrorMethod::NUMERICAL);
        EXPECT_EQ(general.method, StandardErrorMethod::ANALYTIC);
        EXPECT_EQ(exact.method, StandardErrorMethod::ANALYTIC);
        EXPECT_NEAR(exact.conditionNumber, general.conditionNumber, 1e-9 * general.conditionNumber);
        for (int j = 1; j <= classCount(c.design); ++j) {
            // The score table's closed form and the cells' log space: the
            // same information to the rounding of their sums.
            EXPECT_NEAR(exact.prevalence[j], general.prevalence[j], 1e-10 * general.prevalence[j]);
            EXPECT_NEAR(exact.probability[j], general.probability[j],
                        1e-10 * general.probability[j]);
            EXPECT_EQ(general.prevalenceOnBoundary[j], fixed.prevalenceOnBoundary[j]) << j;
            EXPECT_EQ(general.probabilityOnBoundary[j], fixed.probabilityOnBoundary[j]) << j;
            EXPECT_NEAR(general.prevalence[j], fixed.prevalence[j], 1e-4 * fixed.prevalence[j])
                << j;
            EXPECT_NEAR(general.probability[j], fixed.probability[j], 1e-4 * fixed.probability[j])
                << j;
        }
    }
}

// Away from a maximum the dependent prevalence's variance, the sum of the
// prevalences' covariance block, can be below 0 while every free
// parameter's is positive: it is kept as it is (the interactive report's
// figure) and marked, by either method. A prevalence that is 1 minus
// prevalences all held on the boundary is derived, with no error of its own.
TEST(StandardErrors, NegativeAndDerivedPrevalencesAreMarked) {
    const ScoreTable table = tableOf(4, {6, 30, 15, 27, 2});
    const ClassDesign three = unconstrainedDesign(3);
    const Estimates e =
        estimatesOf({0.090546499181739459, 0.60862720699405071, 0.30082629382420994},
                    {0.5288823169070791, 0.85705006398663086, 0.2807826080630122});
    for (const StandardErrors& errors :
         {standardErrors(trialsTableOfScores(table), three, e),
          standardErrors(trialsTableOfScores(table), three, e, StandardErrorMethod::ANALYTIC)}) {
        ASSERT_FALSE(errors.failed);
        EXPECT_EQ(errors.layout.dependentClass, 1);
        EXPECT_LT(errors.prevalence[1], 0);
        EXPECT_TRUE(dependentVarianceNegative(errors, 1));
        EXPECT_FALSE(dependentVarianceNegative(errors, 2));
        EXPECT_FALSE(errors.prevalenceDerived[1]);
    }
    const ClassDesign two = unconstrainedDesign(2);
    const FitResult fit = fitToCriterion(tableOf(4, {30, 20, 15, 20, 15}), two);
    const StandardErrors inside =
        standardErrors(trialsTableOfScores(tableOf(4, {30, 20, 15, 20, 15})), two, fit.estimates,
                       StandardErrorMethod::ANALYTIC);
    EXPECT_FALSE(inside.prevalenceDerived[1]);
    // Class 1 fixed at 0.4, class 2 empty at P 1 and held: class 3 is 0.6
    // by both.
    const StandardErrors held =
        standardErrors(trialsTableOfScores(tableOf(4, {30, 20, 15, 20, 15})),
                       fixedDesign({0.4, -1, -1}, {-1, -1, -1}),
                       estimatesOf({0.4, 0, 0.6}, {0.2, 1, 0.7}), StandardErrorMethod::ANALYTIC);
    ASSERT_FALSE(held.failed);
    EXPECT_TRUE(held.prevalenceOnBoundary[2]);
    EXPECT_EQ(held.layout.dependentClass, 3);
    EXPECT_TRUE(held.prevalenceDerived[3]);
    EXPECT_FALSE(dependentVarianceNegative(held, 3));
}

// Estimates that make an observed cell impossible have no second
// derivatives: the errors fail, singular.
TEST(TrialsStandardErrors, AnImpossibleCellFails) {
    const TrialsTable table = trialsTable({{4, 0, 30}, {6, 6, 15}, {6, 2, 5}});
    const StandardErrors errors =
        standardErrors(table, unconstrainedDesign(2), estimatesOf({0.5, 0.5}, {0.3, 1.0}));
    EXPECT_FALSE(errors.failed);
    const StandardErrors none =
        standardErrors(table, fixedDesign({-1, -1}, {0.0, 1.0}), estimatesOf({0.5, 0.5}, {0, 1}));
    EXPECT_TRUE(none.failed);
    EXPECT_TRUE(none.singular);
}

}  // namespace

#include "estimation/free_parameter_likelihood.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/screen_scheme.h"
#include "console/screen_grid.h"
#include "estimation/model_fixture.h"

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

void setDistinctParameters(int classes) {
    for (int j = 1; j <= classes; ++j) {
        classParameters.prevalence[j] = prevalenceOf(j);
        classParameters.positiveProbability[j] = probabilityOf(j);
    }
}

/// Observed counts into the workspace, as the two callers do.
void copyCounts() {
    for (int k = 0; k <= trialCount(); ++k) {
        newtonWorkspace.workingCount[k] = frequencyTable.count[k];
    }
}

// The order of the free parameters: the prevalences not fixed other than the
// dependent class (the first not fixed), then the probabilities not fixed.
TEST(FreeParameters, PackedOrderAndDependentClass) {
    struct Case {
        const char* name;
        int trials, classes;
        std::vector<double> prevalences, probabilities;
        float fixedPrevalences;
        int dependent;
        std::vector<int> packed;  ///< j: prevalence of class j; 10 + j: its probability
    };
    const Case cases[] = {
        {"C = 2, nothing fixed", 5, 2, {-1, -1}, {-1, -1}, 0, 1, {2, 11, 12}},
        {"class 1's probability fixed", 3, 3, {-1, -1, -1}, {0.05, -1, -1}, 0, 1, {2, 3, 12, 13}},
        {"class 2's prevalence fixed", 3, 3, {-1, 0.4, -1}, {-1, -1, -1}, 1, 1, {3, 11, 12, 13}},
        {"every prevalence fixed", 3, 3, {0.2, 0.3, 0.5}, {-1, -1, -1}, 2, 0, {11, 12, 13}},
        {"one class", 5, 1, {-1}, {-1}, 0, 1, {11}},
    };
    for (const Case& c : cases) {
        setUpDesign(c.trials, c.classes, {5, 5, 5, 5, 5, 5});
        fixParameters({}, {}, 0);
        for (int j = 1; j <= c.classes; ++j) {
            classParameters.prevalenceConstraint[j] = c.prevalences[j - 1];
            classParameters.prevalenceFixed[j] = c.prevalences[j - 1] >= 0;
            classParameters.probabilityConstraint[j] = c.probabilities[j - 1];
            classParameters.probabilityFixed[j] = c.probabilities[j - 1] >= 0;
        }
        float fixedProbabilities = 0;
        for (double value : c.probabilities) {
            fixedProbabilities += value >= 0;
        }
        classParameters.fixedPrevalenceCount = c.fixedPrevalences;
        classParameters.fixedProbabilityCount = fixedProbabilities;
        classParameters.freeParameterCount =
            2.0f * c.classes - 1 - c.fixedPrevalences - fixedProbabilities;
        setDistinctParameters(c.classes);
        copyCounts();
        packFreeParameters();
        SCOPED_TRACE(c.name);
        ASSERT_EQ(freeParameterTotal(), static_cast<int>(c.packed.size()));
        EXPECT_EQ(newtonWorkspace.dependentClass, c.dependent);
        for (int i = 1; i <= freeParameterTotal(); ++i) {
            EXPECT_EQ(newtonWorkspace.freeParameter[i], packedValue(c.packed[i - 1]))
                << "entry " << i;
        }
        // Read back: every probability returns to its class; fixed values come
        // from the constraints; the dependent class takes what the fixed and
        // the other free ones leave.
        double freeSum = 0;
        double fixedSum = 0;
        for (int j = 1; j <= c.classes; ++j) {
            const double probability =
                c.probabilities[j - 1] >= 0 ? c.probabilities[j - 1] : probabilityOf(j);
            EXPECT_EQ(newtonWorkspace.workingProbability[j], probability) << "class " << j;
            if (c.prevalences[j - 1] >= 0) {
                EXPECT_EQ(newtonWorkspace.workingPrevalence[j], c.prevalences[j - 1]);
                fixedSum += c.prevalences[j - 1];
            } else if (j != c.dependent) {
                EXPECT_EQ(newtonWorkspace.workingPrevalence[j], prevalenceOf(j));
                freeSum += prevalenceOf(j);
            }
        }
        if (c.dependent != 0) {
            EXPECT_DOUBLE_EQ(newtonWorkspace.workingPrevalence[c.dependent],
                             1 - fixedSum - freeSum);
        }
        EXPECT_EQ(newtonWorkspace.previousWorkingLogLikelihood,
                  newtonWorkspace.workingLogLikelihood);
    }
}

// The working log likelihood is the kernel sum n_k ln(e_k); with the
// prevalences summing to 1 it is the statistics' log likelihood, up to the
// different placement of the binomial coefficient (a few ulps per term).
TEST(FreeParameters, LogLikelihoodMatchesTheFitStatistics) {
    setUpDesign(4, 2, {30, 20, 15, 20, 15});
    setStartValues();
    computeJointProbabilities();
    accumulateFitStatistics();
    copyCounts();
    packFreeParameters();
    EXPECT_NEAR(newtonWorkspace.workingLogLikelihood, fitSummary.logLikelihood, 1e-10);
}

// A score the working model makes impossible adds nothing, even when observed.
TEST(FreeParameters, ImpossibleScoreAddsNothing) {
    setUpDesign(3, 1, {10, 0, 0, 4});
    classParameters.prevalence[1] = 1;
    classParameters.positiveProbability[1] = 0;
    copyCounts();
    packFreeParameters();
    EXPECT_EQ(newtonWorkspace.workingExpectedProportion[3], 0.0);
    EXPECT_EQ(newtonWorkspace.workingLogLikelihood, 0.0);  // 10 ln(1), score 3 skipped
}

// With K = 1 the second derivative is the second forward difference
// ((L(x+2h) - L(x+h)) - (L(x+h) - L(x))) / h^2 and its inverse the reciprocal.
TEST(FreeParameters, OneParameterSecondDifference) {
    setUpDesign(5, 1, {3, 9, 20, 31, 25, 12});
    classParameters.prevalence[1] = 1;
    classParameters.positiveProbability[1] = 0.6;
    copyCounts();
    newtonWorkspace.differenceStep = 5e-06;
    const double h = 5e-06;
    packFreeParameters();
    computeGradient(1);
    computeHessian();
    ASSERT_TRUE(invertHessian());
    auto logLikelihoodAt = [](double p) {
        newtonWorkspace.freeParameter[1] = p;
        evaluateFreeParameters();
        return newtonWorkspace.workingLogLikelihood;
    };
    const double x = 0.6;
    const double l0 = logLikelihoodAt(x), l1 = logLikelihoodAt(x + h),
                 l2 = logLikelihoodAt((x + h) + h);  // the step is added twice
    const double expected = ((l2 - l1) / h - (l1 - l0) / h) / h;
    EXPECT_EQ(newtonWorkspace.hessian[1][1], expected);
    EXPECT_EQ(newtonWorkspace.inverseHessian[1][1], 1 / expected);
    // The analytic value -sum n_k (k/p^2 + (N-k)/(1-p)^2): the difference is
    // centred at x + h (relative error about h |L'''/L''| ~ 1e-5) and loses
    // about eps |L| / h^2 ~ 1e-2 absolute to rounding, against |L''| ~ 2e3.
    double analytic = 0;
    for (int k = 0; k <= 5; ++k) {
        analytic -= frequencyTable.count[k] * (k / (x * x) + (5 - k) / ((1 - x) * (1 - x)));
    }
    EXPECT_NEAR(newtonWorkspace.hessian[1][1], analytic, 1e-3 * std::fabs(analytic));
}

// The inverse of the numerical second derivatives of the worked example
// (K = 3), multiplied by the matrix, is the identity to rounding: entries of
// the matrix are up to ~1e4, the inverse's up to ~1e-2.
TEST(FreeParameters, InverseTimesMatrixIsIdentity) {
    setUpDesign(4, 2, {30, 20, 15, 20, 15});
    runUntilConverged();
    copyCounts();
    newtonWorkspace.differenceStep = 5e-06;
    packFreeParameters();
    computeGradient(1);
    computeHessian();
    ASSERT_TRUE(invertHessian());
    for (int r = 1; r <= 3; ++r) {
        for (int c = 1; c <= 3; ++c) {
            EXPECT_EQ(newtonWorkspace.hessian[r][c], newtonWorkspace.hessian[c][r]);
            double product = 0;
            for (int m = 1; m <= 3; ++m) {
                product += newtonWorkspace.inverseHessian[r][m] * newtonWorkspace.hessian[m][c];
            }
            EXPECT_NEAR(product, r == c ? 1.0 : 0.0, 1e-10) << r << "," << c;
        }
    }
}

// A zero pivot has no inverse: every entry comes back as a non-number.
TEST(FreeParameters, SingularMatrixGivesNonNumbers) {
    resetRun();
    classParameters.freeParameterCount = 2;
    newtonWorkspace.hessian[1][1] = 0;
    newtonWorkspace.hessian[1][2] = newtonWorkspace.hessian[2][1] = 1;
    newtonWorkspace.hessian[2][2] = -3;
    EXPECT_FALSE(invertHessian());
    for (int r = 1; r <= 2; ++r) {
        for (int c = 1; c <= 2; ++c) {
            EXPECT_TRUE(std::isnan(newtonWorkspace.inverseHessian[r][c]));
        }
    }
}

}  // namespace

namespace {

// The status line: "Calculating..." in the accent colour at row 24, column 65
// during Newton-Raphson; "Calculating standard errors" at row 23, column 50
// for the standard errors, with row 24 blanked from column 50.
TEST(FreeParameters, GradientShowsTheStatusLine) {
    setUpDesign(4, 2, {30, 20, 15, 20, 15});
    setStartValues();
    copyCounts();
    newtonWorkspace.differenceStep = 1e-07;
    packFreeParameters();
    computeGradient(1);
    EXPECT_EQ(screenRowText(24).substr(0, 78), std::string(64, ' ') + "Calculating...");
    const ScreenCell& note = console.cells[23][64];
    EXPECT_EQ(note.foreground, static_cast<int>(screenScheme.accentColour));
    EXPECT_EQ(note.background, static_cast<int>(screenScheme.normalBackground));
    EXPECT_EQ(console.foreground, static_cast<int>(screenScheme.normalForeground));

    newtonWorkspace.standardErrorMode = true;
    computeGradient(1);
    EXPECT_EQ(screenRowText(23).substr(49, 27), "Calculating standard errors");
    EXPECT_EQ(screenRowText(24).substr(49, 29), std::string(29, ' '));
    EXPECT_EQ(console.cells[22][49].foreground, static_cast<int>(screenScheme.normalForeground));
}

}  // namespace

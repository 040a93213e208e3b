#include "estimation/standard_errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "estimation/model_fixture.h"

namespace {

// One class: the information of the binomial MLE p is N M / (p (1 - p)), so
// the standard error is sqrt(p (1 - p) / (N M)). The numerical second
// derivative (h = 5e-6) is off by a relative ~1e-5 (centred at p + h) plus
// rounding ~1e-5; the square root halves that. 1e-4 relative covers it.
TEST(StandardErrors, OneClassMatchesTheBinomialValue) {
    setUpDesign(5, 1, {3, 9, 20, 31, 25, 12});
    runUntilConverged();
    computeStandardErrors();
    ASSERT_FALSE(classParameters.stdErrorFailed);
    const double p = classParameters.positiveProbability[1];
    const double binomial = std::sqrt(p * (1 - p) / (5 * frequencyTable.totalCases));
    EXPECT_NEAR(classParameters.probabilityStdError[1], binomial, 1e-4 * binomial);
    EXPECT_EQ(classParameters.prevalenceStdError[1], 0.0);  // the prevalence 1 is no parameter
}

// The dependent prevalence is 1 minus the others: with C = 3 its variance is
// var(a) + var(b) + 2 cov(a, b) of the prevalences of classes 2 and 3.
TEST(StandardErrors, DependentPrevalenceCarriesTheCovarianceBlock) {
    setUpDesign(8, 3, {22, 25, 14, 9, 8, 11, 17, 24, 30});
    runUntilConverged();
    computeStandardErrors();
    ASSERT_FALSE(classParameters.stdErrorFailed);
    const auto& inverse = newtonWorkspace.inverseHessian;
    const double variance = -inverse[1][1] - inverse[2][2] - 2 * inverse[1][2];
    EXPECT_NEAR(classParameters.prevalenceStdError[1], std::sqrt(variance),
                1e-12 * std::sqrt(variance));
    EXPECT_EQ(classParameters.prevalenceStdError[2], std::sqrt(parameterVariance[1]));
    EXPECT_EQ(classParameters.prevalenceStdError[3], std::sqrt(parameterVariance[2]));
    for (int j = 1; j <= 3; ++j) {
        EXPECT_EQ(classParameters.probabilityStdError[j], std::sqrt(parameterVariance[2 + j]));
    }
}

// Every prevalence fixed: no dependent class; only the free probabilities
// get standard errors, the fixed parameters keep 0.
TEST(StandardErrors, OnlyFreeParametersGetStandardErrors) {
    setUpDesign(4, 2, {30, 20, 15, 20, 15});
    fixParameters({0.5, 0.5}, {-1, 0.75}, 1);
    runUntilConverged();
    computeStandardErrors();
    ASSERT_FALSE(classParameters.stdErrorFailed);
    EXPECT_EQ(newtonWorkspace.dependentClass, 0);
    EXPECT_EQ(classParameters.prevalenceStdError[1], 0.0);
    EXPECT_EQ(classParameters.prevalenceStdError[2], 0.0);
    EXPECT_GT(classParameters.probabilityStdError[1], 0.0);
    EXPECT_EQ(classParameters.probabilityStdError[2], 0.0);
}

// A class fixed at prevalence 0 leaves the likelihood flat in its
// probability: the second derivatives are exactly singular, and the
// non-numbers of the inverse fail the variance test.
TEST(StandardErrors, SingularSecondDerivativesFail) {
    setUpDesign(4, 2, {30, 20, 15, 20, 15});
    fixParameters({0.0, 1.0}, {-1, -1}, 1);
    runUntilConverged();
    computeStandardErrors();
    EXPECT_TRUE(classParameters.stdErrorFailed);
    for (int j = 1; j <= 2; ++j) {
        EXPECT_EQ(classParameters.prevalenceStdError[j], 0.0);
        EXPECT_EQ(classParameters.probabilityStdError[j], 0.0);
    }
}

}  // namespace

namespace {

// Stopped after one pass (as by Esc), five classes are far from the maximum:
// the second derivatives are not negative definite, a variance comes out
// negative, and no standard error is reported.
TEST(StandardErrors, FarFromTheMaximumFails) {
    setUpDesign(12, 5, {61, 47, 35, 28, 24, 22, 23, 26, 31, 38, 46, 55, 64});
    runUntilConverged(1);
    computeStandardErrors();
    EXPECT_TRUE(classParameters.stdErrorFailed);
    bool someNegative = false;
    for (int k = 1; k <= 9; ++k) {
        someNegative = someNegative || parameterVariance[k] < 0;
    }
    EXPECT_TRUE(someNegative);
    for (int j = 1; j <= 5; ++j) {
        EXPECT_EQ(classParameters.prevalenceStdError[j], 0.0);
        EXPECT_EQ(classParameters.probabilityStdError[j], 0.0);
    }
}

}  // namespace

namespace {

// Estimates at 0 or 1 (cases only at scores 0 and N, a class that empties)
// get no standard error: they are held at their values while the second
// derivatives are formed. The others come out as if a constraint file had
// fixed those estimates at exactly the values they reached.
TEST(StandardErrors, EstimatesOnTheBoundaryAreHeldAsIfFixed) {
    struct Case {
        const char* name;
        int trials;
        int classes;
        std::initializer_list<double> counts;
        std::initializer_list<double> prevalences;    // constraints, or {} for none
        std::initializer_list<double> probabilities;  // constraints, or {} for none
        std::initializer_list<int> prevalenceBound;
        std::initializer_list<int> probabilityBound;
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
        setUpDesign(c.trials, c.classes, c.counts);
        if (c.prevalences.size() != 0) {
            fixParameters(c.prevalences, c.probabilities, 0);
        }
        runUntilConverged();
        const float freeParameters = classParameters.freeParameterCount;
        computeStandardErrors();
        ASSERT_FALSE(classParameters.stdErrorFailed);
        const ClassParameters held = classParameters;
        for (int j = 1; j <= c.classes; ++j) {
            EXPECT_EQ(held.prevalenceOnBoundary[j], c.prevalenceBound.begin()[j - 1]) << j;
            EXPECT_EQ(held.probabilityOnBoundary[j], c.probabilityBound.begin()[j - 1]) << j;
        }
        EXPECT_EQ(held.freeParameterCount, freeParameters) << "the model's count is kept";

        // The same estimates with the held ones fixed by constraints.
        std::vector<double> prevalences, probabilities;
        float fixedPrevalences = 0;
        for (int j = 1; j <= c.classes; ++j) {
            const bool prevalenceHeld = held.prevalenceOnBoundary[j] || held.prevalenceFixed[j];
            prevalences.push_back(prevalenceHeld ? held.prevalence[j] : -1);
            fixedPrevalences += prevalenceHeld ? 1 : 0;
            const bool probabilityHeld = held.probabilityOnBoundary[j] || held.probabilityFixed[j];
            probabilities.push_back(probabilityHeld ? held.positiveProbability[j] : -1);
        }
        fixParameters(prevalences, probabilities, std::min(fixedPrevalences, c.classes - 1.0f));
        computeStandardErrors();
        ASSERT_FALSE(classParameters.stdErrorFailed);
        for (int j = 1; j <= c.classes; ++j) {
            EXPECT_EQ(classParameters.prevalenceOnBoundary[j], 0) << j;
            EXPECT_EQ(classParameters.probabilityOnBoundary[j], 0) << j;
            EXPECT_TRUE(std::isfinite(held.prevalenceStdError[j])) << j;
            EXPECT_TRUE(std::isfinite(held.probabilityStdError[j])) << j;
            EXPECT_EQ(held.prevalenceStdError[j], classParameters.prevalenceStdError[j]) << j;
            EXPECT_EQ(held.probabilityStdError[j], classParameters.probabilityStdError[j]) << j;
        }
    }
}

// A single class: its prevalence 1 is no estimate and keeps its standard
// error 0; a probability of 1 is on the boundary.
TEST(StandardErrors, OneClassAtScoreNHasItsProbabilityBound) {
    setUpDesign(12, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3});
    runUntilConverged();
    computeStandardErrors();
    ASSERT_FALSE(classParameters.stdErrorFailed);
    EXPECT_EQ(classParameters.prevalenceOnBoundary[1], 0);
    EXPECT_EQ(classParameters.prevalenceStdError[1], 0.0);
    EXPECT_EQ(classParameters.probabilityOnBoundary[1], 1);
    EXPECT_EQ(classParameters.freeParameterCount, 1);
}

}  // namespace

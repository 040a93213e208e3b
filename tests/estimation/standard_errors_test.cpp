#include "estimation/standard_errors.h"

#include <gtest/gtest.h>

#include <cmath>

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

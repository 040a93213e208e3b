#include "estimation/model_setup.h"

#include <gtest/gtest.h>

#include <vector>

#include "estimation/likelihood_derivatives.h"
#include "estimation/model_fixture.h"

namespace {

// Rows of Pascal's triangle, zeros beyond N.
TEST(BinomialCoefficients, RowsOfTheTriangleAndZerosBeyondN) {
    struct Case {
        int trials;
        std::vector<double> row;
    };
    const Case cases[] = {
        {3, {1, 3, 3, 1}},
        {12, {1, 12, 66, 220, 495, 792, 924, 792, 495, 220, 66, 12, 1}},
    };
    for (const Case& c : cases) {
        const BinomialRow row = binomialCoefficients(c.trials);
        for (int k = 0; k <= MAX_TRIALS; ++k) {
            const double expected = k <= c.trials ? c.row[k] : 0.0;
            EXPECT_EQ(row.coefficient[k], expected) << "N = " << c.trials << ", k = " << k;
        }
    }
}

// The start values are single-precision constants widened to double; the
// expected figures are the exact decimal expansions of those doubles
// (FIDELITY 3, 5).
TEST(StartValues, ExactWidenedDoublesForEveryClassCount) {
    struct Case {
        int classes;
        std::vector<double> prevalence;
        std::vector<double> probability;
    };
    const double p1 = 0.10000000149011612, p2 = 0.20000000298023224, p3 = 0.30000001192092896,
                 p4 = 0.4000000059604645, p6 = 0.6000000238418579, p7 = 0.699999988079071,
                 p8 = 0.800000011920929, p9 = 0.8999999761581421;
    const Case cases[] = {
        {1, {1.0}, {p8}},
        {2, {0.5, 0.5}, {p2, p8}},
        {3, {p4, p3, p3}, {p2, 0.5, p8}},
        {4, {p7, p1, p1, p1}, {p1, p3, 0.5, p9}},
        {5, {p6, p1, p1, p1, p1}, {p1, p3, 0.5, p7, p9}},
    };
    for (const Case& c : cases) {
        const Estimates start = startValues(unconstrainedDesign(c.classes));
        for (int j = 1; j <= c.classes; ++j) {
            EXPECT_EQ(start.prevalence[j], c.prevalence[j - 1]) << c.classes << "/" << j;
            EXPECT_EQ(start.positiveProbability[j], c.probability[j - 1]) << c.classes << "/" << j;
        }
    }
}

// Beyond the table's five rows the rows go on as rows 4 and 5 do: the
// class of the lowest probability with the largest prevalence, the others
// at 0.1, the probabilities (2j - 1) / 2C, evenly spread and rising; the
// prevalences sum to 1 (up to the rounding of 1 - 0.1 (C - 1)).
TEST(StartValues, SixToTenClassesGoOnAsTheLastRows) {
    for (int classes = MAX_LATENT_CLASSES + 1; classes <= MAX_CLASSES; ++classes) {
        SCOPED_TRACE(classes);
        const Estimates start = startValues(unconstrainedDesign(classes));
        double sum = 0;
        for (int j = 1; j <= classes; ++j) {
            sum += start.prevalence[j];
            EXPECT_DOUBLE_EQ(start.positiveProbability[j], (2.0 * j - 1) / (2.0 * classes)) << j;
            if (j > 1) {
                EXPECT_EQ(start.prevalence[j], 0.1) << j;
                EXPECT_LE(start.prevalence[j], start.prevalence[1] + 1e-15) << j;
            }
        }
        EXPECT_NEAR(sum, 1.0, 1e-15);
        EXPECT_EQ(start.prevalence[classes + 1], 0.0);
    }
    EXPECT_DOUBLE_EQ(startValues(unconstrainedDesign(6)).prevalence[1], 0.5);
    EXPECT_DOUBLE_EQ(startValues(unconstrainedDesign(10)).prevalence[1], 0.1);
    EXPECT_EQ(startValues(unconstrainedDesign(10)).positiveProbability[10], 0.95);
}

TEST(StartValues, FourClassPrevalencesAreNotRescaled) {
    const Estimates start = startValues(unconstrainedDesign(4));
    double sum = 0;
    for (int j = 1; j <= 4; ++j) {
        sum += start.prevalence[j];
    }
    // 0.7f + 3 x 0.1f falls short of 1 by about 7.5e-9.
    EXPECT_NEAR(1 - sum, 7.5e-9, 0.1e-9);
}

TEST(StartValues, ConstraintsLaidOverByTheirStoredValue) {
    // Class 1's prevalence 0.5; class 2's probability fixed at exactly 0
    // (applied: the test is >= 0); class 3's probability -1 (left free).
    const Estimates start = startValues(fixedDesign({0.5, -1, -1}, {-1, 0.0, -1}));
    EXPECT_EQ(start.prevalence[1], 0.5);
    // The free start values 0.3f and 0.3f share the 0.5 left: exactly 0.25.
    EXPECT_EQ(start.prevalence[2], 0.25);
    EXPECT_EQ(start.prevalence[3], 0.25);
    EXPECT_EQ(start.positiveProbability[1], 0.20000000298023224);
    EXPECT_EQ(start.positiveProbability[2], 0.0);
    EXPECT_EQ(start.positiveProbability[3], 0.800000011920929);
}

TEST(StartValues, NegativeDerivedPrevalenceIsNotLaidOver) {
    // Fixed 0.7 and 0.6 leave the derived third prevalence at -0.3: flagged
    // fixed, but its stored value is negative, so the start value stays.
    ClassDesign design = unconstrainedDesign(3);
    design.constraintsInUse = true;
    const double prevalences[] = {0, 0.7, 0.6, 1 - (0.7 + 0.6)};
    for (int j = 1; j <= 3; ++j) {
        design.prevalenceConstraint[j] = prevalences[j];
        design.prevalenceFixed[j] = true;
        design.probabilityConstraint[j] = -1;
    }
    const Estimates start = startValues(design);
    EXPECT_EQ(start.prevalence[1], 0.7);
    EXPECT_EQ(start.prevalence[2], 0.6);
    EXPECT_EQ(start.prevalence[3], 0.30000001192092896);
}

TEST(StartValues, NothingLaidOverWithoutAConstraintFile) {
    ClassDesign design = unconstrainedDesign(2);
    design.prevalenceConstraint[1] = 0.9;  // ignored: no file was read
    EXPECT_EQ(startValues(design).prevalence[1], 0.5);
}

TEST(ConstrainedDesign, ValuesAreCheckedAndDerived) {
    const Outcome<ClassDesign> aboveOne =
        constrainedDesign(3, std::vector<double>{-1, -1, -1}, std::vector<double>{0.1, 1.5, -1});
    EXPECT_EQ(aboveOne.failure.kind, FailureKind::CONSTRAINT_ABOVE_ONE);
    EXPECT_EQ(aboveOne.failure.where, 5);
    EXPECT_EQ(aboveOne.failure.value, 1.5);
    const Outcome<ClassDesign> sumAbove =
        constrainedDesign(3, std::vector<double>{0.6, 0.5, -1}, std::vector<double>{-1, -1, -1});
    EXPECT_EQ(sumAbove.failure.kind, FailureKind::FIXED_PREVALENCES_ABOVE_ONE);
    EXPECT_EQ(sumAbove.failure.value, 0.6 + 0.5);
    // 0.1 + 0.2 + 0.7 is 1 in decimals, a few ulps above in binary: accepted,
    // and all three count as C - 1 fixed.
    const Outcome<ClassDesign> exact =
        constrainedDesign(3, std::vector<double>{0.1, 0.2, 0.7}, std::vector<double>{-1, -1, -1});
    ASSERT_TRUE(exact.ok());
    EXPECT_EQ(exact.value.fixedPrevalenceCount, 2);
    EXPECT_EQ(exact.value.freeParameterCount, 3);
    // All three given and summing to 0.3 leave 70 % of the cases to no class.
    const Outcome<ClassDesign> sumBelow =
        constrainedDesign(3, std::vector<double>{0.1, 0.1, 0.1}, std::vector<double>{-1, -1, -1});
    EXPECT_EQ(sumBelow.failure.kind, FailureKind::FIXED_PREVALENCES_BELOW_ONE);
    EXPECT_EQ(sumBelow.failure.value, 0.1 + 0.1 + 0.1);
    // One class given at 0.5: the one prevalence is all of them.
    EXPECT_EQ(constrainedDesign(1, std::vector<double>{0.5}, std::vector<double>{-1}).failure.kind,
              FailureKind::FIXED_PREVALENCES_BELOW_ONE);
    // Single-precision values meant to sum to 1 miss it by a few 1e-8 either
    // way: accepted.
    for (const std::vector<double>& meantAsOne :
         {std::vector<double>{double(0.3f), double(0.3f), double(0.4f)},
          std::vector<double>{double(0.7f), double(0.1f), double(0.1f), double(0.1f)},
          std::vector<double>{double(0.2f), double(0.2f), double(0.2f), double(0.2f),
                              double(0.2f)}}) {
        const std::vector<double> free(meantAsOne.size(), -1);
        EXPECT_TRUE(constrainedDesign(static_cast<int>(meantAsOne.size()), meantAsOne, free).ok())
            << meantAsOne.size() << " classes";
    }
    // Two of three fixed: the third is derived and marked.
    const Outcome<ClassDesign> derived =
        constrainedDesign(3, std::vector<double>{0.25, -1, 0.5}, std::vector<double>{-1, 0.9, -1});
    ASSERT_TRUE(derived.ok());
    EXPECT_TRUE(derived.value.prevalenceFixed[2]);
    EXPECT_EQ(derived.value.prevalenceConstraint[2], 0.25);
    EXPECT_EQ(derived.value.freeParameterCount, 2);
    EXPECT_EQ(freeParameterLayout(derived.value).dependentClass, 0);
}

}  // namespace

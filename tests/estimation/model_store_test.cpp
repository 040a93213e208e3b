#include "estimation/model_store.h"

#include <gtest/gtest.h>

#include <vector>

#include "estimation/model_fixture.h"

namespace {

// Rows of Pascal's triangle.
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
        setUpDesign(c.trials, 1, {1});
        for (int k = 0; k <= 14; ++k) {
            const double expected = k <= c.trials ? c.row[k] : 0.0;
            EXPECT_EQ(estimationTables.binomialCoefficient[k], expected)
                << "N = " << c.trials << ", k = " << k;
        }
    }
}

// The start values are single-precision constants widened to double; the
// expected figures are the exact decimal expansions of those doubles.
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
        setUpDesign(12, c.classes, {1});
        setStartValues();
        for (int j = 1; j <= c.classes; ++j) {
            EXPECT_EQ(classParameters.prevalence[j], c.prevalence[j - 1]) << c.classes << "/" << j;
            EXPECT_EQ(classParameters.positiveProbability[j], c.probability[j - 1])
                << c.classes << "/" << j;
        }
    }
}

TEST(StartValues, FourClassPrevalencesAreNotRescaled) {
    setUpDesign(8, 4, {1});
    setStartValues();
    double sum = 0;
    for (int j = 1; j <= 4; ++j) {
        sum += classParameters.prevalence[j];
    }
    // 0.7f + 3 x 0.1f falls short of 1 by about 7.5e-9.
    EXPECT_NEAR(1 - sum, 7.5e-9, 0.1e-9);
}

TEST(StartValues, ConstraintsLaidOverByTheirStoredValue) {
    setUpDesign(3, 3, {1, 1, 1, 1});
    // Class 1's prevalence 0.5; class 2's probability fixed at exactly 0
    // (applied: the test is >= 0); class 3's probability -1 (left free).
    fixParameters({0.5, -1, -1}, {-1, 0.0, -1}, 1);
    setStartValues();
    EXPECT_EQ(classParameters.prevalence[1], 0.5);
    // The free start values 0.3f and 0.3f share the 0.5 left: exactly 0.25.
    EXPECT_EQ(classParameters.prevalence[2], 0.25);
    EXPECT_EQ(classParameters.prevalence[3], 0.25);
    EXPECT_EQ(classParameters.positiveProbability[1], 0.20000000298023224);
    EXPECT_EQ(classParameters.positiveProbability[2], 0.0);
    EXPECT_EQ(classParameters.positiveProbability[3], 0.800000011920929);
}

TEST(StartValues, NegativeDerivedPrevalenceIsNotLaidOver) {
    setUpDesign(3, 3, {1, 1, 1, 1});
    // Fixed 0.7 and 0.6 leave the derived third prevalence at -0.3: flagged
    // fixed, but its stored value is negative, so the start value stays.
    fixParameters({0.7, 0.6, 1 - (0.7 + 0.6)}, {-1, -1, -1}, 2);
    classParameters.prevalenceFixed[3] = 1;
    setStartValues();
    EXPECT_EQ(classParameters.prevalence[1], 0.7);
    EXPECT_EQ(classParameters.prevalence[2], 0.6);
    EXPECT_EQ(classParameters.prevalence[3], 0.30000001192092896);
}

TEST(StartValues, NothingLaidOverWithoutAConstraintFile) {
    setUpDesign(3, 2, {1, 1, 1, 1});
    classParameters.prevalenceConstraint[1] = 0.9;  // ignored: no file was read
    setStartValues();
    EXPECT_EQ(classParameters.prevalence[1], 0.5);
}

}  // namespace

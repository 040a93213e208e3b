#include "statistics/chi_square_tail.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The 5 % points of the chi-square distribution. The df 1 and df 2 points
// are given to 7 digits (3.8414588, 5.9914645), so the tail at the rounded
// argument is within density x 5e-7 < 1e-7 of 0.05; the df 10 point has 5
// digits (18.30704), which moves the tail by up to about 5e-7.
TEST(ChiSquareTail, FivePercentPoints) {
    struct Case {
        double x, df, tolerance;
    };
    const Case cases[] = {{3.841459, 1, 1e-7}, {5.991465, 2, 1e-7}, {18.307, 10, 1e-6}};
    for (const Case& c : cases) {
        EXPECT_NEAR(chiSquareTailProbability(c.x, c.df), 0.05, c.tolerance) << "df " << c.df;
    }
}

// Closed forms: Q(x; 1) = erfc(sqrt(x/2)), Q(x; 2) = e^(-x/2),
// Q(x; 3) = erfc(sqrt(x/2)) + sqrt(2x/pi) e^(-x/2), Q(x; 4) = e^(-x/2)(1 + x/2).
// The series loses about 1e-15 per unit of 1 - Q to the final subtraction,
// so an absolute 1e-13 holds for even df. For odd df the stored constant
// 1.77245374942627 stands for sqrt(pi) = 1.7724538509... only to a relative
// 5.7e-8, which moves Q by up to (1 - Q) x 5.7e-8: there 1e-7.
TEST(ChiSquareTail, AgreesWithClosedFormsForSmallDf) {
    const double pi = 3.14159265358979323846;
    for (double x : {0.01, 0.5, 1.0, 2.5, 7.0, 15.0, 29.0, 30.99}) {
        const double erfcPart = std::erfc(std::sqrt(x / 2));
        EXPECT_NEAR(chiSquareTailProbability(x, 1), erfcPart, 1e-7) << x;
        EXPECT_NEAR(chiSquareTailProbability(x, 2), std::exp(-x / 2), 1e-13) << x;
        EXPECT_NEAR(chiSquareTailProbability(x, 3),
                    erfcPart + std::sqrt(2 * x / pi) * std::exp(-x / 2), 1e-7)
            << x;
        EXPECT_NEAR(chiSquareTailProbability(x, 4), std::exp(-x / 2) * (1 + x / 2), 1e-13) << x;
    }
}

TEST(ChiSquareTail, FarTailNearTheCutOff) {
    // About 1.9e-7; against e^(-x/2) to a relative 1e-6.
    const double tail = chiSquareTailProbability(30.99, 2);
    EXPECT_NEAR(tail, std::exp(-30.99 / 2), 1e-6 * std::exp(-30.99 / 2));
    EXPECT_NEAR(tail, 1.9e-7, 0.05e-7);
}

// A fit's chi-square tests something only on degrees of freedom above 0.
TEST(ChiSquareTail, NoTailOfAFitWithoutDegreesOfFreedom) {
    EXPECT_FALSE(fitTailProbability(3.2, 0).has_value());
    EXPECT_FALSE(fitTailProbability(3.2, -2).has_value());
    ASSERT_TRUE(fitTailProbability(3.2, 1).has_value());
    EXPECT_EQ(*fitTailProbability(3.2, 1), chiSquareTailProbability(3.2, 1));
}

TEST(ChiSquareTail, ZeroAndCutOffs) {
    EXPECT_EQ(chiSquareTailProbability(0, 1), 1.0);
    EXPECT_EQ(chiSquareTailProbability(0, 7), 1.0);
    EXPECT_EQ(chiSquareTailProbability(31, 2), 0.0);
    EXPECT_EQ(chiSquareTailProbability(31, 1), 0.0);
    EXPECT_GT(chiSquareTailProbability(31, 3), 0.0);  // df 3 goes through the series
    EXPECT_EQ(chiSquareTailProbability(708.5, 11), 0.0);
    EXPECT_EQ(chiSquareTailProbability(1000, 3), 0.0);
}

// For large x, 1 - c s cancels to rounding noise that can go negative; the
// result must stay within 0..1 and never be a non-number.
TEST(ChiSquareTail, StaysInRangeUpToTheCutOff) {
    for (double df = 1; df <= 12; ++df) {
        for (double x = 100; x <= 708; x += 1.5) {
            const double p = chiSquareTailProbability(x, df);
            ASSERT_GE(p, 0.0) << x << " " << df;
            ASSERT_LE(p, 1e-13) << x << " " << df;
        }
    }
}

// A model that fits to within rounding can have an LR chi-square a little
// below 0; the tail of a negative chi-square is whole, never a non-number.
TEST(ChiSquareTail, NegativeChiSquareHasTheWholeTail) {
    for (double df : {1.0, 2.0, 3.0, 7.0}) {
        for (double x : {-1e-12, -0.5, -10.929, -1000.0}) {
            EXPECT_EQ(chiSquareTailProbability(x, df), 1.0) << x << " " << df;
        }
    }
}

}  // namespace

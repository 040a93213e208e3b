#include "statistics/exact_tail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct TailCase {
    double x, df, tail;
};

// Tails at the tabled critical points (5 %, 1 %, 0.1 %) and far out to
// 1e-300, against values computed to 40 digits (the x are the doubles
// written, so the tails belong to exactly these arguments).
const TailCase PUBLISHED_TAILS[] = {
    {0.5, 1, 0.47950012218695346},
    {3.841458820694124, 1, 0.050000000000000057},
    {10.827566170662733, 1, 0.00099999999999999969},
    {1000, 1, 1.7958327848007262e-219},
    {1370, 1, 6.9429373646432677e-300},
    {31, 2, 1.8553913626159782e-7},
    {50, 2, 1.3887943864964021e-11},
    {1381.551055796427, 2, 1.0000000000002511e-300},
    {7.814727903251178, 3, 0.050000000000000038},
    {30, 3, 1.3800570312932547e-6},
    {1380, 3, 6.4417142547846234e-299},
    {10, 30, 0.99977374632382324},
    {43.77297182574219, 30, 0.049999999999999985},
    {50.89218131151707, 30, 0.010000000000000048},
    {59.70306, 30, 0.0010000011957891934},
    {1460, 30, 1.3168548627577714e-288},
    {1500, 30, 3.9605925288243987e-297},
};

TEST(ExactTail, MatchesPublishedTailsToFullPrecision) {
    for (const TailCase& c : PUBLISHED_TAILS) {
        const double tail = exactChiSquareTail(c.x, c.df);
        EXPECT_NEAR(tail / c.tail, 1.0, 1e-13) << "x " << c.x << ", df " << c.df;
    }
}

// The closed forms of df 1, 2 and 3 hold through the whole range, where
// the interactive series gives 0 or loses digits to its subtraction.
TEST(ExactTail, AgreesWithClosedFormsDownToTheSmallestDoubles) {
    const double pi = 3.14159265358979323846;
    for (double x : {1e-3, 0.7, 2.5, 12.0, 40.0, 150.0, 700.0, 1400.0}) {
        const double df1 = std::erfc(std::sqrt(x / 2));
        const double df2 = std::exp(-x / 2);
        const double df3 = df1 + std::sqrt(2 * x / pi) * std::exp(-x / 2);
        EXPECT_NEAR(exactChiSquareTail(x, 1) / df1, 1.0, 1e-13) << x;
        EXPECT_NEAR(exactChiSquareTail(x, 2) / df2, 1.0, 1e-13) << x;
        EXPECT_NEAR(exactChiSquareTail(x, 3) / df3, 1.0, 1e-13) << x;
    }
    // Beyond the normal doubles the tail goes on into the denormals and
    // ends at 0 only where the true value is below the smallest of them.
    const double denormal = exactChiSquareTail(1460, 2);  // e^-730, about 8.9e-318
    EXPECT_GT(denormal, 0.0);
    EXPECT_LT(denormal, std::numeric_limits<double>::min());
    EXPECT_EQ(exactChiSquareTail(1600, 2), 0.0);  // e^-800, below 4.9e-324
}

TEST(ExactTail, EdgesAreValuesNotErrors) {
    EXPECT_EQ(exactChiSquareTail(0, 3), 1.0);
    EXPECT_EQ(exactChiSquareTail(-2, 3), 1.0);
    EXPECT_EQ(exactChiSquareTail(std::numeric_limits<double>::infinity(), 3), 0.0);
    EXPECT_TRUE(std::isnan(exactChiSquareTail(1, 0)));
    EXPECT_TRUE(std::isnan(exactChiSquareTail(std::nan(""), 2)));
    EXPECT_FALSE(exactFitTail(5, 0).has_value());
    EXPECT_FALSE(exactFitTail(5, -1).has_value());
    EXPECT_EQ(*exactFitTail(31, 2), exactChiSquareTail(31, 2));
}

// The figures that the single-precision-era series got wrong.
TEST(ExactTail, FiguresTheSeriesMissed) {
    EXPECT_NEAR(*exactFitTail(31, 2), 1.86e-7, 0.005e-7);
    EXPECT_NEAR(*exactFitTail(30, 3), 1.3801e-6, 0.00005e-6);
}

}  // namespace

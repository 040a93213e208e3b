#include "api/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

TEST(NumberText, ShortestNumberTextReadsBackExactly) {
    // Boundaries of the shortest form: a whole number, a tenth that has no
    // exact binary value, the largest and smallest doubles, a value next to
    // a power of ten.
    const struct {
        double value;
        const char* text;
    } cases[] = {{42, "42"},
                 {0.1, "0.1"},
                 {-157.4342407068333, "-157.4342407068333"},
                 {1e20, "1e+20"},
                 {1.7976931348623157e308, "1.7976931348623157e+308"},
                 {5e-324, "5e-324"},
                 {std::nextafter(1.0, 2.0), "1.0000000000000002"}};
    for (const auto& c : cases) {
        EXPECT_EQ(shortestNumberText(c.value), c.text);
        // strtod, not stod: the smallest subnormal is no range error here.
        EXPECT_EQ(std::strtod(shortestNumberText(c.value).c_str(), nullptr), c.value);
    }
    EXPECT_EQ(shortestNumberText(NAN), "");
    EXPECT_EQ(shortestNumberText(INFINITY), "");
}

TEST(NumberText, FittedNumberTextKeepsItsWidth) {
    // From the widths of the text's columns: a standard error in 7, a log L
    // in 9. Boundaries: a figure that just fits, one a character too wide
    // (a decimal goes), a carry into a new digit as a decimal goes, a figure
    // with no decimals left (the exponent form), the largest double.
    const struct {
        double value;
        int decimals;
        std::size_t width;
        const char* text;
    } cases[] = {{0.0741, 4, 7, "0.0741"},
                 {30.2, 4, 7, "30.2000"},
                 {130.2, 4, 7, "130.200"},
                 {99.99996, 4, 7, "100.000"},
                 {1234567.4, 4, 7, "1234567"},
                 {12345678.0, 4, 7, "1.2e+07"},
                 {-12345678.0, 4, 7, "-1e+07"},
                 {-652.874, 3, 9, "-652.874"},
                 {-123456.789, 3, 9, "-123456.8"},
                 {-6.4e9, 3, 9, "-6.40e+09"},
                 {1.7976931348623157e308, 1, 7, "2e+308"}};
    for (const auto& c : cases) {
        const std::string text = fittedNumberText(c.value, c.decimals, c.width);
        EXPECT_EQ(text, c.text) << c.value;
        EXPECT_LE(text.size(), c.width) << c.value;
    }
}

TEST(NumberText, PValuesBelowOneThousandthAreSaidSo) {
    // 0.0005 would round to 0.001, which reads as more than it is.
    const struct {
        double p;
        const char* text;
    } cases[] = {{1, "1.000"},       {0.8268, "0.827"},   {0.001, "0.001"}, {0.0009999, "<0.001"},
                 {0.0005, "<0.001"}, {1.86e-7, "<0.001"}, {0, "<0.001"}};
    for (const auto& c : cases) {
        EXPECT_EQ(pValueText(c.p), c.text) << c.p;
    }
}

}  // namespace

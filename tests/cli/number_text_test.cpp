#include "cli/number_text.h"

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

}  // namespace

/*
 * Checks number-to-text and text-to-number conversions against std::to_chars and std::from_chars,
 * whose results serve as the expected values. A large set of doubles goes through the
 * shortest-form search, a grid of values, formats and precisions through the printf-based writer,
 * and a list of texts through the strtod-based reader. For the reader the error code, the end
 * position and the value must all agree, for double and for float. A few literal texts pin down
 * the form itself, independent of the reference.
 */
#include "console/number_chars.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

// The C library's conversions stand in for <charconv> where it has no
// floating-point conversions (the WebAssembly build): here, where it has
// them, both must give the same texts and values.

namespace {

// Copies the bytes because reading a double through a cast integer pointer would be undefined
// behaviour.
double fromBits(std::uint64_t bits) {
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Without a format or precision, to_chars writes the shortest text that reads back as the same
// double. The longest has 24 characters, such as -2.2250738585072014e-308, so 64 suffice. It
// writes no terminating zero, hence the string ends at result.ptr.
std::string standardShortest(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// Doubles where the shortest form is hard: powers of two (the rounding
// interval's lower half is half its upper), their neighbours, the ends of
// the range, integers around 2^53 and the switch between fixed and
// exponent form, and random bit patterns over every exponent.
std::vector<double> hardValues() {
    std::vector<double> values = {0.1,
                                  0.3,
                                  1.0 / 3,
                                  100,
                                  1e15,
                                  1e16,
                                  1e20,
                                  1e21,
                                  1e22,
                                  1e23,
                                  123456789012345680000.0,
                                  1e-5,
                                  1e-7,
                                  5e-324,
                                  std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::max(),
                                  9007199254740993.0,
                                  -996.92161201709609,
                                  -157.43424069283196,
                                  0.52007379,
                                  2.5,
                                  1234.5};
    // 2^-1074 is the smallest subnormal double and 2^1023 the largest power of two, so ldexp is
    // exact throughout.
    for (int power = -1074; power <= 1023; ++power) {
        const double two = std::ldexp(1.0, power);
        // 1e308 lies above 2^1023, about 8.99e307, so nextafter goes upwards for every power.
        // Below 2^-1074 the neighbour is 0.
        values.insert(values.end(), {two, std::nextafter(two, 0.0), std::nextafter(two, 1e308)});
    }
    // The fixed seed gives the same values on every run, so a failure can be repeated.
    std::mt19937_64 random(20270104);
    for (int i = 0; i < 20000; ++i) {
        const double value = fromBits(random());
        // Patterns with all exponent bits set are infinities or NaNs, about one in 2048, and are
        // left out.
        if (std::isfinite(value)) {
            values.push_back(value);
        }
    }
    return values;
}

TEST(NumberChars, ShortestBySearchIsCharconvsShortest) {
    for (const double value : hardValues()) {
        ASSERT_EQ(shortestTextBySearch(value), standardShortest(value)) << value;
        ASSERT_EQ(shortestTextBySearch(-value), standardShortest(-value)) << value;
    }
    // The shorter of fixed and exponent form wins: 1e+20 has 5 characters, its fixed form 21. The
    // exponent has at least two digits, hence 1e-07.
    EXPECT_EQ(shortestTextBySearch(0.0), "0");
    EXPECT_EQ(shortestTextBySearch(-0.0), "-0");
    EXPECT_EQ(shortestTextBySearch(1e20), "1e+20");
    EXPECT_EQ(shortestTextBySearch(1e-7), "1e-07");
    EXPECT_EQ(shortestText(0.1), "0.1");
}

TEST(NumberChars, PrintfIsCharconvWithAPrecision) {
    // 2.5 and 0.125 are exact ties when cut to 0 and 2 decimals, while 999.95 at precision 0
    // carries into a new digit, 1000.
    const std::vector<double> values = {0,      -0.0,  0.05,  0.15,       2.5,     -652.8736,
                                        1e-300, 1e300, 0.125, 12345.6789, 1.0 / 3, 999.95};
    for (const double value : values) {
        for (const auto format : {std::chars_format::fixed, std::chars_format::scientific,
                                  std::chars_format::general}) {
            for (const int precision : {0, 1, 4, 12, 17}) {
                // The longest text is 1e300 in fixed form with 17 decimals: 301 digits, the point
                // and 17 more, 319 characters.
                char ours[512];
                char theirs[512];
                const auto a = toCharsByPrintf(ours, ours + sizeof ours, value, format, precision);
                const auto b =
                    std::to_chars(theirs, theirs + sizeof theirs, value, format, precision);
                ASSERT_EQ(std::string(ours, a.ptr), std::string(theirs, b.ptr))
                    << value << " " << precision;
            }
        }
    }
    // 12345.0 needs 7 characters here, so a buffer of 4 must give an error.
    char small[4];
    EXPECT_EQ(toCharsByPrintf(small, small + sizeof small, 12345.0, std::chars_format::fixed, 1).ec,
              std::errc::value_too_large);
}

TEST(NumberChars, StrtodIsCharconvsGrammar) {
    // Texts of numbers, of the forms from_chars refuses or reads in part,
    // and beyond the range of a double.
    const std::vector<std::string> texts = {
        "0",      "-0",        "12",       "12abc",  "1.5e3", "1e",     "1e+",   ".5",
        "5.",     "-.5",       "+1",       " 1",     "-+1",   "--1",    "0x1p3", "-0x10",
        "inf",    "-Infinity", "nan",      "abc",    "",      "-",      ".",     "1e400",
        "-1e400", "1e-400",    "4.9e-324", "2e-310", "1,5",   "0.1e-1", "1d5",   "NaN(1)"};
    for (const std::string& text : texts) {
        // from_chars leaves its target alone on failure, so a 7 in both shows that a refused text
        // changed nothing.
        double ours = 7;
        double theirs = 7;
        const auto a = fromCharsByStrtod(text.data(), text.data() + text.size(), ours);
        const auto b = std::from_chars(text.data(), text.data() + text.size(), theirs);
        EXPECT_EQ(a.ec, b.ec) << text;
        // The end offset shows how much was read: 2 for "12abc", 1 for "1e+" and "0x1p3", 0 for
        // "+1".
        EXPECT_EQ(a.ptr - text.data(), b.ptr - text.data()) << text;
        // NaN is unequal even to itself, so it is kept out of the comparison.
        if (!std::isnan(theirs)) {
            EXPECT_EQ(ours, theirs) << text;
            // -0 equals 0 under ==, so only the sign bit tells them apart.
            EXPECT_EQ(std::signbit(ours), std::signbit(theirs)) << text;
        }
        // Float has a narrower range: 2e-310 is a subnormal double but too small for a float.
        float oursSingle = 7;
        float theirsSingle = 7;
        const auto c = fromCharsByStrtod(text.data(), text.data() + text.size(), oursSingle);
        const auto d = std::from_chars(text.data(), text.data() + text.size(), theirsSingle);
        EXPECT_EQ(c.ec, d.ec) << text;
        EXPECT_EQ(c.ptr - text.data(), d.ptr - text.data()) << text;
        if (!std::isnan(theirsSingle)) {
            EXPECT_EQ(oursSingle, theirsSingle) << text;
        }
    }
}

}  // namespace

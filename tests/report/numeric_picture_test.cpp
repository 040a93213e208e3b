#include "report/numeric_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr NumberPrecision S = NumberPrecision::SINGLE;
constexpr NumberPrecision D = NumberPrecision::DOUBLE;
constexpr std::uint64_t TEN_TO_15 = 1000000000000000ULL;

struct PictureCase {
    const char* picture;
    NumberPrecision precision;
    double value;
    const char* text;
};

// The first block is the table of cases that comes with the formatter's
// definition, row for row; the blocks after it add boundaries: halfway cases,
// carries into a new digit, fields one position too wide, exponent signs and
// exponents of three digits, non-numbers, and the extremes of both precisions.
const PictureCase PICTURE_CASES[] = {
    {"(##)", S, 4, "( 4)"},
    {"(##)", S, 12, "(12)"},
    {"#####   ", D, 1234, " 1234   "},
    {"######", D, 350, "   350"},
    {".####", D, 0.06, ".0600"},
    {".####", D, 0.123456, ".1235"},
    {".####", D, 0.00004, ".0000"},
    {".####", D, 0.00005, ".0001"},
    {".####", D, 0.99996, "%1.0000"},
    {".####", D, 1, "%1.0000"},
    {".####", D, -0.5, "%-.5000"},
    {"     .####", D, 0.25, "     .2500"},
    {"     .####", D, 1, "     %1.0000"},
    {"    #.####", D, 0.25, "    0.2500"},
    {"    #.####", D, 1, "    1.0000"},
    {"#.####", D, 0.98765, "0.9877"},
    {"#.####", D, 0, "0.0000"},
    {"#.####", D, -0.5, "-.5000"},
    {"#.####", D, -0.00001, "-.0000"},
    {"#.####", D, 9.99996, "%10.0000"},
    {"#.####", D, -0.99999, "%-1.0000"},
    {" .####", D, 0, " .0000"},
    {" #.####", D, 0.8765432, " 0.8765"},
    {"  #.####", D, 0.98765, "  0.9877"},
    {"  ####.#########   ", D, 12.5, "    12.500000000   "},
    {"  ####.#########   ", D, -0.000012345678, "    -0.000012346   "},
    {"  ####.#########   ", D, -0.000000000001, "    -0.000000000   "},
    {"######.#########", D, 12.3456789012, "    12.345678901"},
    {"######.#########", D, -1234.5, " -1234.500000000"},
    {"######.#########   ", D, -456.78901234567, "  -456.789012346   "},
    {" #####.#########", D, -345.123456789012, "  -345.123456789"},
    {"#####", S, 2.5, "    3"},
    {"#####", S, 347, "  347"},
    {"####", S, 15, "  15"},
    {"    ##", D, 7, "     7"},
    {"#", S, 3, "3"},
    {"#", S, 12, "%12"},
    {"##", S, 7, " 7"},
    {"##", S, 123456, "%123456"},
    {"##", S, 1234567, "% 1E+06"},
    {" ##", S, 3, "  3"},
    {"        #", S, 3, "        3"},
    {"#####.##", D, 123.456, "  123.46"},
    {"#####.##", D, 2.675, "    2.68"},
    {"#####.##", D, -0.004, "   -0.00"},
    {"#####.##", D, -0.005, "   -0.01"},
    {"     Cases =     #####", D, 1000, "     Cases =      1000"},
    {"     Iterations = ####", S, 57, "     Iterations =   57"},
    {"#########.###", D, -1234.5678, "    -1234.568"},
    {"#########.###", S, 123456.7, "   123456.703"},
    {"#########.###", S, 0.5, "        0.500"},
    {" (#.###)", D, 0.0456, " (0.046)"},
    {" (#.###)", D, 1, " (1.000)"},
    {" (#.###)", D, 0.00049, " (0.000)"},
    {"#########.#", D, -2345.65, "    -2345.7"},
    {"     #.###      ", D, 0.91234, "     0.912      "},
    {" #", S, 2, " 2"},
    {" #####.#", D, 1234.56, "  1234.6"},
    {" #######.#", D, -2345.67, "   -2345.7"},
    {" ##.##^^^^", D, 12345.678, "  1.23D+04"},
    {" ##.##^^^^", D, 0.000123456, "  1.23D-04"},
    {" ##.##^^^^", D, 9.996, "  1.00D+01"},
    {" ##.##^^^^", D, -0.5, " -5.00D-01"},
    {" ##.##^^^^", D, 0, "  0.00D+00"},
    {" ##.##^^^^", S, 12345.678, "  1.23E+04"},

    // Halfway on the 16-digit form: binary values just below the half still
    // round up (0.285 and 1.005 are stored as 0.28499... and 1.00499...);
    // an exact binary half (0.125) rounds up, not to even.
    {"#.##", D, 0.285, "0.29"},
    {"#.##", D, 1.005, "1.01"},
    {"#.##", D, 0.125, "0.13"},
    {"#.##", D, -0.125, "-.13"},
    {"#.##", D, 0.124999, "0.12"},
    {"####", S, 0.5, "   1"},
    {"####", S, 0.4999999, "   0"},
    {"####", S, -0.5, "  -1"},
    {"####", D, 1.5, "   2"},

    // A carry into a new digit, in the field and into overflow.
    {"#.##", D, 0.995, "1.00"},
    {".##", D, 0.995, "%1.00"},
    {"##.##", D, 9.995, " 9.99"},  // 9.994999999999999|2: the 17th digit decides
    {"###", D, 999.5, "%1000"},
    {"####", D, 999.5, "1000"},
    {"####", D, -999.5, "%-1000"},
    {" ##.##^^^^", D, 99.95, "  1.00D+02"},

    // Widths: exactly full, one too wide, four too wide (still fixed), five
    // too wide (exponent form after the mark).
    {"##", D, 99, "99"},
    {"##", D, 100, "%100"},
    {"##", D, -9, "-9"},
    {"##", D, -10, "%-10"},
    {"##", D, 999999, "%999999"},
    {"##", D, 1000000, "% 1D+06"},
    {"##", S, -1234567, "%-1E+06"},
    {"##", D, -99999, "%-99999"},
    {"##", D, -100000, "%-1D+05"},
    {"######.#########", D, 1e300, "% 10000.000000000D+%6"},

    // The exponent form: signs, a zero exponent, three-digit magnitudes that
    // show the mark for their tens digit, and the extremes of both precisions.
    {" ##.##^^^^", D, 1, "  1.00D+00"},
    {" ##.##^^^^", D, -12345.678, " -1.23D+04"},
    {" ##.##^^^^", D, 1e150, "  1.00D+%0"},
    {" ##.##^^^^", D, -1.5e-200, " -1.50D-%0"},
    {" ##.##^^^^", D, 1.7976931348623157e308, "  1.80D+%8"},
    {" ##.##^^^^", D, 2.2250738585072014e-308, "  2.23D-%8"},
    {" ##.##^^^^", D, 4.9406564584124654e-324, "  4.94D-%4"},
    {" ##.##^^^^", S, 3.4028234663852886e38, "  3.40E+38"},
    {" ##.##^^^^", S, 1e-40, "  1.00E-40"},
    {" ##.##^^^^", S, 1.401298464324817e-45, "  1.40E-45"},
    {"##^^^^", D, 12345, " 1D+04"},
    {"##.^^^^", D, -12345, "-1.D+04"},

    // Values wholly below the last place, subnormals included, show zeros
    // (with their sign); negative zero is zero.
    {"#.####", D, 1e-300, "0.0000"},
    {"#.####", D, -1e-300, "-.0000"},
    {"##.####", D, -4.9406564584124654e-324, "-0.0000"},
    {"#.####", S, 1.401298464324817e-45, "0.0000"},
    {"#.####", D, -0.0, "0.0000"},
    {"##", D, 0.4, " 0"},

    // Non-numbers and infinities keep the text around the field.
    {"(##)", D, std::numeric_limits<double>::quiet_NaN(), "(%NaN)"},
    {"(##)", D, std::numeric_limits<double>::infinity(), "(%Inf)"},
    {" #.###^^^^ x", D, -std::numeric_limits<double>::infinity(), " %-Inf x"},
    {"#.##", S, 1e39, "%Inf"},
    {"#.##", S, -1e39, "%-Inf"},
    {"#.##", S, std::numeric_limits<double>::quiet_NaN(), "%NaN"},

    // Parsing: a "." not followed by "#" is literal, "^^^" is not an exponent,
    // and everything after the field is literal.
    {"a.b ##.# c.", D, 1.25, "a.b  1.3 c."},
    {"###.", D, 12.5, " 13."},
    {"#^^^", D, 7, "7^^^"},
    {"##.##^^^^^", D, 5, " 5.00D+00^"},
    {"########################", D, 1, "                       1"},
};

TEST(NumericPictureTest, RendersTableOfCasesExactly) {
    for (const PictureCase& c : PICTURE_CASES) {
        EXPECT_EQ(NumericPicture::parse(c.picture).format(c.value, c.precision), c.text)
            << "picture \"" << c.picture << "\" value " << c.value
            << (c.precision == S ? " single" : " double");
    }
}

TEST(NumericPictureTest, ParsesFieldAndLiteralText) {
    const NumericPicture p = NumericPicture::parse("  x.y ###.##^^^^ = ");
    EXPECT_EQ(p.leadingText, "  x.y ");
    EXPECT_EQ(p.integerPositions, 3);
    EXPECT_TRUE(p.hasPoint);
    EXPECT_EQ(p.fractionDigits, 2);
    EXPECT_TRUE(p.exponentForm);
    EXPECT_EQ(p.trailingText, " = ");

    const NumericPicture q = NumericPicture::parse(".#");
    EXPECT_EQ(q.leadingText, "");
    EXPECT_EQ(q.integerPositions, 0);
    EXPECT_TRUE(q.hasPoint);
    EXPECT_EQ(q.fractionDigits, 1);
    EXPECT_FALSE(q.exponentForm);
}

TEST(NumericPictureTest, ParsedPictureRendersManyValuesAndAppends) {
    const NumericPicture p = NumericPicture::parse("[##.##]");
    std::string line = "x";
    p.appendTo(line, 0.5, D);
    p.appendTo(line, -2, D);
    EXPECT_EQ(line, "x[ 0.50][-2.00]");
    EXPECT_EQ(p.format(0.5, D), "[ 0.50]");
}

struct PlainCase {
    NumberPrecision precision;
    double value;
    const char* text;
};

// The plain-number examples that come with the definition, then the switch
// from positional to exponent notation at 7 and 16 digits on either side.
const PlainCase PLAIN_CASES[] = {
    {S, 2, " 2 "},
    {S, -3.5, "-3.5 "},
    {S, 0.05, " .05 "},
    {S, 1234567, " 1234567 "},
    {S, 12345678, " 1.234568E+07 "},
    {S, 0.00000001, " 1E-08 "},
    {D, 0.1, " .1 "},
    {D, 1.0 / 3.0, " .3333333333333333 "},

    {S, 0, " 0 "},
    {D, -0.0, " 0 "},
    {S, 0.1, " .1 "},
    {S, 9999999.0, " 9999999 "},
    {S, 99999999.0, " 1E+08 "},
    {S, 0.0000001, " .0000001 "},
    {S, 0.00000012, " 1.2E-07 "},
    {S, -123456.7, "-123456.7 "},
    {D, 1e15, " 1000000000000000 "},
    {D, 1e16, " 1D+16 "},
    {D, 1e-16, " .0000000000000001 "},
    {D, 1e-17, " 1D-17 "},
    {D, 123456789012345678.0, " 1.234567890123457D+17 "},
    {D, -1e100, "-1D+100 "},
    {D, 2.5e-300, " 2.5D-300 "},
    {D, std::numeric_limits<double>::quiet_NaN(), "%NaN "},
    {S, 1e39, "%Inf "},
};

TEST(NumericPictureTest, RendersPlainNumberText) {
    for (const PlainCase& c : PLAIN_CASES) {
        EXPECT_EQ(formatPlainNumber(c.value, c.precision), c.text)
            << "value " << c.value << (c.precision == S ? " single" : " double");
    }
}

struct DigitsCase {
    NumberPrecision precision;
    double value;
    bool negative;
    const char* digits;
    int exponent;
};

// The 16-digit form of values whose 17th digit sits at or near a half. The
// exact ties are powers of two whose expansions end in their 17th digit; the
// other rows have a 17-digit correctly rounded form ending in 5 while the
// exact value lies below (...4999...) or above (...5000...1) the half.
const DigitsCase DIGITS_CASES[] = {
    {D, 0x1p-23, false, "1192092895507813", -22},             // 1.1920928955078125e-07, a tie
    {D, 0x1p-24, false, "5960464477539063", -23},             // 5.9604644775390625e-08, a tie
    {S, 0x1p-24, false, "5960464477539063", -23},             // the same value arriving as a single
    {D, -0x1p-24, true, "5960464477539063", -23},             // half away from zero
    {D, 172.23047918982775, false, "1722304791898277", -13},  // ...277|4717... stays
    {D, 0.22490054709183455, false, "2249005470918345", -16},    // ...345|4617... stays
    {D, 6.7892932021774895e-05, false, "678929320217749", -19},  // ...489|5492... goes up
    {D, 2.675, false, "2675", -3},                               // 2.67499999999999982236...
    {D, 0.1, false, "1", -1},                                    // 0.1000000000000000055...
    {D, 1e23, false, "9999999999999999", 7},                     // 99999999999999991611392
    {D, 9007199254740993.0, false, "9007199254740992", 0},       // 2^53 + 1 is not a double
    {S, 123456.7, false, "123456703125", -6},                    // widened exactly
    {S, 0.1, false, "1000000014901161", -16},                    // 0.100000001490116119384765625
    {D, 0, false, "0", 0},
    {D, -0.0, false, "0", 0},
    {D, 4.9406564584124654e-324, false, "4940656458412465", -339},
    {D, 1.7976931348623157e308, false, "1797693134862316", 293},
};

TEST(NumericPictureTest, DecimalDigitsRoundExactBinaryValueHalfUp) {
    for (const DigitsCase& c : DIGITS_CASES) {
        const DecimalDigits d = toDecimalDigits(c.value, c.precision);
        EXPECT_EQ(d.negative, c.negative) << c.value;
        EXPECT_EQ(d.digits, c.digits) << c.value;
        EXPECT_EQ(d.exponent, c.exponent) << c.value;
    }
}

// Reference: the exact expansion (at most 767 significant digits) cut after
// 16 digits, plus one unit when the 17th digit is 5 or more.
DecimalDigits referenceDigits(double value) {
    char text[1000];
    const auto end = std::to_chars(text, text + sizeof text, std::fabs(value),
                                   std::chars_format::scientific, 800)
                         .ptr;
    std::string all(1, text[0]);
    const char* e = text + 2;
    while (*e != 'e') {
        all += *e++;
    }
    const int power = std::stoi(std::string(e + 1, static_cast<const char*>(end)));
    std::string digits = all.substr(0, 16);
    int exponent = power - 15;
    if (all[16] >= '5') {
        int i = 15;
        while (i >= 0 && digits[i] == '9') {
            digits[i--] = '0';
        }
        if (i < 0) {
            digits.resize(1);  // sixteen nines carry into 10^16
            digits[0] = '1';
            exponent += 16;
        } else {
            ++digits[i];
        }
    }
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
        ++exponent;
    }
    return {std::signbit(value), digits, exponent};
}

TEST(NumericPictureTest, DecimalDigitsAgreeWithExactExpansion) {
    // Random bit patterns cover every exponent, subnormals included; the
    // powers of two add the exact ties; the integers scaled by 2^-k give many
    // short expansions whose 17th digit is 5.
    std::mt19937_64 random(20240611);
    std::vector<double> values;
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value) && value != 0) {
            values.push_back(value);
        }
    }
    for (int k = -1074; k <= 1023; ++k) {
        values.push_back(std::ldexp(1.0, k));
    }
    for (int i = 0; i < 20000; ++i) {
        values.push_back(
            std::ldexp(static_cast<double>(random() >> 11), -static_cast<int>(random() % 80)));
    }
    for (const double value : values) {
        const DecimalDigits expected = referenceDigits(value);
        const DecimalDigits got = toDecimalDigits(value, D);
        ASSERT_EQ(got.digits, expected.digits) << std::hexfloat << value;
        ASSERT_EQ(got.exponent, expected.exponent) << std::hexfloat << value;
        ASSERT_EQ(got.negative, expected.negative) << std::hexfloat << value;
    }
}

void expectDigitsAgree(const std::vector<double>& values, NumberPrecision precision) {
    for (const double value : values) {
        const double stored =
            precision == S ? static_cast<double>(static_cast<float>(value)) : value;
        const DecimalDigits expected = referenceDigits(stored);
        const DecimalDigits got = toDecimalDigits(value, precision);
        ASSERT_EQ(got.digits, expected.digits) << std::hexfloat << value;
        ASSERT_EQ(got.exponent, expected.exponent) << std::hexfloat << value;
        ASSERT_EQ(got.negative, expected.negative) << std::hexfloat << value;
    }
}

// The double nearest to digits x 10^power.
double readDecimal(std::string digits, int power) {
    digits += 'e';
    digits += std::to_string(power);
    return std::strtod(digits.c_str(), nullptr);
}

// Adds value and its two neighbours on either side.
void pushWithNeighbours(std::vector<double>& values, double value) {
    double below = value;
    double above = value;
    values.push_back(value);
    for (int i = 0; i < 2; ++i) {
        below = std::nextafter(below, 0.0);
        above = std::nextafter(above, HUGE_VAL);
        values.push_back(below);
        values.push_back(above);
    }
}

TEST(NumericPictureTest, DecimalDigitsAgreeWithExactExpansionAcrossStatisticRange) {
    // The magnitudes of statistics, about 1e-6 to 1e16, drawn evenly in their
    // logarithm with both signs.
    std::mt19937_64 random(20240612);
    std::uniform_real_distribution<double> logMagnitude(-6.0, 16.0);
    std::vector<double> values;
    for (int i = 0; i < 30000; ++i) {
        const double value = std::pow(10.0, logMagnitude(random));
        values.push_back(random() % 2 == 0 ? value : -value);
    }
    // Exact ties at the 17th digit: an odd n over 2^k has n x 5^k as its
    // digits, ending in 5; n is chosen so that they are 17, and the
    // neighbours fall just below and just above the half.
    for (int k = 1; k <= 23; ++k) {
        const double fives = std::pow(5.0, k);
        const auto low = static_cast<std::uint64_t>(std::ceil(1e16 / fives));
        const auto high =
            std::min(static_cast<std::uint64_t>(1e17 / fives), std::uint64_t{1} << 53);
        for (int i = 0; i < 300; ++i) {
            const std::uint64_t n = (low + random() % (high - low)) | 1;
            pushWithNeighbours(values, std::ldexp(static_cast<double>(n), -k));
        }
    }
    // Integers up to 2^53, and decimal strings of 17 digits ending in 5 (a
    // half of the 16th digit) or 9, read to their nearest double.
    for (int i = 0; i < 5000; ++i) {
        values.push_back(static_cast<double>(random() >> (11 + random() % 40)));
    }
    for (int i = 0; i < 5000; ++i) {
        std::string digits = std::to_string(TEN_TO_15 + random() % (9 * TEN_TO_15));
        digits += i % 2 == 0 ? '5' : '9';
        pushWithNeighbours(values, readDecimal(digits, static_cast<int>(random() % 22) - 22));
    }
    // Powers of ten, 9.9999999999999995 x 10^k (a carry into a new digit) and
    // powers of two, each with its neighbours; 2^-19 and 2^53 bound the
    // integer path.
    for (int k = -8; k <= 17; ++k) {
        pushWithNeighbours(values, readDecimal("1", k));
        pushWithNeighbours(values, readDecimal("99999999999999995", k - 16));
    }
    for (int k = -20; k <= 54; ++k) {
        pushWithNeighbours(values, std::ldexp(1.0, k));
        pushWithNeighbours(values, std::ldexp(1.0, k) * 1.5);
    }
    expectDigitsAgree(values, D);
    // Single-precision values take the same path once widened.
    expectDigitsAgree(values, S);
}

struct RoundCase {
    const char* digits;
    int exponent;
    int keep;
    const char* roundedDigits;
    int roundedExponent;
};

// Rounding on the digit string: nothing to drop, half up, a carry through
// nines into a new digit, keep 0 on either side of the half, and trailing
// zeros dropped again.
const RoundCase ROUND_CASES[] = {
    {"25", -1, 2, "25", -1},    {"25", -1, 1, "3", 0},   {"24999999", -7, 1, "2", 0},
    {"2675", -3, 3, "268", -2}, {"9996", -3, 3, "1", 1}, {"99999", 0, 0, "1", 5},
    {"5", -5, 0, "1", -4},      {"4", -5, 0, "0", 0},    {"1204", 0, 3, "12", 2},
    {"1", 0, 0, "0", 0},
};

TEST(NumericPictureTest, RoundsDigitStringHalfAwayFromZero) {
    for (const RoundCase& c : ROUND_CASES) {
        const DecimalDigits rounded = roundDecimalDigits({true, c.digits, c.exponent}, c.keep);
        EXPECT_EQ(rounded.digits, c.roundedDigits) << c.digits << " keep " << c.keep;
        EXPECT_EQ(rounded.exponent, c.roundedExponent) << c.digits << " keep " << c.keep;
        EXPECT_TRUE(rounded.negative) << "rounding never changes the sign";
    }
}

using NumericPictureDeathTest = ::testing::Test;

TEST(NumericPictureDeathTest, PictureWithoutFieldStopsWithIllegalFunctionCall) {
    for (const char* picture : {"", "abc", ". x", "^^^^"}) {
        EXPECT_EXIT(NumericPicture::parse(picture), ::testing::ExitedWithCode(1),
                    "Illegal function call")
            << "picture \"" << picture << "\"";
    }
}

TEST(NumericPictureDeathTest, FieldOverTwentyFourPositionsStops) {
    EXPECT_EXIT(NumericPicture::parse("#########################"), ::testing::ExitedWithCode(1),
                "Illegal function call");
    EXPECT_EXIT(NumericPicture::parse("(############.############)"), ::testing::ExitedWithCode(1),
                "Illegal function call");
    EXPECT_EXIT(NumericPicture::parse("############.############").format(1, D),
                ::testing::ExitedWithCode(1), "Illegal function call");
    // 24 positions, the point counted, is the widest field allowed.
    EXPECT_EQ(NumericPicture::parse("###########.############").format(0.5, D).size(), 24u);
}

}  // namespace

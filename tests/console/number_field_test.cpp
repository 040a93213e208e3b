/*
 * Runs parseNumberField over tables of text fields and checks the status it returns and, for
 * accepted fields, the exact value. Each table row is a FieldCase, and one parameterized test body
 * serves the three suites: accepted forms, refused fields, and rounding and range. The rows share
 * no state, so their order does not matter. A new form or limit needs only a new row, not a new
 * test.
 */
#include "console/number_field.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>

namespace {

// The requested precision decides both rounding and range: "3.41e38" is fine as a DOUBLE but lies
// above FLT_MAX, and "1e39" overflows only as a SINGLE.
constexpr NumberPrecision S = NumberPrecision::SINGLE;
constexpr NumberPrecision D = NumberPrecision::DOUBLE;

// Rows are filled by position, so the order of these members must match the braces in the tables
// below.
struct FieldCase {
    std::string field;          // the whole field as typed or read
    NumberPrecision precision;  // requested precision
    NumberField::Status status;
    // Refused rows carry 0 here as a filler that is never compared. SINGLE results are also held
    // as a double, so "0.1" read as SINGLE must equal 0.1f widened to double, which differs from
    // the double 0.1.
    double value;  // expected value when status is OK
};

// GoogleTest finds this function through the namespace of FieldCase, so it has to stay beside the
// type. The quotes make blanks visible in a failure message, as in " 7 " or the empty field.
void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << '"' << c.field << '"';
}

// The fixture holds nothing of its own; it only gives the test body access to the current row
// through GetParam.
class NumberFieldTest : public testing::TestWithParam<FieldCase> {};

// Runs once for each row of each suite. Both checks are EXPECT, so when an accepted field is
// wrongly refused, the value that came back is reported along with the status.
TEST_P(NumberFieldTest, ReadsTheWholeField) {
    const FieldCase& c = GetParam();
    const NumberField result = parseNumberField(c.field, c.precision);
    EXPECT_EQ(result.status, c.status);
    if (c.status == NumberField::OK) {
        // Exact comparison: the conversion must round once, correctly.
        EXPECT_EQ(result.value, c.value);
    }
}

// The accepted forms: sign, digits, point, exponent letters E and D in
// either case, the &H and &O forms, one type character, blanks around.
INSTANTIATE_TEST_SUITE_P(
    Forms, NumberFieldTest,
    testing::Values(
        FieldCase{"12", D, NumberField::OK, 12}, FieldCase{" 7 ", D, NumberField::OK, 7},
        FieldCase{"\t-3.5\t", D, NumberField::OK, -3.5}, FieldCase{"+4", D, NumberField::OK, 4},
        FieldCase{".5", D, NumberField::OK, 0.5}, FieldCase{"5.", D, NumberField::OK, 5},
        FieldCase{"-.25", D, NumberField::OK, -0.25}, FieldCase{"1e3", D, NumberField::OK, 1000},
        FieldCase{"1E+3", D, NumberField::OK, 1000}, FieldCase{"2.5d-1", D, NumberField::OK, 0.25},
        FieldCase{"1D2", D, NumberField::OK, 100}, FieldCase{"007", D, NumberField::OK, 7},
        FieldCase{"12#", D, NumberField::OK, 12}, FieldCase{"3!", S, NumberField::OK, 3},
        FieldCase{"7%", D, NumberField::OK, 7}, FieldCase{"5& ", D, NumberField::OK, 5},
        FieldCase{"&H1F", D, NumberField::OK, 31}, FieldCase{"&h1f", D, NumberField::OK, 31},
        FieldCase{"&O17", D, NumberField::OK, 15}, FieldCase{"&o17&", D, NumberField::OK, 15},
        FieldCase{"0e999999999999", D, NumberField::OK, 0}));

// EMPTY is kept for a field with no characters other than blanks and tabs; other malformed text is
// NOT_A_NUMBER. No leading part is accepted: "12abc" does not read as 12. The words "nan" and
// "inf" and the form "0x1F" are accepted by the C library's strtod, so these rows fail if a field
// is handed to it unchecked. A type character must touch the digits: "1 #" is refused, although
// "5& " with its blank at the end is accepted above. "&O8" fails because 8 is no octal digit.
INSTANTIATE_TEST_SUITE_P(Refused, NumberFieldTest,
                         testing::Values(FieldCase{"", D, NumberField::EMPTY, 0},
                                         FieldCase{" \t ", D, NumberField::EMPTY, 0},
                                         FieldCase{"abc", D, NumberField::NOT_A_NUMBER, 0},
                                         FieldCase{"12abc", D, NumberField::NOT_A_NUMBER, 0},
                                         FieldCase{"1.2.3", D, NumberField::NOT_A_NUMBER, 0},
                                         FieldCase{"nan", D, NumberField::NOT_A_NUMBER, 0},
                                         FieldCase{"inf", S, NumberField::NOT_A_NUMBER, 0},
                                         FieldCase{"-infinity", D, NumberField::NOT_A_NUMBER, 0},
                                         FieldCase{"0x1F", D, NumberField::NOT_A_NUMBER, 0},
                                         FieldCase{"1e", D, NumberField::NOT_A_NUMBER, 0},
                                         FieldCase{"1e+", D, NumberField::NOT_A_NUMBER, 0},
                                         FieldCase{"1e5.5", D, NumberField::NOT_A_NUMBER, 0},
                                         FieldCase{"-", D, NumberField::NOT_A_NUMBER, 0},
                                         FieldCase{".", D, NumberField::NOT_A_NUMBER, 0},
                                         FieldCase{"--1", D, NumberField::NOT_A_NUMBER, 0},
                                         FieldCase{"7,8", D, NumberField::NOT_A_NUMBER, 0},
                                         FieldCase{"12 34", D, NumberField::NOT_A_NUMBER, 0},
                                         FieldCase{"1 #", D, NumberField::NOT_A_NUMBER, 0},
                                         FieldCase{"12##", D, NumberField::NOT_A_NUMBER, 0},
                                         FieldCase{"#", D, NumberField::NOT_A_NUMBER, 0},
                                         FieldCase{"&H", D, NumberField::NOT_A_NUMBER, 0},
                                         FieldCase{"&HG", D, NumberField::NOT_A_NUMBER, 0},
                                         FieldCase{"&O8", D, NumberField::NOT_A_NUMBER, 0},
                                         FieldCase{"&H-1", D, NumberField::NOT_A_NUMBER, 0},
                                         FieldCase{"&X1", D, NumberField::NOT_A_NUMBER, 0}));

// Rounding and range: FLT_MAX is 3.40282347e38 and the halfway point to the
// next (unrepresentable) float is 3.40282357e38, so that is the first
// decimal that overflows a SINGLE. 2^24 + 1 = 16777217 is halfway between
// two floats and rounds to the even one. Values below the smallest
// subnormal become 0 without error.
INSTANTIATE_TEST_SUITE_P(
    Precision, NumberFieldTest,
    testing::Values(FieldCase{"0.1", S, NumberField::OK, static_cast<double>(0.1f)},
                    FieldCase{"0.1", D, NumberField::OK, 0.1},
                    FieldCase{"16777217", S, NumberField::OK, 16777216},
                    FieldCase{"16777219", S, NumberField::OK, 16777220},
                    FieldCase{"3.4028235e38", S, NumberField::OK, FLT_MAX},
                    FieldCase{"3.40282357e38", S, NumberField::OVERFLOW, 0},
                    FieldCase{"3.41e38", D, NumberField::OK, 3.41e38},
                    FieldCase{"1e39", S, NumberField::OVERFLOW, 0},
                    FieldCase{"-1e39", S, NumberField::OVERFLOW, 0},
                    FieldCase{"0.00001e44", S, NumberField::OVERFLOW, 0},
                    FieldCase{"1.7976931348623157e308", D, NumberField::OK, DBL_MAX},
                    FieldCase{"1e309", D, NumberField::OVERFLOW, 0},
                    FieldCase{"-2D308", D, NumberField::OVERFLOW, 0},
                    FieldCase{"1e-50", S, NumberField::OK, 0},
                    FieldCase{"100000e-52", S, NumberField::OK, 0},
                    FieldCase{"1e-400", D, NumberField::OK, 0},
                    FieldCase{"1e-9999999999999", D, NumberField::OK, 0},
                    FieldCase{"&HFFFFFF", S, NumberField::OK, 16777215},
                    FieldCase{"&H" + std::string(300, 'F'), D, NumberField::OVERFLOW, 0},
                    FieldCase{"&H" + std::string(40, 'F'), S, NumberField::OVERFLOW, 0}));

}  // namespace

#pragma once

#include <string>
#include <string_view>

#include "console/number_precision.h"

// Numbers rendered through pictures.
//
//   "(##)"            single 4         -> "( 4)"
//   ".####"           double 0.99996   -> "%1.0000"   (overflow mark, wider field)
//   "#.####"          double -0.5      -> "-.5000"    (no room for the leading zero)
//   "#####.##"        double 2.675     -> "    2.68"  (half-up on the 16-digit form)
//   " ##.##^^^^"      double 12345.678 -> "  1.23D+04"
//   formatPlainNumber(single 12345678) -> " 1.234568E+07 "
//
//   "##"              single 1234567   -> "% 1E+06"   (too wide by 5: exponent form)
//
// Limits: a field holds 1 to MAX_FIELD_POSITIONS positions; a fixed-form value
// may take MAX_OVERFLOW_POSITIONS extra positions before it is shown in exponent
// form. A value that is not a number or infinite renders as the overflow mark
// followed by NaN, Inf or -Inf.

inline constexpr int SIGNIFICANT_DIGITS = 16;
inline constexpr int PLAIN_SINGLE_DIGITS = 7;
inline constexpr int PLAIN_DOUBLE_DIGITS = 16;
inline constexpr char OVERFLOW_MARK = '%';
inline constexpr int MAX_OVERFLOW_POSITIONS = 4;
inline constexpr int MAX_FIELD_POSITIONS = 24;

/// The decimal form of a value: magnitude = digits x 10^exponent; digits has no
/// leading or trailing zero, or is "0" for zero.
struct DecimalDigits {
    bool negative = false;  ///< the value is below zero
    std::string digits;     ///< 1 to 16 significant digits
    int exponent = 0;       ///< power of ten of the last digit
};

/// A picture string parsed once, rendered many times.
struct NumericPicture {
    std::string leadingText;    ///< literal text before the field
    int integerPositions = 0;   ///< "#" before the point
    bool hasPoint = false;      ///< the field has a decimal point
    int fractionDigits = 0;     ///< "#" after the point
    bool exponentForm = false;  ///< the field ends in "^^^^"
    std::string trailingText;   ///< literal text after the field

    /// Parses a picture; a picture with no field or a field over 24 positions
    /// ends the run with "Illegal function call".
    static NumericPicture parse(std::string_view picture);

    /// Renders value (of the given precision) through the picture.
    std::string format(double value, NumberPrecision precision) const;

    /// Appends the rendering to out, so that a caller writing many numbers can
    /// reuse one buffer instead of allocating a string per number.
    void appendTo(std::string& out, double value, NumberPrecision precision) const;
};

/// Plain number text: sign character (blank or "-"), the number, one blank.
std::string formatPlainNumber(double value, NumberPrecision precision);

/// The exact binary value rounded to 16 significant digits, half up; a single
/// value is widened exactly first. A value that is not finite gives "0" (the
/// renderings test for it before asking for digits). FIDELITY 27
DecimalDigits toDecimalDigits(double value, NumberPrecision precision);

/// Rounds the digit string to keep significant digits, half away from zero;
/// the sign is kept even when the result is zero. keep below 0 changes nothing.
/// FIDELITY 28
DecimalDigits roundDecimalDigits(const DecimalDigits& value, int keep);

#pragma once

// Floating-point numbers to text and back, locale-free, through <charconv>
// where the standard library converts floating-point numbers, and to the
// same texts through the C library where it does not (emscripten's libc++
// has integer to_chars and from_chars only). The C library's conversions
// are correctly rounded both ways (glibc and musl alike), and in the "C"
// locale, the only one a program that never calls setlocale has, they read
// and write the point as <charconv> does; the forms <charconv> refuses
// (leading blanks, a plus sign, hexadecimal) are refused before them.
//
//   shortestText(0.1)                                  -> "0.1"
//   shortestText(1e20)                                 -> "1e+20"
//   toChars(..., 2.5, chars_format::fixed, 1)          -> "2.5"
//   fromChars("12abc") reads 12 and stops at "abc"

#include <charconv>
#include <string>

/// <charconv> converts floating-point numbers in this standard library.
#if defined(__cpp_lib_to_chars)
inline constexpr bool STANDARD_FLOATING_CHARS = true;
#else
inline constexpr bool STANDARD_FLOATING_CHARS = false;
#endif

/// The shortest text that reads back exactly as value, as
/// std::to_chars(first, last, value) writes it: the fewest significant
/// digits (of those, the nearest the value), in fixed or exponent form,
/// whichever is shorter, fixed on a tie ("0.1", "100", "1e+20", "1e-07").
std::string shortestText(double value);

/// shortestText by the C library: the fewest significant digits whose
/// correctly rounded form reads back exactly, or else one of its two
/// neighbours of as many digits (the lower half of the rounding interval of
/// a power of two is half the upper). What shortestText is where <charconv>
/// has no floating-point conversions; tested against <charconv> where it has.
std::string shortestTextBySearch(double value);

/// std::to_chars(first, last, value, format, precision) for the fixed,
/// scientific and general formats: the text of printf's %.*f, %.*e and %.*g.
std::to_chars_result toChars(char* first, char* last, double value, std::chars_format format,
                             int precision);

/// toChars by the C library (snprintf), for any standard library.
std::to_chars_result toCharsByPrintf(char* first, char* last, double value,
                                     std::chars_format format, int precision);

/// std::from_chars(first, last, value) in the general format: an optional
/// minus, digits with an optional point, an optional exponent, or inf,
/// infinity and nan in any case; value is left as it was when the text is no
/// number (invalid_argument) or lies beyond the type's range
/// (result_out_of_range).
std::from_chars_result fromChars(const char* first, const char* last, double& value);
std::from_chars_result fromChars(const char* first, const char* last, float& value);

/// fromChars by the C library (strtod, strtof), for any standard library.
std::from_chars_result fromCharsByStrtod(const char* first, const char* last, double& value);
std::from_chars_result fromCharsByStrtod(const char* first, const char* last, float& value);

// Numeric pictures over arbitrary pictures and values. The first byte
// chooses the precision; the next eight are the value's bits (the first four
// a float's for single precision), so non-numbers, infinities, subnormals,
// huge and tiny values all occur; the rest is the picture. Checked: the
// decimal digits against the exact expansion, the parse against a plain
// reading of the picture rules, each field's width, and that the text read
// back lies within half a unit of the last place shown.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "report/numeric_picture.h"

namespace {

/// Digits of the exact decimal expansion: every double has at most 767
/// significant digits, so this many make the expansion exact.
constexpr int EXACT_DIGITS = 800;

/// The exact binary value rounded to 16 digits, half up, by an independent
/// route: the C library's exact expansion, rounded on the digit string.
DecimalDigits referenceDigits(double value) {
    DecimalDigits result;
    if (value == 0 || !std::isfinite(value)) {
        result.digits = "0";
        return result;
    }
    static char text[EXACT_DIGITS + 16];
    std::snprintf(text, sizeof text, "%.*e", EXACT_DIGITS - 1, std::fabs(value));
    std::string digits;
    const char* at = text;
    for (; *at != 'e'; ++at) {
        if (*at != '.') {
            digits.push_back(*at);
        }
    }
    int exponent = std::atoi(at + 1) - (EXACT_DIGITS - 1);
    const bool up = digits[SIGNIFICANT_DIGITS] >= '5';
    exponent += EXACT_DIGITS - SIGNIFICANT_DIGITS;
    digits.resize(SIGNIFICANT_DIGITS);
    if (up) {
        int i = SIGNIFICANT_DIGITS - 1;
        while (i >= 0 && digits[i] == '9') {
            digits[i--] = '0';
        }
        if (i < 0) {
            digits = "1";
            exponent += SIGNIFICANT_DIGITS;
        } else {
            ++digits[i];
        }
    }
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
        ++exponent;
    }
    result.negative = value < 0;
    result.digits = digits;
    result.exponent = exponent;
    return result;
}

/// The picture rules read plainly; false when the point is not followed by
/// "#" (a shape the system's pictures never have, left out of the check).
bool referenceParse(std::string_view picture, NumericPicture& parsed, bool& hasField) {
    std::size_t start = 0;
    while (start < picture.size() && picture[start] != '#' &&
           !(picture[start] == '.' && start + 1 < picture.size() && picture[start + 1] == '#')) {
        ++start;
    }
    hasField = start < picture.size();
    if (!hasField) {
        return true;
    }
    parsed.leadingText = std::string(picture.substr(0, start));
    std::size_t at = start;
    while (at < picture.size() && picture[at] == '#') {
        ++at;
    }
    parsed.integerPositions = static_cast<int>(at - start);
    if (at < picture.size() && picture[at] == '.') {
        if (at + 1 >= picture.size() || picture[at + 1] != '#') {
            return false;
        }
        parsed.hasPoint = true;
        const std::size_t fractionStart = ++at;
        while (at < picture.size() && picture[at] == '#') {
            ++at;
        }
        parsed.fractionDigits = static_cast<int>(at - fractionStart);
    }
    if (picture.substr(at, 4) == "^^^^") {
        parsed.exponentForm = true;
        at += 4;
    }
    parsed.trailingText = std::string(picture.substr(at));
    return true;
}

int fieldPositions(const NumericPicture& picture) {
    return picture.integerPositions + (picture.hasPoint ? 1 : 0) + picture.fractionDigits;
}

double readBack(std::string text) {
    if (text.find_first_of("0123456789") == std::string::npos) {
        return 0;  // a value that rounds to zero with no digit place: "-", "-."
    }
    for (char& c : text) {
        if (c == 'D') {
            c = 'E';
        }
    }
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    FUZZ_CHECK(end != text.c_str() && *end == '\0');
    return value;
}

/// The text shown is the value rounded at the last place shown, after the
/// one rounding to 16 digits.
void checkCloseTo(double shown, double value, double lastPlace) {
    const double allowed = 0.5 * lastPlace * (1 + 1e-12) + std::fabs(value) * 1e-15;
    FUZZ_CHECK(std::fabs(shown - value) <= allowed || std::isinf(shown - value));
}

void checkExponentField(std::string_view field, const NumericPicture& picture, double value,
                        NumberPrecision precision) {
    const char letter = precision == NumberPrecision::SINGLE ? 'E' : 'D';
    const std::size_t at = field.rfind(letter);
    FUZZ_CHECK(at != std::string_view::npos && field.size() - at == 4);
    FUZZ_CHECK(field[at + 1] == '+' || field[at + 1] == '-');
    if (picture.integerPositions >= 2) {
        FUZZ_CHECK(static_cast<int>(field.size()) == fieldPositions(picture) + 4);
    }
    if (field.substr(at).find('%') != std::string_view::npos) {
        return;  // an exponent of 100 or more: the tens digit is the mark
    }
    const double shown = readBack(std::string(field));
    const int exponent = std::atoi(std::string(field.substr(at + 1)).c_str());
    checkCloseTo(shown, value, std::pow(10.0, exponent - picture.fractionDigits));
}

void checkFixedField(std::string_view field, const NumericPicture& picture, double value) {
    const int width = fieldPositions(picture);
    if (field[0] == OVERFLOW_MARK) {
        FUZZ_CHECK(static_cast<int>(field.size()) > width + 1 &&
                   static_cast<int>(field.size()) <= width + 1 + MAX_OVERFLOW_POSITIONS);
        field.remove_prefix(1);
    } else {
        FUZZ_CHECK(static_cast<int>(field.size()) == width);
    }
    FUZZ_CHECK((field.find('-') != std::string_view::npos) == (value < 0));
    checkCloseTo(readBack(std::string(field)), value, std::pow(10.0, -picture.fractionDigits));
}

void checkFormat(const NumericPicture& picture, double value, NumberPrecision precision) {
    const std::string text = picture.format(value, precision);
    FUZZ_CHECK(!text.empty());
    std::string appended = "x";
    picture.appendTo(appended, value, precision);
    FUZZ_CHECK(appended == "x" + text);
    const std::size_t lead = picture.leadingText.size();
    const std::size_t trail = picture.trailingText.size();
    FUZZ_CHECK(text.size() > lead + trail);
    FUZZ_CHECK(text.compare(0, lead, picture.leadingText) == 0);
    FUZZ_CHECK(text.compare(text.size() - trail, trail, picture.trailingText) == 0);
    const std::string_view field = std::string_view(text).substr(lead, text.size() - lead - trail);
    if (!std::isfinite(value)) {
        FUZZ_CHECK(field == (std::isnan(value) ? "%NaN" : value < 0 ? "%-Inf" : "%Inf"));
        return;
    }
    FUZZ_CHECK(field.find("NaN") == std::string_view::npos);
    FUZZ_CHECK(field.find("Inf") == std::string_view::npos);
    if (picture.exponentForm) {
        checkExponentField(field, picture, value, precision);
    } else if (field.size() > 1 && field[0] == OVERFLOW_MARK &&
               field.find_first_of("ED") != std::string_view::npos) {
        checkExponentField(field.substr(1), picture, value, precision);
    } else {
        checkFixedField(field, picture, value);
    }
}

void checkPlainNumber(double value, NumberPrecision precision) {
    const std::string text = formatPlainNumber(value, precision);
    FUZZ_CHECK(text.size() >= 3);
    if (!std::isfinite(value)) {
        return;
    }
    FUZZ_CHECK(text[0] == (value < 0 ? '-' : ' '));
    FUZZ_CHECK(text.back() == ' ');
    FUZZ_CHECK(text.find(' ', 1) == text.size() - 1);
    const double shown = readBack(text.substr(0, text.size() - 1));
    const double digits =
        precision == NumberPrecision::SINGLE ? PLAIN_SINGLE_DIGITS : PLAIN_DOUBLE_DIGITS;
    const double allowed = std::fabs(value) * (5 * std::pow(10.0, -digits) * (1 + 1e-9) + 1e-16);
    FUZZ_CHECK(std::fabs(shown - value) <= allowed || std::isinf(shown));
}

void checkDigits(double value, NumberPrecision precision) {
    const DecimalDigits digits = toDecimalDigits(value, precision);
    const DecimalDigits expected = referenceDigits(value);
    FUZZ_CHECK(digits.digits == expected.digits);
    FUZZ_CHECK(digits.exponent == expected.exponent);
    FUZZ_CHECK(digits.negative == expected.negative);
}

double valueOf(const std::uint8_t* bytes, NumberPrecision precision) {
    if (precision == NumberPrecision::SINGLE) {
        float single;
        std::memcpy(&single, bytes, sizeof single);
        return single;
    }
    double value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setErrorStopHandler(fuzz::throwErrorStop);
    fuzz::quietStandardStreams();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 9) {
        return 0;
    }
    const NumberPrecision precision =
        data[0] & 1u ? NumberPrecision::DOUBLE : NumberPrecision::SINGLE;
    const double value = valueOf(data + 1, precision);
    const std::string_view text(reinterpret_cast<const char*>(data + 9), size - 9);
    checkDigits(value, precision);
    checkPlainNumber(value, precision);

    NumericPicture expected;
    bool hasField = false;
    const bool comparable = referenceParse(text, expected, hasField);
    const bool accepted = hasField && fieldPositions(expected) <= MAX_FIELD_POSITIONS;
    NumericPicture picture;
    try {
        picture = NumericPicture::parse(text);
    } catch (const fuzz::ErrorStop& stop) {
        FUZZ_CHECK(stop.error == RunTimeError::ILLEGAL_FUNCTION_CALL);
        FUZZ_CHECK(!comparable || !accepted);
        return 0;
    }
    FUZZ_CHECK(fieldPositions(picture) >= 1 && fieldPositions(picture) <= MAX_FIELD_POSITIONS);
    if (comparable) {
        FUZZ_CHECK(accepted);
        FUZZ_CHECK(picture.leadingText == expected.leadingText);
        FUZZ_CHECK(picture.integerPositions == expected.integerPositions);
        FUZZ_CHECK(picture.hasPoint == expected.hasPoint);
        FUZZ_CHECK(picture.fractionDigits == expected.fractionDigits);
        FUZZ_CHECK(picture.exponentForm == expected.exponentForm);
        FUZZ_CHECK(picture.trailingText == expected.trailingText);
    }
    checkFormat(picture, value, precision);
    return 0;
}

#include "console/number_field.h"

#include <cfloat>
#include <charconv>
#include <string>
#include <system_error>

#include "console/number_chars.h"

namespace {

bool isFieldBlank(char c) {
    return c == ' ' || c == '\t';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view trimBlanks(std::string_view field) {
    while (!field.empty() && isFieldBlank(field.front())) {
        field.remove_prefix(1);
    }
    while (!field.empty() && isFieldBlank(field.back())) {
        field.remove_suffix(1);
    }
    return field;
}

// A type character may close the number (12#, 3!, 7%, 5&); it says nothing
// about the value, so it is only removed.
std::string_view dropTypeCharacter(std::string_view number) {
    if (!number.empty()) {
        const char last = number.back();
        if (last == '#' || last == '!' || last == '%' || last == '&') {
            number.remove_suffix(1);
        }
    }
    return number;
}

NumberField overflowField() {
    NumberField result;
    result.status = NumberField::OVERFLOW;
    return result;
}

NumberField notANumber() {
    NumberField result;
    result.status = NumberField::NOT_A_NUMBER;
    return result;
}

NumberField numberOf(double value) {
    NumberField result;
    result.status = NumberField::OK;
    result.value = value;
    return result;
}

// A whole value in the precision: a SINGLE value is rounded to float once.
NumberField wholeValue(double value, NumberPrecision precision) {
    if (precision == NumberPrecision::SINGLE) {
        if (!(value <= FLT_MAX)) {
            return overflowField();
        }
        return numberOf(static_cast<float>(value));
    }
    if (!(value <= DBL_MAX)) {
        return overflowField();
    }
    return numberOf(value);
}

int digitValue(char c, int base) {
    int value = 16;
    if (isDigit(c)) {
        value = c - '0';
    } else if (c >= 'A' && c <= 'F') {
        value = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
        value = c - 'a' + 10;
    }
    return value < base ? value : -1;
}

// "&H1F" and "&O17": the digits are accumulated in double, which is exact up
// to 2^53 and then rounds; only absurdly long digit strings can overflow.
NumberField parseBasedNumber(std::string_view digits, int base, NumberPrecision precision) {
    if (digits.empty()) {
        return notANumber();
    }
    double value = 0;
    for (char c : digits) {
        const int digit = digitValue(c, base);
        if (digit < 0) {
            return notANumber();
        }
        value = value * base + digit;
    }
    return wholeValue(value, precision);
}

// The shape of a decimal number, found by one scan; the conversion itself is
// left to the correctly rounding library routine.
struct DecimalShape {
    bool valid = false;             // the text is a complete decimal number
    bool nonZero = false;           // some digit of the mantissa is not 0
    long long leadingExponent = 0;  // decimal exponent of the first non-zero digit
};

std::size_t skipDigits(std::string_view text, std::size_t position) {
    while (position < text.size() && isDigit(text[position])) {
        ++position;
    }
    return position;
}

// Reads the exponent digits, saturating: only its size matters once it is
// far beyond any representable range.
long long exponentValue(std::string_view digits) {
    long long value = 0;
    for (char c : digits) {
        if (value < 1000000000LL) {
            value = value * 10 + (c - '0');
        }
    }
    return value;
}

// The decimal exponent of the first non-zero mantissa digit (123.4 -> 2,
// 0.0012 -> -3): positive means the number is at least 1, so an out-of-range
// result is an overflow.
void findLeadingExponent(std::string_view mantissa, DecimalShape& shape) {
    const std::size_t point = mantissa.find('.');
    const long long integerDigits =
        static_cast<long long>(point == std::string_view::npos ? mantissa.size() : point);
    long long digitIndex = 0;
    for (char c : mantissa) {
        if (c == '.') {
            continue;
        }
        if (c != '0') {
            shape.nonZero = true;
            shape.leadingExponent = integerDigits - 1 - digitIndex;
            return;
        }
        ++digitIndex;
    }
}

DecimalShape scanDecimal(std::string_view text) {
    DecimalShape shape;
    std::size_t position = 0;
    if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
        ++position;
    }
    const std::size_t mantissaStart = position;
    std::size_t afterDigits = skipDigits(text, position);
    bool digitsSeen = afterDigits > position;
    position = afterDigits;
    if (position < text.size() && text[position] == '.') {
        afterDigits = skipDigits(text, position + 1);
        digitsSeen = digitsSeen || afterDigits > position + 1;
        position = afterDigits;
    }
    if (!digitsSeen) {
        return shape;
    }
    findLeadingExponent(text.substr(mantissaStart, position - mantissaStart), shape);
    if (position < text.size()) {
        const char letter = text[position];
        if (letter != 'E' && letter != 'e' && letter != 'D' && letter != 'd') {
            return shape;
        }
        ++position;
        bool negative = false;
        if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
            negative = text[position] == '-';
            ++position;
        }
        const std::size_t exponentEnd = skipDigits(text, position);
        if (exponentEnd == position || exponentEnd != text.size()) {
            return shape;
        }
        const long long exponent = exponentValue(text.substr(position, exponentEnd - position));
        shape.leadingExponent += negative ? -exponent : exponent;
    }
    shape.valid = true;
    return shape;
}

// The library conversion wants E for the exponent and no plus sign; both are
// mere spelling.
std::string normalisedDecimal(std::string_view text) {
    std::string copy;
    copy.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 0 && c == '+') {
            continue;
        }
        copy.push_back(c == 'D' || c == 'd' ? 'E' : c);
    }
    return copy;
}

// std::from_chars rounds correctly and ignores the locale. It reports both
// overflow and underflow as out of range; the leading exponent tells them
// apart, since they lie hundreds of decades apart.
template <typename Real>
NumberField convertDecimal(const std::string& text, const DecimalShape& shape) {
    Real value = 0;
    const auto [end, error] = fromChars(text.data(), text.data() + text.size(), value);
    if (end != text.data() + text.size()) {
        return notANumber();
    }
    if (error == std::errc::result_out_of_range) {
        if (shape.nonZero && shape.leadingExponent >= 0) {
            return overflowField();
        }
        // Too small to be represented: 0, with the sign kept.
        return numberOf(text.front() == '-' ? -0.0 : 0.0);
    }
    if (error != std::errc()) {
        return notANumber();
    }
    return numberOf(static_cast<double>(value));
}

NumberField parseDecimal(std::string_view text, NumberPrecision precision) {
    const DecimalShape shape = scanDecimal(text);
    if (!shape.valid) {
        return notANumber();
    }
    const std::string normalised = normalisedDecimal(text);
    if (precision == NumberPrecision::SINGLE) {
        return convertDecimal<float>(normalised, shape);
    }
    return convertDecimal<double>(normalised, shape);
}

}  // namespace

NumberField parseNumberField(std::string_view field, NumberPrecision precision) {
    const std::string_view trimmed = trimBlanks(field);
    if (trimmed.empty()) {
        return NumberField{};
    }
    const std::string_view number = dropTypeCharacter(trimmed);
    if (number.size() >= 2 && number[0] == '&') {
        const char base = number[1];
        if (base == 'H' || base == 'h') {
            return parseBasedNumber(number.substr(2), 16, precision);
        }
        if (base == 'O' || base == 'o') {
            return parseBasedNumber(number.substr(2), 8, precision);
        }
    }
    return parseDecimal(number, precision);
}

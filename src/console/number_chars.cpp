#include "console/number_chars.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

/// The most significant digits a double needs to read back exactly.
constexpr int MOST_SHORTEST_DIGITS = 17;

/// The digits of the largest double, about 1.8e308, as a whole number.
constexpr int MOST_WHOLE_DIGITS = 309;

/// A decimal as printf's %.*e writes it: the digits without the point, the
/// power of ten of the first one, and the sign.
struct Decimal {
    std::string digits;
    int exponent = 0;
    bool negative = false;
};

Decimal roundedDecimal(double value, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*e", digits - 1, value);
    Decimal decimal;
    const char* at = text;
    if (*at == '-') {
        decimal.negative = true;
        ++at;
    }
    for (; *at != 'e'; ++at) {
        if (*at != '.') {
            decimal.digits += *at;
        }
    }
    decimal.exponent = std::atoi(at + 1);
    return decimal;
}

std::string exponentForm(const Decimal& d) {
    std::string text = d.negative ? "-" : "";
    text += d.digits[0];
    if (d.digits.size() > 1) {
        text += '.';
        text.append(d.digits, 1);
    }
    char power[16];
    std::snprintf(power, sizeof power, "e%c%02d", d.exponent < 0 ? '-' : '+', std::abs(d.exponent));
    return text + power;
}

/// The fixed form of d, the shortest decimal of value. A whole number whose
/// shortest digits are followed by zeros is written exactly, as <charconv>
/// writes it ("123456789012345683968", not "123456789012345680000"): as
/// many characters, and every digit the value's own.
std::string fixedForm(const Decimal& d, double value) {
    std::string text = d.negative ? "-" : "";
    const int count = static_cast<int>(d.digits.size());
    if (d.exponent < 0) {
        return text + "0." + std::string(static_cast<std::size_t>(-d.exponent - 1), '0') + d.digits;
    }
    if (count <= d.exponent) {
        char whole[MOST_WHOLE_DIGITS + 2];  // a sign, the digits and the end
        std::snprintf(whole, sizeof whole, "%.0f", value);
        return whole;
    }
    if (count == d.exponent + 1) {
        return text + d.digits;
    }
    return text + d.digits.substr(0, static_cast<std::size_t>(d.exponent + 1)) + "." +
           d.digits.substr(static_cast<std::size_t>(d.exponent + 1));
}

bool readsBack(const Decimal& d, double value) {
    return std::strtod(exponentForm(d).c_str(), nullptr) == value;
}

/// The decimal of as many digits one unit of the last digit away (step +1
/// or -1), its exponent moved where the digits carry or borrow.
Decimal neighbour(Decimal d, int step) {
    std::string& digits = d.digits;
    int i = static_cast<int>(digits.size()) - 1;
    if (step > 0) {
        for (; i >= 0 && digits[static_cast<std::size_t>(i)] == '9'; --i) {
            digits[static_cast<std::size_t>(i)] = '0';
        }
        if (i < 0) {  // 99..9 + 1 = 100..0: one more decade, as many digits
            // In place rather than "1" + ...: GCC 12 at -O3 takes the
            // insertion of operator+ for an overlapping copy (a false
            // -Wrestrict).
            if (!digits.empty()) {
                digits.pop_back();
            }
            digits.insert(digits.begin(), '1');
            ++d.exponent;
        } else {
            ++digits[static_cast<std::size_t>(i)];
        }
        return d;
    }
    for (; i >= 0 && digits[static_cast<std::size_t>(i)] == '0'; --i) {
        digits[static_cast<std::size_t>(i)] = '9';
    }
    --digits[static_cast<std::size_t>(i)];
    if (digits[0] == '0') {  // 10..0 - 1 = 99..9: one decade fewer
        digits = digits.substr(1) + "9";
        --d.exponent;
    }
    return d;
}

/// The shortest decimal that reads back as value (finite, not 0).
Decimal shortestDecimal(double value) {
    for (int count = 1; count < MOST_SHORTEST_DIGITS; ++count) {
        const Decimal rounded = roundedDecimal(value, count);
        if (readsBack(rounded, value)) {
            return rounded;
        }
        // Only the neighbour beyond the value can lie in the wider half of
        // the interval that reads back as the value.
        for (int step : {1, -1}) {
            const Decimal near = neighbour(rounded, step);
            if (readsBack(near, value)) {
                return near;
            }
        }
    }
    return roundedDecimal(value, MOST_SHORTEST_DIGITS);
}

const char* printfFormat(std::chars_format format) {
    switch (format) {
        case std::chars_format::fixed:
            return "%.*f";
        case std::chars_format::scientific:
            return "%.*e";
        default:
            return "%.*g";
    }
}

bool startsWithHexPrefix(std::string_view text) {
    return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

/// strtod or strtof over the text, with from_chars' grammar and results.
template <class Real, class Convert>
std::from_chars_result convertByC(const char* first, const char* last, Real& value,
                                  Convert convert) {
    std::string_view text(first, static_cast<std::size_t>(last - first));
    const std::size_t signLength = !text.empty() && text[0] == '-' ? 1 : 0;
    const std::string_view unsigned_ = text.substr(signLength);
    // The C library also takes leading blanks and a plus sign; from_chars
    // takes neither, and reads no further than the 0 of a 0x.
    if (unsigned_.empty() || unsigned_[0] == '+' || unsigned_[0] == '-' ||
        std::isspace(static_cast<unsigned char>(unsigned_[0])) != 0) {
        return {first, std::errc::invalid_argument};
    }
    if (startsWithHexPrefix(unsigned_)) {
        text = text.substr(0, signLength + 1);
    }
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    const Real result = convert(copy.c_str(), &end);
    const auto read = static_cast<std::size_t>(end - copy.c_str());
    if (read == 0) {
        return {first, std::errc::invalid_argument};
    }
    if (errno == ERANGE && (result == 0 || std::isinf(result))) {
        return {first + read, std::errc::result_out_of_range};
    }
    value = result;
    return {first + read, std::errc()};
}

}  // namespace

std::string shortestTextBySearch(double value) {
    if (!std::isfinite(value)) {
        char text[16];
        std::snprintf(text, sizeof text, "%g", value);
        return text;
    }
    if (value == 0) {
        return std::signbit(value) ? "-0" : "0";
    }
    const Decimal decimal = shortestDecimal(value);
    std::string fixed = fixedForm(decimal, value);
    std::string exponent = exponentForm(decimal);
    return fixed.size() <= exponent.size() ? fixed : exponent;
}

std::string shortestText(double value) {
#if defined(__cpp_lib_to_chars)
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
#else
    return shortestTextBySearch(value);
#endif
}

std::to_chars_result toCharsByPrintf(char* first, char* last, double value,
                                     std::chars_format format, int precision) {
    const char* pattern = printfFormat(format);
    const int length = std::snprintf(nullptr, 0, pattern, precision, value);
    if (length < 0 || length > last - first) {
        return {last, std::errc::value_too_large};
    }
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), pattern, precision, value);
    std::memcpy(first, text.data(), static_cast<std::size_t>(length));
    return {first + length, std::errc()};
}

std::to_chars_result toChars(char* first, char* last, double value, std::chars_format format,
                             int precision) {
#if defined(__cpp_lib_to_chars)
    return std::to_chars(first, last, value, format, precision);
#else
    return toCharsByPrintf(first, last, value, format, precision);
#endif
}

std::from_chars_result fromCharsByStrtod(const char* first, const char* last, double& value) {
    return convertByC(first, last, value,
                      [](const char* text, char** end) { return std::strtod(text, end); });
}

std::from_chars_result fromCharsByStrtod(const char* first, const char* last, float& value) {
    return convertByC(first, last, value,
                      [](const char* text, char** end) { return std::strtof(text, end); });
}

std::from_chars_result fromChars(const char* first, const char* last, double& value) {
#if defined(__cpp_lib_to_chars)
    return std::from_chars(first, last, value);
#else
    return fromCharsByStrtod(first, last, value);
#endif
}

std::from_chars_result fromChars(const char* first, const char* last, float& value) {
#if defined(__cpp_lib_to_chars)
    return std::from_chars(first, last, value);
#else
    return fromCharsByStrtod(first, last, value);
#endif
}

#include "report/numeric_picture.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "console/number_chars.h"
#include "console/run_time_error.h"

// Two stages, kept apart: first the value becomes a decimal digit string with
// the power of ten of its last digit, rounded once on the digits; then the
// layout places blanks, sign, leading zero, digits, point and overflow mark.
// The hot path (format, appendTo) keeps its digits in fixed arrays so that a
// rendering allocates at most the returned text.

namespace {

/// The digits of a value in a fixed array; the same rules as DecimalDigits.
struct DigitString {
    bool negative = false;                 // the value is below zero
    char digits[SIGNIFICANT_DIGITS] = {};  // most significant first, no leading zero
    int count = 1;                         // digits in use; "0" for zero
    int exponent = 0;                      // power of ten of the last digit

    bool isZero() const { return count == 1 && digits[0] == '0'; }

    // Integer digits: count + exponent, zero or negative below 1, 0 for zero.
    int integerDigits() const { return isZero() ? 0 : count + exponent; }

    // The digit standing at 10^power, "0" where the string has none.
    char digitAt(int power) const {
        const int index = count + exponent - 1 - power;
        return index >= 0 && index < count ? digits[index] : '0';
    }

    // The digit at position index from the left, "0" beyond the string.
    char digitFromLeft(int index) const { return index < count ? digits[index] : '0'; }
};

// Drops trailing zeros, raising the exponent so that the magnitude stays.
void dropTrailingZeros(const char* digits, int& count, int& exponent) {
    while (count > 1 && digits[count - 1] == '0') {
        --count;
        ++exponent;
    }
}

// Adds one unit in the last place of digits[0..count): 1299 -> 13 (the nines
// turn into dropped zeros), 999 -> 1 one place above, and an empty string
// (count 0) -> 1 at the power of its last place.
void addUnitInLastPlace(char* digits, int& count, int& exponent) {
    int i = count - 1;
    while (i >= 0 && digits[i] == '9') {
        --i;
    }
    if (i < 0) {
        digits[0] = '1';
        exponent += count;
        count = 1;
        return;
    }
    ++digits[i];
    exponent += count - 1 - i;
    count = i + 1;
}

// Rounds digits[0..count) to keep significant digits, half away from zero on
// the digit string itself (never on the binary value), and drops trailing
// zeros. The sign is not touched: a negative value that rounds to zero still
// shows its "-". FIDELITY 28
void roundDigitsInPlace(char* digits, int& count, int& exponent, int keep) {
    if (keep >= count) {
        return;
    }
    const bool up = digits[keep] >= '5';
    exponent += count - keep;
    count = keep;
    if (up) {
        addUnitInLastPlace(digits, count, exponent);
        return;
    }
    if (count == 0) {
        // keep 0 and a first dropped digit below 5: nothing is left.
        digits[0] = '0';
        count = 1;
        exponent = 0;
        return;
    }
    dropTrailingZeros(digits, count, exponent);
}

void roundDigitString(DigitString& d, int keep) {
    if (!d.isZero()) {
        roundDigitsInPlace(d.digits, d.count, d.exponent, keep);
    }
}

// 17 significant digits, correctly rounded, tell the 16-digit form in all but
// the cases whose 17th digit comes out as 5.
constexpr int PROBE_DIGITS = SIGNIFICANT_DIGITS + 1;

// A finite double is a dyadic fraction, so its decimal expansion ends; it has
// at most 767 significant digits (the smallest subnormal's expansion).
constexpr int EXACT_DIGITS = 770;

// Writes magnitude with `significant` correctly rounded digits into text and
// returns the digits, most significant first, with the power of ten of the
// first one. The point of "d.ddde+xx" is squeezed out by moving the first
// digit onto it.
const char* scientificDigits(double magnitude, int significant, char* text, int capacity,
                             int& leadingPower) {
    const auto result =
        toChars(text, text + capacity, magnitude, std::chars_format::scientific, significant - 1);
    const char* mark = std::find(text, result.ptr, 'e');
    int power = 0;
    std::from_chars(mark + (mark[1] == '+' ? 2 : 1), result.ptr, power);
    leadingPower = power;
    if (significant == 1) {
        return text;
    }
    text[1] = text[0];
    return text + 1;
}

// 25 significant digits narrow a probe that ended in 5 down to values within
// half a unit of the 25th digit of the half itself.
constexpr int NARROW_DIGITS = 25;

// Decides whether the exact value, cut after 16 digits, rounds up: it does
// when its 17th digit is 5 or more (an exact tie rounds up). The correctly
// rounded 17th digit of the probe puts the exact value within half a unit of
// it, so only a probe ending in 5 leaves the answer open (the exact digits may
// be 4999... or 5000...). Then 25 digits decide unless they read 5 and eight
// zeros, and in that last case (exact ties among them) the full expansion.
bool exactRoundsUp(double magnitude, char probeSeventeenth) {
    if (probeSeventeenth != '5') {
        return probeSeventeenth > '5';
    }
    char text[EXACT_DIGITS + 16];
    int power = 0;
    const char* narrow =
        scientificDigits(magnitude, NARROW_DIGITS, text, NARROW_DIGITS + 16, power);
    const char* tail = narrow + SIGNIFICANT_DIGITS;  // the 17th digit and after
    const bool nearHalf = tail[0] == '5' && std::all_of(tail + 1, narrow + NARROW_DIGITS,
                                                        [](char c) { return c == '0'; });
    if (!nearHalf) {
        return tail[0] >= '5';
    }
    const char* exact = scientificDigits(magnitude, EXACT_DIGITS, text, sizeof text, power);
    return exact[SIGNIFICANT_DIGITS] >= '5';
}

// Values at or beyond FLT_MAX plus half its unit in the last place round to
// infinity in single precision; the test keeps the conversion defined.
double widenSingle(double value) {
    constexpr double SINGLE_OVERFLOW = 0x1.ffffffp+127;
    if (std::fabs(value) >= SINGLE_OVERFLOW) {
        return std::copysign(HUGE_VAL, value);
    }
    return static_cast<double>(static_cast<float>(value));
}

// The value as its owner stores it: a single is cut to float precision
// (FIDELITY 27).
double storedValue(double value, NumberPrecision precision) {
    return precision == NumberPrecision::SINGLE ? widenSingle(value) : value;
}

// The short path below covers magnitudes m x 2^-s with a 53-bit m (top bit
// set) and 0 <= s <= 71, that is 2^-19 <= x < 2^53 (about 1.9e-6 to 9.0e15),
// which holds nearly every statistic shown; the rest take the probes above.
constexpr int SHORT_MIN_SHIFT = 0;
constexpr int SHORT_MAX_SHIFT = 71;

// floor(n log10 2) = (n x 78913) >> 18 for |n| up to about 1600; the shift of
// a negative product floors as well.
constexpr int floorLog10OfPowerOfTwo(int n) {
    return (n * 78913) >> 18;
}

// The power of ten that gives a magnitude below 2^(53 - s) 17 or 18 integer
// digits: 16 - k, with 10^k <= 2^(52 - s) < 10^(k + 1).
constexpr int scaleForShift(int shift) {
    return SIGNIFICANT_DIGITS - floorLog10OfPowerOfTwo(52 - shift);
}

using Wide = unsigned __int128;

// 10^0 .. 10^22; 10^22 < 2^74, so m x 10^22 < 2^53 x 2^74 = 2^127 fits.
constexpr int MAX_SCALE = 22;
static_assert(scaleForShift(SHORT_MAX_SHIFT) <= MAX_SCALE && scaleForShift(SHORT_MIN_SHIFT) >= 0);

constexpr auto POWERS_OF_TEN = [] {
    std::array<Wide, MAX_SCALE + 1> table{};
    Wide p = 1;
    for (int n = 0; n <= MAX_SCALE; ++n) {
        table[n] = p;
        p *= 10;
    }
    return table;
}();

constexpr std::uint64_t TEN_TO_16 = 10000000000000000ULL;
constexpr std::uint64_t TEN_TO_17 = 100000000000000000ULL;

// Writes the 16 digits of value (10^15 <= value < 10^16) as two halves of
// eight, so that the divisions stay in 32 bits.
void putSixteenDigits(std::uint64_t value, char* digits) {
    std::uint32_t parts[2] = {static_cast<std::uint32_t>(value / 100000000),
                              static_cast<std::uint32_t>(value % 100000000)};
    for (int half = 0; half < 2; ++half) {
        std::uint32_t part = parts[half];
        for (int i = 7; i >= 0; --i) {
            digits[half * 8 + i] = static_cast<char>('0' + part % 10);
            part /= 10;
        }
    }
}

// The 16-digit form from integer arithmetic alone, or false outside the
// range above. With x = m x 2^-s in [2^(52-s), 2^(53-s)) and d the scale for
// s, x x 10^d lies in [10^16, 2 x 10^17): 17 or 18 integer digits, and
// Q = floor(m x 10^d / 2^s) holds them exactly, the bits shifted out being
// the rest of the expansion. Half up needs only the 17th digit: 5 or more (a
// tie included) rounds up whatever follows, so the rest is never looked at.
bool shortExactDigits(double magnitude, DigitString& d) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &magnitude, sizeof bits);
    const int biased = static_cast<int>(bits >> 52);
    const int shift = 1075 - biased;
    if (shift < SHORT_MIN_SHIFT || shift > SHORT_MAX_SHIFT) {
        return false;
    }
    const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const int scale = scaleForShift(shift);
    std::uint64_t q = static_cast<std::uint64_t>((Wide{m} * POWERS_OF_TEN[scale]) >> shift);
    int exponent = 1 - scale;  // power of ten of the 16th digit of 17
    if (q >= TEN_TO_17) {
        q /= 10;  // the floor of a floor: still the exact leading digits
        ++exponent;
    }
    std::uint64_t kept = q / 10;
    if (q % 10 >= 5) {
        ++kept;
    }
    if (kept == TEN_TO_16) {
        // 9999999999999999|5 carries into a new digit. No double in the
        // range lands here (those just below a power of ten sit more than
        // half a unit of the 16th digit away), but the digits stay right.
        kept /= 10;
        ++exponent;
    }
    putSixteenDigits(kept, d.digits);
    d.count = SIGNIFICANT_DIGITS;
    d.exponent = exponent;
    dropTrailingZeros(d.digits, d.count, d.exponent);
    return true;
}

// The exact binary value rounded once to 16 significant digits, half up
// (FIDELITY 27).
DigitString exactDigits(double value, NumberPrecision precision) {
    DigitString d;
    value = storedValue(value, precision);
    if (value == 0.0 || !std::isfinite(value)) {
        d.digits[0] = '0';
        return d;
    }
    d.negative = std::signbit(value);
    const double magnitude = std::fabs(value);
    if (shortExactDigits(magnitude, d)) {
        return d;
    }
    char text[PROBE_DIGITS + 16];
    int power = 0;
    const char* probe = scientificDigits(magnitude, PROBE_DIGITS, text, sizeof text, power);
    // The probe's first 16 digits already hold any carry from its own rounding;
    // the exact value lies within half a unit of the 17th digit of the probe.
    std::copy(probe, probe + SIGNIFICANT_DIGITS, d.digits);
    d.count = SIGNIFICANT_DIGITS;
    d.exponent = power - (SIGNIFICANT_DIGITS - 1);
    if (exactRoundsUp(magnitude, probe[SIGNIFICANT_DIGITS])) {
        addUnitInLastPlace(d.digits, d.count, d.exponent);
    }
    dropTrailingZeros(d.digits, d.count, d.exponent);
    return d;
}

// The widest field: the overflow mark, 24 positions plus 4 overflow positions,
// and the 4 characters of an exponent; 64 leaves room to spare.
constexpr int FIELD_CAPACITY = 64;

/// The rendered field, built in place.
struct FieldText {
    char text[FIELD_CAPACITY];  // the characters so far
    int length = 0;             // characters in use

    void put(char c) { text[length++] = c; }
    void repeat(char c, int times) {
        for (int i = 0; i < times; ++i) {
            put(c);
        }
    }
};

// "D+05", "E-12", "D-%4": the letter names the precision; a magnitude of
// 100 or more keeps its units digit and shows the mark for its tens
// (FIDELITY 29).
void putExponent(FieldText& out, int exponent, NumberPrecision precision) {
    out.put(precision == NumberPrecision::SINGLE ? 'E' : 'D');
    out.put(exponent < 0 ? '-' : '+');
    const int magnitude = exponent < 0 ? -exponent : exponent;
    out.put(magnitude >= 100 ? OVERFLOW_MARK : static_cast<char>('0' + magnitude / 10 % 10));
    out.put(static_cast<char>('0' + magnitude % 10));
}

// Exponent form: "  1.23D+04", " -5.00D-01". One of the P positions is kept
// for the sign, so the mantissa has P - 1 integer digits (at least one digit
// in all). FIDELITY 29
void renderExponentForm(const NumericPicture& picture, DigitString d, NumberPrecision precision,
                        FieldText& out) {
    int integerDigits = std::max(picture.integerPositions - 1, 0);
    int keep = integerDigits + picture.fractionDigits;
    if (keep <= 0) {
        keep = 1;
        integerDigits += 1;
    }
    roundDigitString(d, keep);
    const int shownExponent = d.isZero() ? 0 : d.integerDigits() - integerDigits;
    out.repeat(' ', std::max(picture.integerPositions - integerDigits - (d.negative ? 1 : 0), 0));
    if (d.negative) {
        out.put('-');
    }
    for (int i = 0; i < integerDigits; ++i) {
        out.put(d.digitFromLeft(i));
    }
    if (picture.hasPoint) {
        out.put('.');
        for (int i = 0; i < picture.fractionDigits; ++i) {
            out.put(d.digitFromLeft(integerDigits + i));
        }
    }
    putExponent(out, shownExponent, precision);
}

// The integer digits, then the point and exactly F places; the places are
// read off by their power of ten, so zeros fill both sides of the digits.
void putPositionalDigits(const NumericPicture& picture, const DigitString& d, int integerDigits,
                         FieldText& out) {
    for (int power = integerDigits - 1; power >= 0; --power) {
        out.put(d.digitAt(power));
    }
    if (picture.hasPoint) {
        out.put('.');
        for (int power = -1; power >= -picture.fractionDigits; --power) {
            out.put(d.digitAt(power));
        }
    }
}

// The sign, the leading zero when there is one, then the positional digits.
void putSignedDigits(const NumericPicture& picture, const DigitString& d, int integerDigits,
                     bool leadingZero, FieldText& out) {
    if (d.negative) {
        out.put('-');
    }
    if (leadingZero) {
        out.put('0');
    }
    putPositionalDigits(picture, d, integerDigits, out);
}

void renderFixedForm(const NumericPicture& picture, const DigitString& exact,
                     NumberPrecision precision, FieldText& out) {
    const int positions = picture.integerPositions;
    DigitString d = exact;
    // Rounded to the last shown place; a value wholly below that place
    // (keep < 0) is left alone and shows as zeros (FIDELITY 28).
    const int keep = d.integerDigits() + picture.fractionDigits;
    if (keep >= 0) {
        roundDigitString(d, keep);
    }
    const int integerDigits = std::max(d.integerDigits(), 0);
    const int needed = integerDigits + (d.negative ? 1 : 0);
    if (needed > positions + MAX_OVERFLOW_POSITIONS) {
        // "% 1D+06": far too wide, shown in exponent form after the mark.
        out.put(OVERFLOW_MARK);
        renderExponentForm(picture, exact, precision, out);
    } else if (needed > positions) {
        // "%12", "%-.5000": a few positions too wide, the field grows after
        // the mark; no blanks and no leading zero.
        out.put(OVERFLOW_MARK);
        putSignedDigits(picture, d, integerDigits, false, out);
    } else if (needed < positions) {
        // "   -0.25", "  12.50": room to spare; with no integer digit the
        // last free position holds a leading zero.
        const bool leadingZero = integerDigits == 0;
        out.repeat(' ', positions - needed - (leadingZero ? 1 : 0));
        putSignedDigits(picture, d, integerDigits, leadingZero, out);
    } else {
        // "-.5000", "12.50": exactly full, no blanks and no leading zero.
        putSignedDigits(picture, d, integerDigits, false, out);
    }
}

// "%NaN", "%Inf", "%-Inf": no digits to show, so the overflow mark says the
// field could not hold the value (FIDELITY 29).
const char* nonFiniteText(double value) {
    if (std::isnan(value)) {
        return "%NaN";
    }
    return value < 0 ? "%-Inf" : "%Inf";
}

[[noreturn]] void rejectPicture(std::string_view picture) {
    ErrorContext context;
    context.text = std::string(picture);
    stopWithRunTimeError(RunTimeError::ILLEGAL_FUNCTION_CALL, context);
}

std::size_t countRun(std::string_view text, std::size_t from, char c) {
    std::size_t end = from;
    while (end < text.size() && text[end] == c) {
        ++end;
    }
    return end - from;
}

// The field starts at the first "#", or at a "." directly followed by "#".
std::size_t findFieldStart(std::string_view picture) {
    for (std::size_t i = 0; i < picture.size(); ++i) {
        if (picture[i] == '#') {
            return i;
        }
        if (picture[i] == '.' && i + 1 < picture.size() && picture[i + 1] == '#') {
            return i;
        }
    }
    return std::string_view::npos;
}

// Plain number text: positional while the digits fit in Q places either side
// of the point (".05", "1234567"), else "1.234568E+07" (FIDELITY 30).
void putPlainDigits(const DigitString& d, int significant, NumberPrecision precision,
                    std::string& out) {
    if (d.isZero()) {
        out += '0';
        return;
    }
    const int integerDigits = d.integerDigits();
    if (integerDigits <= significant && d.exponent >= -significant) {
        if (integerDigits > 0) {
            for (int i = 0; i < integerDigits; ++i) {
                out += d.digitFromLeft(i);
            }
            if (d.count > integerDigits) {
                out += '.';
                out.append(d.digits + integerDigits, d.count - integerDigits);
            }
        } else {
            out += '.';
            out.append(-integerDigits, '0');
            out.append(d.digits, d.count);
        }
        return;
    }
    out += d.digits[0];
    if (d.count > 1) {
        out += '.';
        out.append(d.digits + 1, d.count - 1);
    }
    const int exponent = integerDigits - 1;
    const int magnitude = exponent < 0 ? -exponent : exponent;
    out += precision == NumberPrecision::SINGLE ? 'E' : 'D';
    out += exponent < 0 ? '-' : '+';
    if (magnitude < 10) {
        out += '0';
    }
    out += std::to_string(magnitude);
}

}  // namespace

NumericPicture NumericPicture::parse(std::string_view picture) {
    const std::size_t start = findFieldStart(picture);
    if (start == std::string_view::npos) {
        rejectPicture(picture);
    }
    NumericPicture parsed;
    parsed.leadingText = std::string(picture.substr(0, start));
    std::size_t at = start;
    const std::size_t integerRun = countRun(picture, at, '#');
    at += integerRun;
    std::size_t fractionRun = 0;
    if (at < picture.size() && picture[at] == '.') {
        parsed.hasPoint = true;
        fractionRun = countRun(picture, at + 1, '#');
        at += 1 + fractionRun;
    }
    if (picture.substr(at, 4) == "^^^^") {
        parsed.exponentForm = true;
        at += 4;
    }
    const std::size_t width = integerRun + fractionRun + (parsed.hasPoint ? 1 : 0);
    if (width > static_cast<std::size_t>(MAX_FIELD_POSITIONS)) {
        rejectPicture(picture);
    }
    parsed.integerPositions = static_cast<int>(integerRun);
    parsed.fractionDigits = static_cast<int>(fractionRun);
    parsed.trailingText = std::string(picture.substr(at));
    return parsed;
}

void NumericPicture::appendTo(std::string& out, double value, NumberPrecision precision) const {
    out += leadingText;
    const double stored = storedValue(value, precision);
    if (!std::isfinite(stored)) {
        out += nonFiniteText(stored);
    } else {
        FieldText field;
        const DigitString d = exactDigits(value, precision);
        if (exponentForm) {
            renderExponentForm(*this, d, precision, field);
        } else {
            renderFixedForm(*this, d, precision, field);
        }
        out.append(field.text, field.length);
    }
    out += trailingText;
}

std::string NumericPicture::format(double value, NumberPrecision precision) const {
    std::string out;
    out.reserve(leadingText.size() + FIELD_CAPACITY + trailingText.size());
    appendTo(out, value, precision);
    return out;
}

std::string formatPlainNumber(double value, NumberPrecision precision) {
    std::string out;
    const double stored = storedValue(value, precision);
    if (!std::isfinite(stored)) {
        out = nonFiniteText(stored);
        out += ' ';
        return out;
    }
    const int significant =
        precision == NumberPrecision::SINGLE ? PLAIN_SINGLE_DIGITS : PLAIN_DOUBLE_DIGITS;
    DigitString d = exactDigits(value, precision);
    roundDigitString(d, significant);
    out += d.negative ? '-' : ' ';
    putPlainDigits(d, significant, precision, out);
    out += ' ';
    return out;
}

DecimalDigits toDecimalDigits(double value, NumberPrecision precision) {
    const DigitString d = exactDigits(value, precision);
    DecimalDigits result;
    result.negative = d.negative;
    result.digits.assign(d.digits, d.count);
    result.exponent = d.exponent;
    return result;
}

DecimalDigits roundDecimalDigits(const DecimalDigits& value, int keep) {
    DecimalDigits result = value;
    if (keep < 0 || result.digits == "0") {
        return result;
    }
    int count = static_cast<int>(result.digits.size());
    roundDigitsInPlace(result.digits.data(), count, result.exponent, keep);
    result.digits.resize(count);
    return result;
}

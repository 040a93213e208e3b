// The answer parsers: parseTextAnswer and parseNumberField over arbitrary
// text, checked against small independent readings of the same rules
// (strtod/strtof for decimal numbers), and askLine/askNumber typed from a key
// script. The first byte chooses the precision; the rest is the answer.

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/keyboard.h"
#include "console/keyboard_answer.h"
#include "console/number_field.h"
#include "console/screen_grid.h"
#include "fuzz_support.h"

namespace {

constexpr std::string_view PROMPT = "Number of trials per experiment:               ";

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::size_t skipDigits(std::string_view text, std::size_t at) {
    while (at < text.size() && isDigit(text[at])) {
        ++at;
    }
    return at;
}

/// The decimal form: sign, digits with an optional point (or a point and
/// digits), an optional exponent of E or D with sign and digits.
bool isDecimalNumber(std::string_view text) {
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        ++at;
    }
    std::size_t end = skipDigits(text, at);
    bool digits = end > at;
    at = end;
    if (at < text.size() && text[at] == '.') {
        end = skipDigits(text, at + 1);
        digits = digits || end > at + 1;
        at = end;
    }
    if (!digits) {
        return false;
    }
    if (at < text.size() && std::string_view("EeDd").find(text[at]) != std::string_view::npos) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
            ++at;
        }
        end = skipDigits(text, at);
        if (end == at) {
            return false;
        }
        at = end;
    }
    return at == text.size();
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

/// The C library's correctly rounded reading of a decimal number.
double referenceValue(std::string_view number, NumberPrecision precision, bool& overflow) {
    std::string text(number);
    for (char& c : text) {
        if (c == 'D' || c == 'd') {
            c = 'e';
        }
    }
    errno = 0;
    const double value = precision == NumberPrecision::SINGLE
                             ? static_cast<double>(std::strtof(text.c_str(), nullptr))
                             : std::strtod(text.c_str(), nullptr);
    overflow = std::isinf(value);
    return value;
}

void checkNumberField(std::string_view answer, NumberPrecision precision) {
    const NumberField field = parseNumberField(answer, precision);
    if (field.status == NumberField::OK) {
        FUZZ_CHECK(std::isfinite(field.value));
        if (precision == NumberPrecision::SINGLE) {
            FUZZ_CHECK(static_cast<double>(static_cast<float>(field.value)) == field.value);
        }
    }
    std::string_view number = trimmed(answer);
    FUZZ_CHECK((field.status == NumberField::EMPTY) == number.empty());
    if (!number.empty() && std::string_view("#!%&").find(number.back()) != std::string_view::npos) {
        number.remove_suffix(1);
    }
    if (!number.empty() && number.front() == '&') {
        return;  // the based forms have no library reading to compare with
    }
    if (!isDecimalNumber(number)) {
        FUZZ_CHECK(field.status == NumberField::NOT_A_NUMBER || number.empty());
        return;
    }
    bool overflow = false;
    const double expected = referenceValue(number, precision, overflow);
    if (overflow) {
        FUZZ_CHECK(field.status == NumberField::OVERFLOW);
        return;
    }
    FUZZ_CHECK(field.status == NumberField::OK);
    FUZZ_CHECK(field.value == expected);
    FUZZ_CHECK(std::signbit(field.value) == std::signbit(expected));
}

bool hasQuote(std::string_view text) {
    return text.find('"') != std::string_view::npos;
}

void checkTextAnswer(std::string_view answer) {
    std::string field;
    const bool single = parseTextAnswer(answer, field);
    FUZZ_CHECK(field.size() <= answer.size());
    if (hasQuote(answer)) {
        if (single && !trimmed(answer).empty() && trimmed(answer).front() == '"') {
            FUZZ_CHECK(!hasQuote(field));
        }
        return;
    }
    FUZZ_CHECK(single == (answer.find(',') == std::string_view::npos));
    if (!single) {
        return;
    }
    std::string_view expected = answer;
    while (!expected.empty() && (expected.front() == ' ' || expected.front() == '\t')) {
        expected.remove_prefix(1);
    }
    while (!expected.empty() && expected.back() == ' ') {
        expected.remove_suffix(1);
    }
    FUZZ_CHECK(field == expected);
}

/// Bytes that are typed into an answer as they are.
bool isPlainTyping(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
            return false;
        }
    }
    return true;
}

void checkTypedAnswers(std::string_view keys, NumberPrecision precision) {
    resetConsole();
    setKeyScript(keys);
    const std::string line = askLine(PROMPT);
    // The limit counts characters; a UTF-8 character takes up to four bytes.
    FUZZ_CHECK(line.size() <= 4 * static_cast<std::size_t>(MAX_ANSWER_LENGTH));
    const double number = askNumber(PROMPT, precision);
    FUZZ_CHECK(std::isfinite(number));
    if (precision == NumberPrecision::SINGLE) {
        FUZZ_CHECK(static_cast<double>(static_cast<float>(number)) == number);
    }
    // Once the keys are used up every further answer is empty.
    const bool exhausted = keysExhausted();
    const double next = askNumber(PROMPT, precision);
    FUZZ_CHECK(!exhausted || next == 0);
    FUZZ_CHECK(console.cursorRow >= 1 && console.cursorRow <= SCREEN_ROWS);

    // Plain typing then Enter: the answer is exactly what was typed (up to
    // the longest answer), and a refused answer is asked again, to an empty
    // answer at the end of the keys.
    if (!isPlainTyping(keys)) {
        return;
    }
    const std::string_view typed = keys.substr(0, MAX_ANSWER_LENGTH);
    std::string withEnter = std::string(keys) + "\r";
    resetConsole();
    setKeyScript(withEnter);
    std::string expectedLine;
    const bool accepted = parseTextAnswer(typed, expectedLine);
    FUZZ_CHECK(askLine(PROMPT) == (accepted ? expectedLine : std::string()));
    if (typed.find(',') != std::string_view::npos || hasQuote(typed)) {
        return;
    }
    resetConsole();
    setKeyScript(withEnter);
    const NumberField field = parseNumberField(typed, precision);
    FUZZ_CHECK(askNumber(PROMPT, precision) == (field.status == NumberField::OK ? field.value : 0));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietStandardStreams();
    setErrorStopHandler(fuzz::abortOnErrorStop);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const NumberPrecision precision =
        data[0] & 1u ? NumberPrecision::DOUBLE : NumberPrecision::SINGLE;
    const std::string_view answer(reinterpret_cast<const char*>(data + 1), size - 1);
    checkTextAnswer(answer);
    checkNumberField(answer, precision);
    checkTypedAnswers(answer, precision);
    clearKeyScript();
    return 0;
}

/*
 * Turns typed option text into checked values. Whole numbers go through wholeNumberOf, which
 * reports form, sign and overflow as flags, so that a reader can answer malformed text with one
 * message and a number outside its limits with the refusal table's. The readers write their output
 * argument only after the whole text has passed, so a refused text leaves the caller's value as it
 * was.
 */
#include "api/option_text.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <set>

#include "api/request_limits.h"

// tooLarge must be tested beside the bounds: after an overflow magnitude is still 0, which a range
// starting at 0 would accept.
bool WholeNumber::within(std::uint64_t lowest, std::uint64_t highest) const {
    return isNumber && !negative && !tooLarge && magnitude >= lowest && magnitude <= highest;
}

long long WholeNumber::clamped() const {
    constexpr auto MOST = static_cast<std::uint64_t>(std::numeric_limits<long long>::max());
    // Capped before the cast, so that neither the cast nor the negation below can overflow: 2^63
    // gives 9223372036854775807, and -2^63 gives -9223372036854775807.
    const auto held = static_cast<long long>(tooLarge ? MOST : std::min(magnitude, MOST));
    return negative ? -held : held;
}

WholeNumber wholeNumberOf(std::string_view text) {
    WholeNumber number;
    const bool minus = !text.empty() && text.front() == '-';
    const std::string_view digits = minus ? text.substr(1) : text;
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return number;
    }
    number.isNumber = true;
    const auto result =
        std::from_chars(digits.data(), digits.data() + digits.size(), number.magnitude);
    number.tooLarge = result.ec == std::errc::result_out_of_range;
    // "-0" does not count as negative, so a range starting at 0 accepts it. After an overflow
    // magnitude tells nothing, and the minus alone decides.
    number.negative = minus && (number.tooLarge || number.magnitude != 0);
    return number;
}

std::string notANumberError(const std::string& option, const std::string& text) {
    const bool quoted = text.empty() || text.find_first_of(" \t") != std::string::npos;
    return "Could not convert: " + option + " = " + (quoted ? "\"" + text + "\"" : text);
}

Checked readWholeOption(const std::string& option, RefusalKind kind, const std::string& text,
                        std::uint64_t& value) {
    const WholeNumber number = wholeNumberOf(text);
    if (!number.isNumber) {
        return refusedWith(notANumberError(option, text));
    }
    if (!number.within(lowestOf(kind), highestOf(kind))) {
        return refusedWith(refusalText(refusedAs(kind, option, text)));
    }
    value = number.magnitude;
    return {};
}

Checked parseClassList(const std::string& option, const std::string& list,
                       std::vector<int>& classes) {
    std::set<int> chosen;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        // With no comma left, the count reaches past the end and substr stops at the end of the
        // list. An empty part, as in "1," or "1,,3", is no number and is refused below.
        const std::string part = list.substr(start, comma - start);
        // The search starts at 1 so that a leading minus stays with its number: "-3" is refused
        // for its range, not as a malformed list.
        const std::size_t dash = part.find('-', 1);
        const WholeNumber first = wholeNumberOf(part.substr(0, dash));
        const WholeNumber last =
            dash == std::string::npos ? first : wholeNumberOf(part.substr(dash + 1));
        // The ends are compared by clamped(), which keeps the sign and orders oversized numbers
        // too: "5-2" is refused here, while "3-99999999999999999999" goes on to the range check.
        if (!first.isNumber || !last.isNumber || first.clamped() > last.clamped()) {
            return refusedWith(option + ": \"" + list + "\" is not a list such as 2, 1-5 or 1,3,5");
        }
        if (!first.within(1, MOST_CLASSES) || !last.within(1, MOST_CLASSES)) {
            return refusedWith(
                refusalText(refusedAs(RefusalKind::CLASSES_OUT_OF_RANGE, option, list)));
        }
        // Both ends are within 1..MOST_CLASSES by now, which bounds the loop. The set drops
        // repeats and sorts: "4,1-2,2" gives 1, 2, 4.
        for (auto c = first.magnitude; c <= last.magnitude; ++c) {
            chosen.insert(static_cast<int>(c));
        }
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    classes.assign(chosen.begin(), chosen.end());
    return {};
}

Checked parsePositiveClasses(const std::string& option, const std::string& list,
                             std::vector<int>& classes) {
    std::vector<int> chosen;
    std::size_t start = 0;
    // The test is <= so that an empty item at the end is still read, and refused: for "2," the
    // second pass starts at 2, the list's size. After the last item start is size + 1, which ends
    // the loop.
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        const std::string item = list.substr(start, comma - start);
        const WholeNumber number = wholeNumberOf(item);
        if (!number.isNumber) {
            return refusedWith(option + ": \"" + list +
                               "\" is not a list of class numbers such as 2 or 2,3");
        }
        if (!number.within(lowestOf(RefusalKind::POSITIVE_CLASS_OUT_OF_RANGE),
                           highestOf(RefusalKind::POSITIVE_CLASS_OUT_OF_RANGE))) {
            return refusedWith(
                refusalText(refusedAs(RefusalKind::POSITIVE_CLASS_OUT_OF_RANGE, option, item)));
        }
        const int j = static_cast<int>(number.magnitude);
        if (std::find(chosen.begin(), chosen.end(), j) == chosen.end()) {
            chosen.push_back(j);
        }
        start = comma + 1;
    }
    std::sort(chosen.begin(), chosen.end());
    classes = chosen;
    return {};
}

Checked readPrevalence(const std::string& option, const std::string& text, double& value) {
    char* end = nullptr;
    const double read = std::strtod(text.c_str(), &end);
    // end must reach the end of the text, or "0.2x" would pass as 0.2. The bounds are tested in
    // negated form so that NaN, which fails both comparisons, is refused as well.
    if (text.empty() || end != text.c_str() + text.size() || !(read > 0 && read < 1)) {
        return refusedWith(
            refusalText(refusedAs(RefusalKind::PREVALENCE_OUT_OF_RANGE, option, text)));
    }
    value = read;
    return {};
}

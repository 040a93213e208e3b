#pragma once

// The words of a front end's options typed as text, read one way wherever
// they are typed (the command line's arguments, the page's boxes): whole
// numbers, the list of classes, the positive classes and the prevalence of
// the decision rules, refused in the words of the refusal table.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "api/refusals.h"
#include "console/reading.h"

/// What a text holds as a whole number. The one grammar of every whole
/// number typed: decimal digits with an optional leading minus, and nothing
/// else (no blanks, no plus sign, no 0x, no point or exponent); an empty
/// text is none.
struct WholeNumber {
    bool isNumber = false;        ///< the text is such a number
    bool negative = false;        ///< below 0 (a minus and a digit other than 0)
    bool tooLarge = false;        ///< its magnitude is beyond 2^64 - 1
    std::uint64_t magnitude = 0;  ///< its absolute value, when not tooLarge
    /// True when it is a number from lowest to highest.
    bool within(std::uint64_t lowest, std::uint64_t highest) const;
    /// The value held to the range of long long, for comparisons.
    long long clamped() const;
};

/// The whole number a text holds, if it holds one.
WholeNumber wholeNumberOf(std::string_view text);

/// The text of a usage error for a value that is no number, as the command
/// line words it: `Could not convert: --trials = four`. A text that is
/// empty or holds a blank is quoted, so that it shows.
std::string notANumberError(const std::string& option, const std::string& text);

/// A whole number of the option named `option` (as the front end names it)
/// within the limits of its row of the refusal table, into value; refused,
/// naming the option and the text as given, when it is no whole number or
/// lies outside the range.
Checked readWholeOption(const std::string& option, RefusalKind kind, const std::string& text,
                        std::uint64_t& value);

/// "2", "1-5", "1,3,5" and mixtures ("1-2,4") into ascending numbers of
/// classes; refused, naming `option`, when a part is not a number or lies
/// outside 1..10.
Checked parseClassList(const std::string& option, const std::string& list,
                       std::vector<int>& classes);

/// The positive classes of the decision rules: class numbers of 1..10
/// separated by commas ("2" or "2,3"), each once, into ascending numbers;
/// refused naming `option`.
Checked parsePositiveClasses(const std::string& option, const std::string& list,
                             std::vector<int>& classes);

/// A prevalence for the rules' predictive values: a number above 0 and
/// below 1; refused naming `option`.
Checked readPrevalence(const std::string& option, const std::string& text, double& value);

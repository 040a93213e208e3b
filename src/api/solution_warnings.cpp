#include "api/solution_warnings.h"

#include <cctype>
#include <cstddef>
#include <cstdio>

namespace {

/// A row of the table: its kind, as a check of the order, and its words.
struct WarningRow {
    SolutionWarningKind kind;  ///< the kind the row words
    const char* format;        ///< of {value} and {other_value}
    const char* text;          ///< with the marks of TALVEN_SOLUTION_WARNING_TEXTS
};

constexpr WarningRow ROWS[] = {
#define TALVEN_SOLUTION_WARNING_ROW(kind, format, text) {SolutionWarningKind::kind, format, text},
    TALVEN_SOLUTION_WARNING_TEXTS(TALVEN_SOLUTION_WARNING_ROW)
#undef TALVEN_SOLUTION_WARNING_ROW
};

/// The name of every kind, in the order of the kinds themselves: made from
/// the list of kinds, so that every kind has its code.
constexpr const char* KIND_NAMES[] = {
#define TALVEN_SOLUTION_WARNING_NAME(kind, meaning) #kind,
    TALVEN_SOLUTION_WARNINGS(TALVEN_SOLUTION_WARNING_NAME)
#undef TALVEN_SOLUTION_WARNING_NAME
};

/// Every kind has its row, in its place.
constexpr bool rowsInOrder() {
    if (std::size(ROWS) != static_cast<std::size_t>(SOLUTION_WARNING_KINDS)) {
        return false;
    }
    for (std::size_t i = 0; i < std::size(ROWS); ++i) {
        if (static_cast<std::size_t>(ROWS[i].kind) != i) {
            return false;
        }
    }
    return true;
}
static_assert(rowsInOrder(), "TALVEN_SOLUTION_WARNING_TEXTS words every kind, in order");

std::string figureText(const char* format, double value) {
    char text[40];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

void replaceAll(std::string& text, const std::string& mark, const std::string& by) {
    for (std::size_t at = text.find(mark); at != std::string::npos;
         at = text.find(mark, at + by.size())) {
        text.replace(at, mark.size(), by);
    }
}

}  // namespace

std::string warningText(const SolutionWarning& warning) {
    const WarningRow& row = ROWS[static_cast<std::size_t>(warning.kind)];
    std::string text = row.text;
    replaceAll(text, "{class}", std::to_string(warning.classNumber));
    replaceAll(text, "{other}", std::to_string(warning.otherClass));
    replaceAll(text, "{classes}", std::to_string(warning.classes));
    replaceAll(text, "{parameter}", warning.ofPrevalence ? "the prevalence" : "P(positive)");
    if (*row.format != '\0') {
        replaceAll(text, "{value}", figureText(row.format, warning.value));
        replaceAll(text, "{other_value}", figureText(row.format, warning.otherValue));
    }
    return text;
}

std::vector<std::string> warningTexts(const std::vector<SolutionWarning>& warnings) {
    std::vector<std::string> texts;
    texts.reserve(warnings.size());
    for (const SolutionWarning& warning : warnings) {
        texts.push_back(warningText(warning));
    }
    return texts;
}

std::vector<std::string> warningCodes(const std::vector<SolutionWarning>& warnings) {
    std::vector<std::string> codes;
    codes.reserve(warnings.size());
    for (const SolutionWarning& warning : warnings) {
        codes.push_back(warningCode(warning.kind));
    }
    return codes;
}

std::string warningCode(SolutionWarningKind kind) {
    std::string code = KIND_NAMES[static_cast<std::size_t>(kind)];
    for (char& letter : code) {
        letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    }
    return code;
}

#include "report/failure_message.h"

#include <charconv>

#include "console/number_chars.h"

namespace {

/// What a message quotes from a failure (the QUOTED column of the table).
enum class Quoted { NOTHING, SCORE, QUANTITY, VALUE, SUM, COUNT };

/// One row of the table of kinds.
struct FailureRow {
    FailureKind kind;    ///< the kind
    RunTimeError error;  ///< its run-time error
    Quoted quoted;       ///< what its message quotes
};

/// The rows in the table's order (the order of FailureKind after NONE).
constexpr FailureRow FAILURE_ROWS[] = {
#define TALVEN_FAILURE_ROW(kind, error, quoted, meaning) \
    {FailureKind::kind, RunTimeError::error, Quoted::quoted},
    TALVEN_FAILURE_KINDS(TALVEN_FAILURE_ROW)
#undef TALVEN_FAILURE_ROW
};

/// A sum for messages: twelve significant digits hide the binary rounding of
/// the addition (0.7 + 0.6 shows as 1.3, not 1.2999999999999998).
std::string sumText(double value) {
    char text[32];
    const auto result = toChars(text, text + sizeof text, value, std::chars_format::general, 12);
    return std::string(text, result.ptr);
}

std::string quotedText(const FailureRow& row, const Failure& failure) {
    switch (row.quoted) {
        case Quoted::NOTHING:
            return "";
        case Quoted::SCORE:
            return "score " + std::to_string(failure.where);
        case Quoted::QUANTITY:
            return failure.quantity;
        case Quoted::VALUE:
            return valueText(failure.value);
        case Quoted::SUM:
            return sumText(failure.value);
        case Quoted::COUNT:
            return std::to_string(failure.where);
    }
    return "";
}

}  // namespace

ReadFailure failureError(const Failure& failure) {
    for (const FailureRow& row : FAILURE_ROWS) {
        if (row.kind == failure.kind) {
            return ReadFailure{row.error, ErrorContext{"", 0, quotedText(row, failure)}};
        }
    }
    // Not a failure: no message of its own.
    return ReadFailure{RunTimeError::ILLEGAL_FUNCTION_CALL, ErrorContext{}};
}

std::string failureMessage(const Failure& failure) {
    return readFailureLine(failureError(failure));
}

/*
 * Words each refusal from one table row, found by using its kind as an index. refusalMessage
 * either fills the row's marks or, for a READER row, passes the value to the run-time error texts;
 * refusalText then puts the place in front. The same rows supply the limits that option readers
 * check against, so a changed limit reaches both the check and any message that uses its marks.
 */
#include "api/refusals.h"

#include <cstddef>
#include <utility>

#include "console/run_time_error.h"

namespace {

/// A row of the table: its limits and its text.
struct RefusalRow {
    unsigned long long lowest;   ///< {lowest}
    unsigned long long highest;  ///< {highest}
    const char* text;            ///< with {value}, {lowest}, {highest}; "READER" for a reader's
};

// Rows and RefusalKind expand from the same list, which keeps index and kind in step. The extra
// first row stands for NONE; without it every kind would read its neighbour's row.
constexpr RefusalRow ROWS[] = {{0, 0, ""},  // NONE
#define TALVEN_REFUSAL_ROW(kind, lowest, highest, text) {lowest, highest, text},
                               TALVEN_REFUSALS(TALVEN_REFUSAL_ROW)
#undef TALVEN_REFUSAL_ROW
};

const RefusalRow& rowOf(RefusalKind kind) {
    return ROWS[static_cast<std::size_t>(kind)];
}

/// The reader's message of the counts' refusals, as the data file's reader
/// words them.
RunTimeError readerError(RefusalKind kind) {
    switch (kind) {
        case RefusalKind::COUNT_NEGATIVE:
            return RunTimeError::NEGATIVE_COUNT;
        case RefusalKind::COUNTS_SUM_TO_ZERO:
            return RunTimeError::ZERO_TOTAL;
        case RefusalKind::COUNTS_OVERFLOW:
            return RunTimeError::OVERFLOW;
        // COUNT_NOT_A_NUMBER arrives here, as would a new READER row without a case of its own.
        default:
            return RunTimeError::NOT_A_NUMBER;
    }
}

void replaceAll(std::string& text, const std::string& mark, const std::string& by) {
    // The search resumes after the inserted text, so a replacement that contains the mark is not
    // replaced again without end.
    for (std::size_t at = text.find(mark); at != std::string::npos;
         at = text.find(mark, at + by.size())) {
        text.replace(at, mark.size(), by);
    }
}

}  // namespace

unsigned long long lowestOf(RefusalKind kind) {
    return rowOf(kind).lowest;
}

unsigned long long highestOf(RefusalKind kind) {
    return rowOf(kind).highest;
}

std::string refusalMessage(const Refusal& refusal) {
    const RefusalRow& row = rowOf(refusal.kind);
    if (std::string(row.text) == "READER") {
        return runTimeErrorLine(readerError(refusal.kind), ErrorContext{"", 0, refusal.value});
    }
    std::string text = row.text;
    replaceAll(text, "{lowest}", std::to_string(row.lowest));
    replaceAll(text, "{highest}", std::to_string(row.highest));
    // The value goes in last because it is the caller's text: a typed "{lowest}" is then shown as
    // typed, not turned into a limit.
    replaceAll(text, "{value}", refusal.value);
    return text;
}

std::string refusalText(const Refusal& refusal) {
    const std::string message = refusalMessage(refusal);
    return refusal.place.empty() ? message : refusal.place + ": " + message;
}

Refusal refusedAs(RefusalKind kind, std::string place, std::string value) {
    return Refusal{kind, std::move(place), std::move(value)};
}

#pragma once

// The readers' results as short texts that a table of cases can compare.

#include <sstream>
#include <string>

#include "input/cases_table.h"
#include "input/file_values.h"

/// The cells as `n/k:cases` joined by blanks, e.g. "2/1:3 3/0:1".
inline std::string cellsText(const CasesTable& table) {
    std::ostringstream text;
    for (const CasesCell& cell : table.cells) {
        text << (text.tellp() > 0 ? " " : "") << cell.trials << "/" << cell.positives << ":"
             << cell.cases;
    }
    return text.str();
}

/// A refusal as the command line shows it: `FILE:LINE: message`, the line
/// left out when there is none.
inline std::string placedText(const InputFailure& failure) {
    return failure.fileName + (failure.line > 0 ? ":" + std::to_string(failure.line) : "") + ": " +
           failure.message;
}

#include "input/trials_table_file.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "input/delimited_text.h"
#include "input/trials_limit.h"

namespace {

/// The cells of a row: trials, positives, cases.
constexpr std::size_t TABLE_COLUMNS = 3;

/// The names a message gives the columns when the file has no header.
const std::vector<std::string> DEFAULT_NAMES = {"trials", "positives", "cases"};

Reading<CasesTable> refused(const LineSource& source, long line, std::string message) {
    return refusedWith<CasesTable>(std::move(message), ErrorContext{source.name, line});
}

/// The refusal of a step at line of the source, in the step's words.
Reading<CasesTable> refused(const LineSource& source, long line, const ReadFailure& failure) {
    return refused(source, line, readFailureLine(failure));
}

/// A whole number from least to most, if text is one.
bool wholeNumberOf(const std::string& text, FieldSeparator separator, double least, double most,
                   double& value) {
    return cellNumber(text, separator, value) && value == std::floor(value) && value >= least &&
           value <= most;
}

/// A header names the columns: no cell of it is written as a number, so a
/// first row of numbers with one mistyped is refused, not taken for names.
bool looksLikeHeader(const std::vector<std::string>& fields) {
    return std::none_of(fields.begin(), fields.end(), looksNumeric);
}

std::string notA(const std::string& name, const std::string& text, const std::string& what) {
    return "column " + name + ": \"" + text + "\" is not " + what;
}

/// Adds one row to cells; refused for a row that is not one.
Checked addRow(const std::vector<std::string>& fields, const std::vector<std::string>& names,
               FieldSeparator separator, std::map<std::pair<int, int>, double>& cells) {
    if (fields.size() != TABLE_COLUMNS) {
        return refusedWith(cellCount(fields.size()) + " where a row has 3: trials positives cases");
    }
    double trials = 0;
    if (!wholeNumberOf(fields[0], separator, 1, INT_MAX, trials)) {
        return refusedWith(notA(names[0], fields[0], "a whole number of at least 1"));
    }
    if (const Checked limit = checkTrialsLimit(static_cast<long long>(trials)); !limit.ok()) {
        return refusedWith("column " + names[0] + ": " + readFailureLine(limit.failure));
    }
    double positives = 0;
    if (!wholeNumberOf(fields[1], separator, 0, trials, positives)) {
        return refusedWith(
            notA(names[1], fields[1],
                 "a whole number from 0 to " + std::to_string(static_cast<int>(trials))));
    }
    double cases = 0;
    if (!cellNumber(fields[2], separator, cases) || cases < 0) {
        return refusedWith(notA(names[2], fields[2], "a number of at least 0"));
    }
    cells[{static_cast<int>(trials), static_cast<int>(positives)}] += cases;
    return {};
}

/// Reads the open source to its end.
Reading<CasesTable> readTable(LineSource& source) {
    bool first = true;
    std::vector<std::string> names = DEFAULT_NAMES;
    CasesTable table;
    std::map<std::pair<int, int>, double> cells;
    std::vector<std::string> fields;
    for (;;) {
        const Reading<bool> read = readFields(source, fields);
        if (!read.ok()) {
            // A reading stopped early says where in its message.
            return refused(source, !source.failure.failed() ? source.line : 0, read.failure);
        }
        if (!read.value) {
            break;
        }
        if (std::exchange(first, false) && looksLikeHeader(fields)) {
            if (fields.size() != TABLE_COLUMNS) {
                return refused(source, source.line,
                               std::to_string(fields.size()) +
                                   " names where a header has 3: trials positives cases");
            }
            names = fields;
            table.columnNames = fields;
            continue;
        }
        if (const Checked added = addRow(fields, names, source.separator, cells); !added.ok()) {
            return refused(source, source.line, added.failure);
        }
    }
    if (cells.empty()) {
        return refused(source, 0, "no rows of trials positives cases");
    }
    for (const auto& [pair, cases] : cells) {
        table.cells.push_back(CasesCell{pair.first, pair.second, cases});
    }
    const double total = totalCases(table);
    if (total == 0) {
        return refused(source, 0, "the cases sum to 0");
    }
    if (std::isinf(total)) {
        return refused(source, 0, "the cases sum beyond the range of a double");
    }
    Reading<CasesTable> reading;
    reading.value = std::move(table);
    return reading;
}

}  // namespace

Reading<CasesTable> readTrialsTableFile(const std::string& fileName, const ReadOptions& options) {
    LineSource source;
    if (const Checked opened = openLineFile(source, fileName); !opened.ok()) {
        return refused(source, 0, opened.failure);
    }
    if (options.separator) {
        forceSeparator(source, *options.separator);
    }
    return readTable(source);
}

Reading<CasesTable> readTrialsTableText(const std::string& name, const std::string& text,
                                        const ReadOptions& options) {
    LineSource source;
    openLineText(source, name, text);
    if (options.separator) {
        forceSeparator(source, *options.separator);
    }
    return readTable(source);
}

Reading<CasesTable> readTrialsTableDescriptor(const std::string& name, int descriptor,
                                              const ReadOptions& options) {
    LineSource source;
    openLineDescriptor(source, name, descriptor);
    if (options.separator) {
        forceSeparator(source, *options.separator);
    }
    return readTable(source);
}

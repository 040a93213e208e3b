#include "input/trials_table_file.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "console/number_chars.h"
#include "input/delimited_text.h"

namespace {

/// The cells of a row: trials, positives, cases.
constexpr std::size_t TABLE_COLUMNS = 3;

/// The names a message gives the columns when the file has no header.
const std::vector<std::string> DEFAULT_NAMES = {"trials", "positives", "cases"};

Reading<CasesTable, InputFailure> refused(const LineSource& source, long line,
                                          std::string message) {
    return failedReading<CasesTable>(InputFailure{std::move(message), source.name, line});
}

/// The finite number that the whole of text is, if it is one.
bool numberOf(const std::string& text, double& value) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    // A sign is one character: "+-1" is no number.
    if (begin != end && *begin == '+') {
        ++begin;
        if (begin != end && *begin == '-') {
            return false;
        }
    }
    const auto [stop, error] = fromChars(begin, end, value);
    return error == std::errc() && stop == end && std::isfinite(value);
}

/// A whole number from least to most, if text is one.
bool wholeNumberOf(const std::string& text, double least, double most, int& value) {
    double number = 0;
    if (!numberOf(text, number) || number != std::floor(number) || number < least ||
        number > most) {
        return false;
    }
    value = static_cast<int>(number);
    return true;
}

bool looksLikeHeader(const std::vector<std::string>& fields) {
    double number = 0;
    for (const std::string& field : fields) {
        if (!numberOf(field, number)) {
            return true;
        }
    }
    return false;
}

std::string notA(const std::string& name, const std::string& text, const std::string& what) {
    return "column " + name + ": \"" + text + "\" is not " + what;
}

/// Adds one row to cells; refused for a row that is not one.
Checked addRow(const std::vector<std::string>& fields, const std::vector<std::string>& names,
               std::map<std::pair<int, int>, double>& cells) {
    if (fields.size() != TABLE_COLUMNS) {
        return refusedWith(cellCount(fields.size()) + " where a row has 3: trials positives cases");
    }
    int trials = 0;
    if (!wholeNumberOf(fields[0], 1, INT_MAX, trials)) {
        return refusedWith(notA(names[0], fields[0], "a whole number of at least 1"));
    }
    int positives = 0;
    if (!wholeNumberOf(fields[1], 0, trials, positives)) {
        return refusedWith(
            notA(names[1], fields[1], "a whole number from 0 to " + std::to_string(trials)));
    }
    double cases = 0;
    if (!numberOf(fields[2], cases) || cases < 0) {
        return refusedWith(notA(names[2], fields[2], "a number of at least 0"));
    }
    cells[{trials, positives}] += cases;
    return {};
}

/// Reads the open source to its end.
Reading<CasesTable, InputFailure> readTable(LineSource& source) {
    bool first = true;
    std::vector<std::string> names = DEFAULT_NAMES;
    CasesTable table;
    std::map<std::pair<int, int>, double> cells;
    std::vector<std::string> fields;
    for (;;) {
        const Reading<bool, std::string> read = readFields(source, fields);
        if (!read.ok()) {
            return refused(source, source.line, read.failure);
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
        if (const Checked added = addRow(fields, names, cells); !added.ok()) {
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
    Reading<CasesTable, InputFailure> reading;
    reading.value = std::move(table);
    return reading;
}

}  // namespace

Reading<CasesTable, InputFailure> readTrialsTableFile(const std::string& fileName) {
    LineSource source;
    if (const Checked opened = openLineFile(source, fileName); !opened.ok()) {
        return refused(source, 0, opened.failure);
    }
    return readTable(source);
}

Reading<CasesTable, InputFailure> readTrialsTableText(const std::string& name,
                                                      const std::string& text) {
    LineSource source;
    openLineText(source, name, text);
    return readTable(source);
}

Reading<CasesTable, InputFailure> readTrialsTableStream(const std::string& name,
                                                        std::istream& stream) {
    LineSource source;
    openLineStream(source, name, stream);
    return readTable(source);
}

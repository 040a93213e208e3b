#include "input/ratings_file.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <utility>
#include <vector>

#include "input/delimited_text.h"
#include "input/trials_limit.h"

namespace {

/// What a cell says about one trial.
enum class Rating { NEGATIVE, POSITIVE, MISSING, OTHER };

/// The cell in capitals, for the words that tools write in any case.
std::string upper(const std::string& cell) {
    std::string text = cell;
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

/// The words that stand for a rating not made: R's NA, a spreadsheet's
/// #N/A, pandas' NaN, a database's NULL, and the points and question marks
/// of hand-made files.
bool isMissingWord(const std::string& word) {
    static const char* const WORDS[] = {"NA", "N/A", "#N/A", "NAN", "NULL", ".", "?"};
    return std::find(std::begin(WORDS), std::end(WORDS), word) != std::end(WORDS);
}

/// 0 or 1 as digits with a fraction of zeros only ("1.0", "0,00" where the
/// separator is not a comma): a float column's 0/1. -1 for anything else.
int zeroOrOneOf(const std::string& cell, FieldSeparator separator) {
    if (cell.empty() || (cell[0] != '0' && cell[0] != '1')) {
        return -1;
    }
    std::size_t at = 1;
    const bool point = at < cell.size() &&
                       (cell[at] == '.' || (cell[at] == ',' && separator != FieldSeparator::COMMA));
    if (point) {
        ++at;
        while (at < cell.size() && cell[at] == '0') {
            ++at;
        }
    }
    return at == cell.size() ? cell[0] - '0' : -1;
}

Rating ratingOf(const std::string& cell, FieldSeparator separator) {
    if (const int value = zeroOrOneOf(cell, separator); value >= 0) {
        return value == 1 ? Rating::POSITIVE : Rating::NEGATIVE;
    }
    if (cell.empty()) {
        return Rating::MISSING;
    }
    const std::string word = upper(cell);
    if (word == "TRUE") {
        return Rating::POSITIVE;
    }
    if (word == "FALSE") {
        return Rating::NEGATIVE;
    }
    return isMissingWord(word) ? Rating::MISSING : Rating::OTHER;
}

/// The cells a ratings file may hold, for the refusal of one that is none.
constexpr const char* ACCEPTED_CELLS =
    "a rating is 0 or 1 (also 0.0, 1.0, TRUE, FALSE), or missing: an empty cell, NA, N/A, "
    "#N/A, NaN, NULL, . or ?";

Reading<CasesTable> refused(const LineSource& source, long line, std::string message) {
    return refusedWith<CasesTable>(std::move(message), ErrorContext{source.name, line});
}

/// The refusal of a step at line of the source, in the step's words.
Reading<CasesTable> refused(const LineSource& source, long line, const ReadFailure& failure) {
    return refused(source, line, readFailureLine(failure));
}

bool allDigits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

/// The layout the first line sets: header and id column.
struct Layout {
    std::vector<std::string> header;  ///< every column's name; empty: none
    std::size_t columns = 0;          ///< cells in every row
    long idIndex = -1;                ///< the id column from 0; -1 for none
};

/// True when the cells, the one at skip aside, are names: none is a rating
/// or written as a number, and one at least is more than a missing mark. A
/// row of ratings with one cell mistyped is no header but a row refused.
bool looksLikeHeader(const std::vector<std::string>& fields, long skip, FieldSeparator separator) {
    bool named = false;
    for (std::size_t c = 0; c < fields.size(); ++c) {
        if (static_cast<long>(c) == skip) {
            continue;
        }
        const Rating rating = ratingOf(fields[c], separator);
        if (rating == Rating::NEGATIVE || rating == Rating::POSITIVE || looksNumeric(fields[c])) {
            return false;
        }
        named = named || rating == Rating::OTHER;
    }
    return named;
}

/// The id column by number (1 for the first), when idColumn is all digits;
/// -1 when it is not, or is no column; -2 for none asked.
long idNumber(const std::string& idColumn, std::size_t columns) {
    if (idColumn.empty()) {
        return -2;
    }
    if (!allDigits(idColumn) || idColumn.size() > 9) {
        return -1;
    }
    const long number = std::stol(idColumn);
    return number >= 1 && number <= static_cast<long>(columns) ? number - 1 : -1;
}

/// The layout from the first line's fields; a message when the id column is
/// not found.
Checked readLayout(const std::vector<std::string>& fields, const std::string& idColumn,
                   FieldSeparator separator, Layout& layout) {
    layout.columns = fields.size();
    const long number = idNumber(idColumn, fields.size());
    if (!idColumn.empty() && allDigits(idColumn)) {
        if (number < 0) {
            return refusedWith("no column " + idColumn + ": the lines have " +
                               std::to_string(fields.size()));
        }
        layout.idIndex = number;
    }
    if (looksLikeHeader(fields, layout.idIndex, separator) ||
        (!idColumn.empty() && !allDigits(idColumn))) {
        layout.header = fields;
    }
    if (!idColumn.empty() && !allDigits(idColumn)) {
        const auto found = std::find(fields.begin(), fields.end(), idColumn);
        if (found == fields.end()) {
            return refusedWith("no column named \"" + idColumn + "\" in the header");
        }
        layout.idIndex = found - fields.begin();
    }
    return {};
}

/// The name that a message gives column c: the header's, else its number.
std::string columnName(const Layout& layout, std::size_t c) {
    return layout.header.empty() ? std::to_string(c + 1) : layout.header[c];
}

/// What the rows read so far add up to.
struct RowTotals {
    std::map<std::pair<int, int>, double> cells;  ///< cases per (trials, positives)
    long unrated = 0;                             ///< rows without a rating
    std::vector<RatedCase> cases;                 ///< every row's (n, k)
    std::vector<std::string> caseIds;             ///< every row's identifier, with an id column
    std::vector<int> ratings;                     ///< every row's ratings, row-major
};

/// Keeps the row's ratings, the id column's aside, each 0, 1 or
/// RATING_MISSING (the row is checked already).
void keepRowRatings(const std::vector<std::string>& fields, const Layout& layout,
                    FieldSeparator separator, std::vector<int>& ratings) {
    for (std::size_t c = 0; c < fields.size(); ++c) {
        if (static_cast<long>(c) != layout.idIndex) {
            const Rating rating = ratingOf(fields[c], separator);
            ratings.push_back(rating == Rating::POSITIVE   ? 1
                              : rating == Rating::NEGATIVE ? 0
                                                           : RATING_MISSING);
        }
    }
}

/// Counts one row's ratings into the totals; refused at a cell that is none.
Checked countRow(const std::vector<std::string>& fields, const Layout& layout,
                 FieldSeparator separator, RowTotals& totals) {
    int trials = 0;
    int positives = 0;
    for (std::size_t c = 0; c < fields.size(); ++c) {
        if (static_cast<long>(c) == layout.idIndex) {
            continue;
        }
        const Rating rating = ratingOf(fields[c], separator);
        if (rating == Rating::OTHER) {
            // A first column of names is the cases' identifiers, which only
            // --id takes out of the ratings; without a header, a first line
            // of names that look like ratings is one only by its name.
            const bool names = c == 0 && layout.idIndex < 0 && !looksNumeric(fields[c]);
            const std::string idHint =
                !names ? ""
                : layout.header.empty()
                    ? "; a column of case names needs --id 1, or --id NAME to read line 1 as "
                      "a header"
                    : "; a column of case names needs --id " + layout.header[0];
            return refusedWith("column " + columnName(layout, c) + ": \"" + fields[c] +
                               "\" is no rating: " + ACCEPTED_CELLS + idHint);
        }
        trials += rating != Rating::MISSING ? 1 : 0;
        positives += rating == Rating::POSITIVE ? 1 : 0;
    }
    if (trials == 0) {
        ++totals.unrated;
    } else {
        totals.cells[{trials, positives}] += 1;
    }
    totals.cases.push_back(RatedCase{trials, positives});
    keepRowRatings(fields, layout, separator, totals.ratings);
    if (layout.idIndex >= 0) {
        totals.caseIds.push_back(fields[static_cast<std::size_t>(layout.idIndex)]);
    }
    return {};
}

/// The trial columns' names, the id column's aside.
std::vector<std::string> trialNames(const Layout& layout) {
    std::vector<std::string> names;
    for (std::size_t c = 0; c < layout.header.size(); ++c) {
        if (static_cast<long>(c) != layout.idIndex) {
            names.push_back(layout.header[c]);
        }
    }
    return names;
}

CasesTable tableOf(RowTotals& totals, const Layout& layout) {
    CasesTable table;
    for (const auto& [pair, cases] : totals.cells) {
        table.cells.push_back(CasesCell{pair.first, pair.second, cases});
    }
    table.casesWithoutRating = totals.unrated;
    table.cases = std::move(totals.cases);
    table.caseIds = std::move(totals.caseIds);
    table.ratings = std::move(totals.ratings);
    table.columnNames = trialNames(layout);
    table.trialColumns = static_cast<int>(layout.columns) - (layout.idIndex >= 0 ? 1 : 0);
    return table;
}

/// Reads the open source to its end.
/// The refusal of a source whose reading stopped early: a line too long of
/// more trial columns than a case may have is refused with the limit.
Reading<CasesTable> stopped(const LineSource& source, bool first, const std::string& idColumn,
                            std::string failure) {
    const long cells = cellsOfLongLine(source);
    if (first && cells > 0) {
        const long trialColumns = cells - (idColumn.empty() ? 0 : 1);
        if (const Checked limit = checkTrialsLimit(trialColumns, "trial columns"); !limit.ok()) {
            return refused(source, source.line, limit.failure);
        }
    }
    // The message says where, if anywhere, the reading stopped.
    return refused(source, 0, std::move(failure));
}

Reading<CasesTable> readRatings(LineSource& source, const std::string& idColumn) {
    Layout layout;
    bool first = true;
    RowTotals totals;
    std::vector<std::string> fields;
    for (;;) {
        const Reading<bool> read = readFields(source, fields);
        if (!read.ok()) {
            if (source.failure.failed()) {
                return stopped(source, first, idColumn, readFailureLine(read.failure));
            }
            return refused(source, source.line, read.failure);
        }
        if (!read.value) {
            break;
        }
        if (first) {
            first = false;
            if (const Checked laid = readLayout(fields, idColumn, source.separator, layout);
                !laid.ok()) {
                return refused(source, source.line, laid.failure);
            }
            const std::size_t idColumns = layout.idIndex >= 0 ? 1u : 0u;
            if (layout.columns == idColumns) {
                return refused(source, source.line, "no rating columns");
            }
            if (const Checked limit = checkTrialsLimit(
                    static_cast<long long>(layout.columns - idColumns), "trial columns");
                !limit.ok()) {
                return refused(source, source.line, limit.failure);
            }
            if (!layout.header.empty()) {
                continue;
            }
        }
        if (fields.size() != layout.columns) {
            return refused(source, source.line,
                           cellCount(fields.size()) + " where the first line has " +
                               std::to_string(layout.columns));
        }
        if (const Checked counted = countRow(fields, layout, source.separator, totals);
            !counted.ok()) {
            return refused(source, source.line, counted.failure);
        }
    }
    if (totals.cells.empty()) {
        return refused(source, 0,
                       totals.unrated == 0
                           ? "no cases"
                           : "no case has a rating (" + std::to_string(totals.unrated) +
                                 " cases without one)");
    }
    Reading<CasesTable> reading;
    reading.value = tableOf(totals, layout);
    return reading;
}

/// Forces the separator of the options, if they give one.
void applySeparator(LineSource& source, const ReadOptions& options) {
    if (options.separator) {
        forceSeparator(source, *options.separator);
    }
}

}  // namespace

Reading<CasesTable> readRatingsFile(const std::string& fileName, const ReadOptions& options) {
    LineSource source;
    if (const Checked opened = openLineFile(source, fileName); !opened.ok()) {
        return refused(source, 0, opened.failure);
    }
    applySeparator(source, options);
    return readRatings(source, options.idColumn);
}

Reading<CasesTable> readRatingsText(const std::string& name, const std::string& text,
                                    const ReadOptions& options) {
    LineSource source;
    openLineText(source, name, text);
    applySeparator(source, options);
    return readRatings(source, options.idColumn);
}

Reading<CasesTable> readRatingsDescriptor(const std::string& name, int descriptor,
                                          const ReadOptions& options) {
    LineSource source;
    openLineDescriptor(source, name, descriptor);
    applySeparator(source, options);
    return readRatings(source, options.idColumn);
}

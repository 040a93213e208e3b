#include "input/ratings_file.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "input/delimited_text.h"

namespace {

/// What a cell says about one trial.
enum class Rating { NEGATIVE, POSITIVE, MISSING, OTHER };

Rating ratingOf(const std::string& cell) {
    if (cell == "0") {
        return Rating::NEGATIVE;
    }
    if (cell == "1") {
        return Rating::POSITIVE;
    }
    if (cell.empty() || cell == "NA" || cell == "." || cell == "?") {
        return Rating::MISSING;
    }
    return Rating::OTHER;
}

Reading<CasesTable, InputFailure> refused(const LineSource& source, long line,
                                          std::string message) {
    return failedReading<CasesTable>(InputFailure{std::move(message), source.name, line});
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

/// True when a cell of fields, the one at skip aside, is not a rating.
bool looksLikeHeader(const std::vector<std::string>& fields, long skip) {
    for (std::size_t c = 0; c < fields.size(); ++c) {
        if (static_cast<long>(c) != skip && ratingOf(fields[c]) == Rating::OTHER) {
            return true;
        }
    }
    return false;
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
                   Layout& layout) {
    layout.columns = fields.size();
    const long number = idNumber(idColumn, fields.size());
    if (!idColumn.empty() && allDigits(idColumn)) {
        if (number < 0) {
            return refusedWith("no column " + idColumn + ": the lines have " +
                               std::to_string(fields.size()));
        }
        layout.idIndex = number;
    }
    if (looksLikeHeader(fields, layout.idIndex) || (!idColumn.empty() && !allDigits(idColumn))) {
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
                    std::vector<int>& ratings) {
    for (std::size_t c = 0; c < fields.size(); ++c) {
        if (static_cast<long>(c) != layout.idIndex) {
            const Rating rating = ratingOf(fields[c]);
            ratings.push_back(rating == Rating::POSITIVE   ? 1
                              : rating == Rating::NEGATIVE ? 0
                                                           : RATING_MISSING);
        }
    }
}

/// Counts one row's ratings into the totals; refused at a cell that is none.
Checked countRow(const std::vector<std::string>& fields, const Layout& layout, RowTotals& totals) {
    int trials = 0;
    int positives = 0;
    for (std::size_t c = 0; c < fields.size(); ++c) {
        if (static_cast<long>(c) == layout.idIndex) {
            continue;
        }
        const Rating rating = ratingOf(fields[c]);
        if (rating == Rating::OTHER) {
            return refusedWith("column " + columnName(layout, c) + ": \"" + fields[c] +
                               "\" is not 0, 1 or missing");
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
    keepRowRatings(fields, layout, totals.ratings);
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
Reading<CasesTable, InputFailure> readRatings(LineSource& source, const std::string& idColumn) {
    Layout layout;
    bool first = true;
    RowTotals totals;
    std::vector<std::string> fields;
    for (;;) {
        const Reading<bool, std::string> read = readFields(source, fields);
        if (!read.ok()) {
            return refused(source, source.line, read.failure);
        }
        if (!read.value) {
            break;
        }
        if (first) {
            first = false;
            if (const Checked laid = readLayout(fields, idColumn, layout); !laid.ok()) {
                return refused(source, source.line, laid.failure);
            }
            if (layout.columns == (layout.idIndex >= 0 ? 1u : 0u)) {
                return refused(source, source.line, "no rating columns");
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
        if (const Checked counted = countRow(fields, layout, totals); !counted.ok()) {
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
    Reading<CasesTable, InputFailure> reading;
    reading.value = tableOf(totals, layout);
    return reading;
}

}  // namespace

Reading<CasesTable, InputFailure> readRatingsFile(const std::string& fileName,
                                                  const std::string& idColumn) {
    LineSource source;
    if (const Checked opened = openLineFile(source, fileName); !opened.ok()) {
        return refused(source, 0, opened.failure);
    }
    return readRatings(source, idColumn);
}

Reading<CasesTable, InputFailure> readRatingsText(const std::string& name, const std::string& text,
                                                  const std::string& idColumn) {
    LineSource source;
    openLineText(source, name, text);
    return readRatings(source, idColumn);
}

Reading<CasesTable, InputFailure> readRatingsStream(const std::string& name, std::istream& stream,
                                                    const std::string& idColumn) {
    LineSource source;
    openLineStream(source, name, stream);
    return readRatings(source, idColumn);
}

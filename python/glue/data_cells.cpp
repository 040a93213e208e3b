/*
 * Turns the three forms of data, a list of counts, a matrix of ratings and a table of rows, into
 * DataCells. Each form has its own entry function, which checks shape and size first, then the
 * single values, and builds the cells from values that passed. Counts and tables also have their
 * total checked at the end, while ratings are recoded as ints and handed to cellsOfRatings for the
 * grouping. Bad input leaves as a thrown Refusal, so a caller gets complete cells or none.
 */
#include "data_cells.h"

#include <climits>
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "console/run_time_error.h"

namespace {

/// A refusal in the readers' words, placed at `where` (e.g. data[2]).
Refusal refusalAt(const std::string& where, RunTimeError error, const std::string& text) {
    return Refusal(where + ": " + runTimeErrorLine(error, ErrorContext{"", 0, text}));
}

/// The place of entry i of the data, or of its column `name` for a table.
std::string entryPlace(std::size_t i, const char* name = nullptr) {
    // entryPlace(2) gives data[2], and entryPlace(2, "cases") gives data["cases"][2].
    const std::string column = name == nullptr ? "" : std::string("[\"") + name + "\"]";
    return "data" + column + "[" + std::to_string(i) + "]";
}

/// A number of cases: finite and not negative, as the data file's reader
/// takes a count.
void checkCases(double cases, const std::string& where) {
    // Tested before the sign: NaN < 0 is false, so the check below would let NaN through, and
    // minus infinity is reported here as not a number.
    if (!std::isfinite(cases)) {
        throw refusalAt(where, RunTimeError::NOT_A_NUMBER, valueText(cases));
    }
    if (cases < 0) {
        throw refusalAt(where, RunTimeError::NEGATIVE_COUNT, valueText(cases));
    }
}

/// Cells with cases among them, and a total a double holds: the score
/// table's proportions are counts over it.
void checkTotal(const std::vector<CasesCell>& cells) {
    const double total = totalCases(cells);
    if (total == 0) {
        throw Refusal(runTimeErrorLine(RunTimeError::ZERO_TOTAL, ErrorContext{"", 0, "0"}));
    }
    // Counts that are finite one by one can still overflow together: 1e308 twice is past the
    // largest double, about 1.8e308.
    if (std::isinf(total)) {
        throw Refusal(
            runTimeErrorLine(RunTimeError::OVERFLOW, ErrorContext{"", 0, "total of the counts"}));
    }
}

/// A whole number from `lowest` to `highest`, as an int.
bool isWholeIn(double value, double lowest, double highest) {
    // NaN fails the comparisons and gives false. With bounds inside the int range, a true result
    // also makes the caller's cast to int exact.
    return value >= lowest && value <= highest && std::floor(value) == value;
}

}  // namespace

DataCells countsCells(std::span<const double> counts, int trials) {
    if (trials == 0) {
        if (counts.size() < 2) {
            throw Refusal(std::to_string(counts.size()) +
                          " counts: the counts of scores 0..N need at least 2");
        }
        // At least 2 counts are certain here, so the unsigned subtraction cannot wrap, and the
        // cast below fits an int.
        if (counts.size() - 1 > static_cast<std::size_t>(INT_MAX)) {
            throw Refusal(std::to_string(counts.size()) + " counts are too many");
        }
        trials = static_cast<int>(counts.size()) - 1;
    } else if (counts.size() < static_cast<std::size_t>(trials) + 1) {
        throw Refusal("trials=" + std::to_string(trials) + " needs " + std::to_string(trials + 1) +
                      " counts (scores 0.." + std::to_string(trials) + "), the data has " +
                      std::to_string(counts.size()));
    }
    DataCells data;
    // With trials 2 and counts 5, 0, 3, 9 the cells are (2, 0, 5), (2, 1, 0) and (2, 2, 3). A zero
    // count keeps its cell, and the 9 is neither checked nor used.
    for (int k = 0; k <= trials; ++k) {
        const double count = counts[static_cast<std::size_t>(k)];
        checkCases(count, entryPlace(static_cast<std::size_t>(k)));
        data.cells.push_back(CasesCell{trials, k, count});
    }
    checkTotal(data.cells);
    return data;
}

DataCells ratingsCells(const double* ratings, long rows, long columns, long rowStride,
                       long columnStride) {
    if (columns > INT_MAX) {
        throw Refusal("data: " + std::to_string(columns) + " columns are too many trials");
    }
    std::vector<int> values(static_cast<std::size_t>(rows * columns));
    for (long r = 0; r < rows; ++r) {
        for (long c = 0; c < columns; ++c) {
            // The strides count doubles, not bytes.
            const double rating = ratings[r * rowStride + c * columnStride];
            // NaN differs from both 0 and 1, so it needs its own test to pass as a missing rating.
            if (rating != 0 && rating != 1 && !std::isnan(rating)) {
                throw Refusal("data[" + std::to_string(r) + ", " + std::to_string(c) + "]: " +
                              valueText(rating) + " is not a rating: 0, 1, or NaN for none");
            }
            // Packed row by row: with 3 columns, row 1, column 2 lands at index 5. The strides
            // given to cellsOfRatings below, columns and 1, must match this layout. NaN is
            // replaced before the cast, which is undefined for it.
            values[static_cast<std::size_t>(r * columns + c)] =
                std::isnan(rating) ? RATING_MISSING : static_cast<int>(rating);
        }
    }
    RatingsCells rated = cellsOfRatings(values.data(), rows, static_cast<int>(columns), columns, 1);
    if (rated.cells.empty()) {
        throw Refusal("data: no case has a rating (" + std::to_string(rows) + " rows, " +
                      std::to_string(columns) + " columns)");
    }
    DataCells data;
    data.cells = std::move(rated.cells);
    // Tells analyse in module.cpp to return the per-row results too.
    data.perCase = true;
    data.cases = std::move(rated.cases);
    data.casesWithoutRating = rated.casesWithoutRating;
    return data;
}

DataCells tableCells(std::span<const double> trials, std::span<const double> positives,
                     std::span<const double> cases) {
    // The loop below indexes all three columns by the same i, so this must come first.
    if (positives.size() != trials.size() || cases.size() != trials.size()) {
        throw Refusal("data: \"trials\", \"positives\" and \"cases\" have " +
                      std::to_string(trials.size()) + ", " + std::to_string(positives.size()) +
                      " and " + std::to_string(cases.size()) + " rows: they need the same number");
    }
    if (trials.empty()) {
        throw Refusal("data: the table has no rows");
    }
    std::map<std::pair<int, int>, double> pairs;  // ordered by trials, then positives
    for (std::size_t i = 0; i < trials.size(); ++i) {
        if (!isWholeIn(trials[i], 1, INT_MAX)) {
            throw Refusal(entryPlace(i, "trials") + ": " + valueText(trials[i]) +
                          " is not a number of trials (a whole number of at least 1)");
        }
        // The row's trials are its upper bound here, so they must have passed their own check
        // already.
        if (!isWholeIn(positives[i], 0, trials[i])) {
            throw Refusal(entryPlace(i, "positives") + ": " + valueText(positives[i]) +
                          " is not a number of positives of " + valueText(trials[i]) +
                          " trials (a whole number from 0 to " + valueText(trials[i]) + ")");
        }
        checkCases(cases[i], entryPlace(i, "cases"));
        // A new pair starts at 0, so rows (5, 2) with 1.5 and 2 cases become one cell of 3.5.
        pairs[{static_cast<int>(trials[i]), static_cast<int>(positives[i])}] += cases[i];
    }
    DataCells data;
    for (const auto& [pair, count] : pairs) {
        data.cells.push_back(CasesCell{pair.first, pair.second, count});
    }
    checkTotal(data.cells);
    return data;
}

/*
 * Turns counts, labelled counts, ratings or table rows held in arrays into the cells of a request,
 * or into the first refusal met. Each entry point checks lengths and values before it narrows a
 * double to int or indexes one array by another. Both forms of counts end in cellsOfCounts, which
 * makes one cell per score; the table adds up its rows by pair, and ratings are copied into a
 * dense matrix that cellsOfRatings groups. A refusal can come back beside partly filled data, so
 * the failure has to be read before the value.
 */
#include "api/data_arrays.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "console/run_time_error.h"

namespace {

// Leaves the value as default data, so an early return carries nothing but its refusal.
ArrayData refused(RefusalKind kind, std::string place, std::string value) {
    ArrayData data;
    data.failure = refusedAs(kind, std::move(place), std::move(value));
    return data;
}

/// The place of entry i of the data, or of its column `column`.
std::string entryPlace(const ArrayNames& names, std::size_t i, const char* column = nullptr) {
    // With first = 1, entry 0 of column cases reads data["cases"][1]; without a column it reads
    // data[1].
    const std::string part = column == nullptr ? "" : std::string("[\"") + column + "\"]";
    return std::string(names.data) + part + "[" +
           std::to_string(static_cast<long>(i) + names.first) + "]";
}

/// A value as the messages show it: a missing one as the caller names it.
std::string shown(double value, const ArrayNames& names) {
    return std::isnan(value) ? names.missing : valueText(value);
}

/// "3 counts", "1 count".
std::string countsText(std::size_t counts) {
    return std::to_string(counts) + (counts == 1 ? " count" : " counts");
}

/// A number of cases as the data file's reader takes a count: a number,
/// finite, not negative; a fraction is a count too.
Refusal caseRefusal(double cases, const std::string& where, const ArrayNames& names) {
    // Both infinities and NaN stop here, so minus infinity is refused as not a number rather than
    // as negative, and the test below sees finite values alone.
    if (!std::isfinite(cases)) {
        return refusedAs(RefusalKind::COUNT_NOT_A_NUMBER, where, shown(cases, names));
    }
    if (cases < 0) {
        return refusedAs(RefusalKind::COUNT_NEGATIVE, where, valueText(cases));
    }
    return {};
}

/// Cells with cases among them, and a total a double holds.
Refusal totalRefusal(const std::vector<CasesCell>& cells, const ArrayNames& names) {
    const double total = totalCases(cells);
    // The counts have already passed as not negative, so nothing cancels out and the total is 0
    // only when every count is 0.
    if (total == 0) {
        return refusedAs(RefusalKind::COUNTS_SUM_TO_ZERO, names.data, "0");
    }
    // Counts that are each finite can still add up to infinity: two of 1e308 pass one by one, but
    // their sum is beyond the largest double, about 1.8e308.
    if (std::isinf(total)) {
        return refusedAs(RefusalKind::COUNTS_OVERFLOW, names.data, "total of the counts");
    }
    return {};
}

/// trials checked against its limit; 0 when not given.
Refusal trialsRefusal(const std::optional<double>& trials, const ArrayNames& names, int& n) {
    // 0 can stand for "not given" because a number of trials within its limits is at least 1.
    n = 0;
    if (!trials) {
        return {};
    }
    // Checked while still a double: converting NaN or a number too large for an int would be
    // undefined, and 1.5 would silently become 1.
    if (!withinLimits(RefusalKind::TRIALS_OUT_OF_RANGE, *trials)) {
        return refusedAs(RefusalKind::TRIALS_OUT_OF_RANGE, names.trials, shown(*trials, names));
    }
    n = static_cast<int>(*trials);
    return {};
}

/// Counts of scores 0..n, checked, as cells of n trials.
ArrayData cellsOfCounts(const std::vector<double>& counts, DataForm form,
                        const std::vector<std::string>& places, const ArrayNames& names) {
    ArrayData data;
    data.value.form = form;
    // Needs at least one count, and a place for each count, since both vectors are read at the
    // same k. Three counts make n = 2 and the cells (2, 0), (2, 1) and (2, 2).
    const int n = static_cast<int>(counts.size()) - 1;
    for (int k = 0; k <= n; ++k) {
        const double count = counts[static_cast<std::size_t>(k)];
        if (Refusal refusal = caseRefusal(count, places[static_cast<std::size_t>(k)], names);
            refusal.failed()) {
            // The cells made before the refused count stay in the value beside the failure.
            data.failure = std::move(refusal);
            return data;
        }
        data.value.cells.push_back(CasesCell{n, k, count});
    }
    data.failure = totalRefusal(data.value.cells, names);
    return data;
}

}  // namespace

ArrayData countsData(std::span<const double> counts, std::optional<double> trials,
                     const ArrayNames& names) {
    int n = 0;
    if (Refusal refusal = trialsRefusal(trials, names, n); refusal.failed()) {
        ArrayData data;
        data.failure = std::move(refusal);
        return data;
    }
    // Without trials the number of counts decides N, so its length is held to the limits first;
    // the upper limit is compared as std::size_t, before the length is narrowed to int.
    if (n == 0) {
        if (counts.size() < FEWEST_TRIALS + 1) {
            return refused(RefusalKind::TOO_FEW_COUNTS, names.data, countsText(counts.size()));
        }
        if (counts.size() > static_cast<std::size_t>(MOST_TRIALS) + 1) {
            return refused(RefusalKind::TOO_MANY_COUNTS, names.data, countsText(counts.size()));
        }
        // Scores start at 0, so five counts mean N = 4.
        n = static_cast<int>(counts.size()) - 1;
    } else if (counts.size() < static_cast<std::size_t>(n) + 1) {
        // For trials = 4 and three counts the text reads "trials = 4 needs 5 counts (scores 0..4):
        // the data has 3 counts".
        return refused(RefusalKind::COUNTS_SHORT_OF_TRIALS, names.data,
                       std::string(names.trials) + " = " + std::to_string(n) + " needs " +
                           countsText(static_cast<std::size_t>(n) + 1) + " (scores 0.." +
                           std::to_string(n) + "): the data has " + countsText(counts.size()));
    }
    // Only the first n + 1 counts are copied. With trials = 2 and five counts the last two are
    // dropped unchecked, so even a NaN among them refuses nothing.
    std::vector<double> taken(counts.begin(), counts.begin() + n + 1);
    std::vector<std::string> places;
    for (std::size_t k = 0; k < taken.size(); ++k) {
        places.push_back(entryPlace(names, k));
    }
    return cellsOfCounts(taken, DataForm::COUNTS, places, names);
}

ArrayData labelledCountsData(std::span<const double> scores, std::span<const double> counts,
                             std::optional<double> trials, const ArrayNames& names) {
    int n = 0;
    if (Refusal refusal = trialsRefusal(trials, names, n); refusal.failed()) {
        ArrayData data;
        data.failure = std::move(refusal);
        return data;
    }
    // Equal lengths are what let an entry found among the scores index the counts further down.
    if (scores.size() != counts.size()) {
        return refused(RefusalKind::LABELS_AND_COUNTS_DIFFER, names.data,
                       std::to_string(scores.size()) + " scores label " +
                           countsText(counts.size()) + ": one score per count");
    }
    if (scores.empty()) {
        return refused(RefusalKind::NO_CASES, names.data, "");
    }
    // Every score is checked before the counts of 0..N are laid out, so that
    // no label makes a table beyond the limit.
    std::map<int, std::size_t> entryOf;
    // Stands in for N when trials was not given; 0 is a valid start because no accepted score is
    // below it.
    int largest = 0;
    for (std::size_t i = 0; i < scores.size(); ++i) {
        // Points at the label rather than at the count it labels, in the form names(data)[i].
        const std::string place = "names(" + std::string(names.data) + ")[" +
                                  std::to_string(static_cast<long>(i) + names.first) + "]";
        if (!withinLimits(RefusalKind::SCORE_NOT_WHOLE, scores[i])) {
            return refused(RefusalKind::SCORE_NOT_WHOLE, place, shown(scores[i], names));
        }
        // Exact, since the check above let through whole numbers within the limit alone.
        const int score = static_cast<int>(scores[i]);
        if (n > 0 && score > n) {
            return refused(RefusalKind::SCORE_BEYOND_TRIALS, place,
                           "score " + std::to_string(score) + " is beyond " + names.trials + " = " +
                               std::to_string(n));
        }
        // emplace keeps the first entry of a score and reports false for a second one, so the
        // place in the message is that of the repeat.
        if (!entryOf.emplace(score, i).second) {
            return refused(RefusalKind::SCORE_TWICE, place, std::to_string(score));
        }
        largest = std::max(largest, score);
    }
    if (n == 0) {
        n = largest;
        // Labels that are all 0 end here: a largest score of 0 would mean cases of no trials.
        if (n < static_cast<int>(FEWEST_TRIALS)) {
            return refused(RefusalKind::TOO_FEW_COUNTS, names.data,
                           "scores up to " + std::to_string(largest));
        }
    }
    // Scores 3 and 0 with counts 5 and 2 and no trials give N = 3 and the laid out counts 2, 0, 0,
    // 5.
    std::vector<double> laid(static_cast<std::size_t>(n) + 1, 0.0);
    // The plain data name is a filler for scores without a label: their count is 0, which
    // caseRefusal accepts, so it never reaches a message.
    std::vector<std::string> places(laid.size(), names.data);
    for (const auto& [score, entry] : entryOf) {
        laid[static_cast<std::size_t>(score)] = counts[entry];
        places[static_cast<std::size_t>(score)] = entryPlace(names, entry);
    }
    return cellsOfCounts(laid, DataForm::LABELLED_COUNTS, places, names);
}

// Strides count elements, not bytes, so one loop reads either layout: a column-major matrix has
// rowStride 1 and columnStride rows, a row-major one has rowStride columns and columnStride 1.
ArrayData ratingsData(const double* ratings, long rows, long columns, long rowStride,
                      long columnStride, const ArrayNames& names) {
    // The width is limited before rows x columns values are allocated.
    if (columns > static_cast<long>(MOST_TRIALS)) {
        return refused(RefusalKind::TOO_MANY_RATINGS, names.data, std::to_string(columns));
    }
    if (rows == 0 || columns == 0) {
        return refused(RefusalKind::NO_CASES, names.data, "");
    }
    std::vector<int> values(static_cast<std::size_t>(rows * columns));
    for (long r = 0; r < rows; ++r) {
        for (long c = 0; c < columns; ++c) {
            const double rating = ratings[r * rowStride + c * columnStride];
            // NaN differs from every number, itself included, so without the isnan test a missing
            // rating would be refused as not binary.
            if (rating != 0 && rating != 1 && !std::isnan(rating)) {
                return refused(RefusalKind::RATING_NOT_BINARY,
                               std::string(names.data) + "[" + std::to_string(r + names.first) +
                                   ", " + std::to_string(c + names.first) + "]",
                               valueText(rating));
            }
            values[static_cast<std::size_t>(r * columns + c)] =
                std::isnan(rating) ? RATING_MISSING : static_cast<int>(rating);
        }
    }
    // The copy is row-major whatever the caller's strides were, hence a step of columns from row
    // to row and of 1 from rating to rating.
    RatingsCells rated = cellsOfRatings(values.data(), rows, static_cast<int>(columns), columns, 1);
    // No cells means that no row had a rating; the message then shows the number of such rows.
    if (rated.cells.empty()) {
        return refused(RefusalKind::NO_RATING, names.data,
                       std::to_string(rated.casesWithoutRating));
    }
    ArrayData data;
    data.value.form = DataForm::RATINGS;
    data.value.cells = std::move(rated.cells);
    data.value.cases = std::move(rated.cases);
    // Set for ratings even when it is 0, because an empty optional marks the other forms.
    data.value.casesWithoutRating = rated.casesWithoutRating;
    data.value.ratings = std::move(values);
    data.value.raters = static_cast<int>(columns);
    return data;
}

ArrayData tableData(std::span<const double> trials, std::span<const double> positives,
                    std::span<const double> cases, const ArrayNames& names) {
    // The loop below reads all three columns at one index, so they must agree in length first.
    if (positives.size() != trials.size() || cases.size() != trials.size()) {
        return refused(RefusalKind::TABLE_COLUMNS_DIFFER, names.data,
                       "trials, positives and cases have " + std::to_string(trials.size()) + ", " +
                           std::to_string(positives.size()) + " and " +
                           std::to_string(cases.size()) + " rows: they need the same number");
    }
    if (trials.empty()) {
        return refused(RefusalKind::TABLE_EMPTY, names.data, "");
    }
    std::map<std::pair<int, int>, double> pairs;  // ordered by trials, then positives
    for (std::size_t i = 0; i < trials.size(); ++i) {
        if (!withinLimits(RefusalKind::TABLE_TRIALS_INVALID, trials[i])) {
            return refused(RefusalKind::TABLE_TRIALS_INVALID, entryPlace(names, i, "trials"),
                           shown(trials[i], names));
        }
        // Written as a negated condition so that NaN, which fails each comparison, is refused too.
        // The trials of the row have passed by now and can serve as the upper bound.
        if (!(positives[i] >= 0 && positives[i] <= trials[i] &&
              std::floor(positives[i]) == positives[i])) {
            return refused(RefusalKind::TABLE_POSITIVES_INVALID, entryPlace(names, i, "positives"),
                           shown(positives[i], names) + " is not a number of positives of " +
                               valueText(trials[i]) + " trials (a whole number from 0 to " +
                               valueText(trials[i]) + ")");
        }
        if (!std::isfinite(cases[i]) || cases[i] < 0) {
            return refused(RefusalKind::TABLE_CASES_INVALID, entryPlace(names, i, "cases"),
                           shown(cases[i], names));
        }
        // A new pair starts at 0, so the rows (5, 2) with 3 cases and (5, 2) with 4 cases become
        // one cell of 7.
        pairs[{static_cast<int>(trials[i]), static_cast<int>(positives[i])}] += cases[i];
    }
    ArrayData data;
    data.value.form = DataForm::TABLE;
    for (const auto& [pair, count] : pairs) {
        // Pairs whose cases add up to 0 keep their cell; the table is refused only when the total
        // over all pairs is 0.
        data.value.cells.push_back(CasesCell{pair.first, pair.second, count});
    }
    data.failure = totalRefusal(data.value.cells, names);
    return data;
}

#pragma once

// Data handed over as arrays (by the R package and the Python module) into
// the cells of a request, once for every front end, with the checks and the
// words of the file readers. The number of trials is checked against its
// limit before anything of its size is made.

#include <optional>
#include <span>

#include "api/analysis_request.h"

/// The data, or why it was refused.
using ArrayData = Outcome<RequestData, Refusal>;

/// What the messages call the data and its trials: R's `data` and
/// `trials`, Python's the same; entries are shown as data[i] from `first`
/// (1 in R, 0 in Python).
struct ArrayNames {
    const char* data = "data";
    const char* trials = "trials";
    long first = 0;  ///< the index of the first entry as the caller counts
    /// How a missing value (NaN) is shown: R's "NA", Python's "nan".
    const char* missing = "nan";
};

/// The counts of scores 0..N by position: N is trials when given (the later
/// counts are not looked at), else one less than their number. Refused:
/// trials outside 1..MOST_TRIALS, fewer than 2 counts or more than
/// MOST_TRIALS + 1, fewer counts than trials + 1, a count that is not a
/// number or infinite, negative, counts that sum to 0 or beyond a double.
ArrayData countsData(std::span<const double> counts, std::optional<double> trials,
                     const ArrayNames& names = {});

/// Counts labelled by their score (an R named vector or table, a pandas
/// Series of an integer index, a mapping): scores not given have no cases;
/// N is trials when given, else the largest score. Refused: a score that is
/// no whole number from 0 to MOST_TRIALS, or beyond trials, a score given
/// twice, labels and counts of different lengths, and the counts' refusals.
ArrayData labelledCountsData(std::span<const double> scores, std::span<const double> counts,
                             std::optional<double> trials, const ArrayNames& names = {});

/// The ratings of `rows` cases by `columns` trials, each 0, 1 or NaN (not
/// made); rating (r, c) is ratings[r * rowStride + c * columnStride].
/// Refused: more than MOST_TRIALS columns, any other value, no rating.
ArrayData ratingsData(const double* ratings, long rows, long columns, long rowStride,
                      long columnStride, const ArrayNames& names = {});

/// A row per (trials, positives) pair with its cases; rows of one pair add
/// up. Refused: columns of different lengths, no rows, trials not a whole
/// number of 1..MOST_TRIALS, positives not a whole number of 0..trials,
/// cases negative or not finite, cases summing to 0 or beyond a double.
ArrayData tableData(std::span<const double> trials, std::span<const double> positives,
                    std::span<const double> cases, const ArrayNames& names = {});

#pragma once

// The data a Python caller hands over, checked and aggregated into the
// core's cells (how many cases had n trials observed, k of them positive):
// a sequence of counts, a case-by-trial matrix of ratings, or a table of
// trials, positives and cases. A refusal says what was wrong and where, in
// the words of the program's own readers where they have them
// (`data[2]: Negative count: "-3"`).

#include <span>
#include <stdexcept>
#include <vector>

#include "estimation/case_cells.h"

/// Data or a choice refused; its text is the whole message.
struct Refusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// The cells of the data and, for a ratings matrix, what each row observed.
struct DataCells {
    std::vector<CasesCell> cells;  ///< by trials, then positives; one cell per pair
    bool perCase = false;          ///< a ratings matrix: cases holds one entry per row
    std::vector<RatedCase> cases;  ///< every row's own (n, k) when perCase
    long casesWithoutRating = 0;   ///< rows with no rating at all, in no cell
};

/// The counts of scores 0..n, n = `trials` (the later counts are not
/// looked at, as a data file read for fewer trials than it has), or every
/// count when trials is 0. Refused: fewer than 2 counts (or than trials + 1),
/// a count that is negative or not finite, counts summing to 0 or beyond the
/// range of a double.
DataCells countsCells(std::span<const double> counts, int trials);

/// The ratings of `rows` x `columns` cases and trials, each 0, 1 or NaN for
/// a rating not made; rating (r, c) is ratings[r * rowStride + c *
/// columnStride]. Refused: any other value, and a matrix without a rating.
DataCells ratingsCells(const double* ratings, long rows, long columns, long rowStride,
                       long columnStride);

/// One row per (trials, positives) pair with its cases; rows of one pair
/// add up. Refused: columns of different lengths, no rows, trials that are
/// not a whole number of at least 1, positives not a whole number from 0 to
/// the trials, cases that are negative or not finite, cases summing to 0 or
/// beyond the range of a double.
DataCells tableCells(std::span<const double> trials, std::span<const double> positives,
                     std::span<const double> cases);

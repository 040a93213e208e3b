#pragma once

// Cases with their own numbers of trials, aggregated into cells: how many
// cases had n trials observed and k of them positive. Every reader of such
// data (a ratings file, a trials table, a front end's matrix) gives this to
// the analysis.

#include <vector>

/// The cases observed with one number of trials and one number of positives.
struct CasesCell {
    int trials = 0;     ///< n, at least 1
    int positives = 0;  ///< k, 0..n
    double cases = 0;   ///< how many cases (a table may give a fraction), not negative
};

/// The largest number of trials of any cell, 0 for no cells.
int largestTrials(const std::vector<CasesCell>& cells);

/// The sum of the cases of all cells.
double totalCases(const std::vector<CasesCell>& cells);

/// The one number of trials of every cell, when all cells share one (and
/// there is at least one cell); 0 otherwise.
int commonTrials(const std::vector<CasesCell>& cells);

/// The counts of scores 0..trials of the cells with `trials` trials (the
/// other cells left out).
std::vector<double> scoreCounts(const std::vector<CasesCell>& cells, int trials);

/// A rating of a case-by-trial matrix that was not made.
inline constexpr int RATING_MISSING = -1;

/// What one case (row) of a ratings matrix observed; trials 0 when nothing.
struct RatedCase {
    int trials = 0;     ///< ratings made
    int positives = 0;  ///< of them 1
};

/// A ratings matrix aggregated: the cells, and every row's own (n, k).
struct RatingsCells {
    std::vector<CasesCell> cells;  ///< by trials, then positives; one cell per pair
    std::vector<RatedCase> cases;  ///< one per row, in order
    long casesWithoutRating = 0;   ///< rows with no rating at all, in no cell
};

/// The cells of `rows` x `columns` ratings, each 0, 1 or RATING_MISSING
/// (anything else counts as missing too; a caller checks its values first).
/// Rating (r, c) is ratings[r * rowStride + c * columnStride], so a row-major
/// and a column-major matrix are read alike.
RatingsCells cellsOfRatings(const int* ratings, long rows, int columns, long rowStride,
                            long columnStride);

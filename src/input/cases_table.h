#pragma once

// A data set of cases with their own numbers of trials as a reader gives
// it: the core's cells and what the file said about them. The ratings
// reader and the trials table reader both give this, and only this, to the
// caller.

#include <string>
#include <vector>

#include "estimation/case_cells.h"

/// A data set of cases with their own numbers of trials.
struct CasesTable {
    std::vector<CasesCell> cells;          ///< by trials, then positives; one cell per pair
    long casesWithoutRating = 0;           ///< ratings rows with no rating at all, left out
    std::vector<std::string> columnNames;  ///< the header's names (trial columns for ratings)
    int trialColumns = 0;                  ///< trial columns of a ratings file; 0 for a table
    /// Ratings: every row's own (n, k) in the order of the file, a row
    /// without a rating as n = 0; empty for a table.
    std::vector<RatedCase> cases;
    /// Ratings with an id column: every row's identifier, in the order of
    /// cases; empty otherwise.
    std::vector<std::string> caseIds;
    /// Ratings: every row's own ratings, rows x trialColumns in the order of
    /// the file (row-major), each 0, 1 or RATING_MISSING; empty for a table.
    /// The rater-specific model reads them.
    std::vector<int> ratings;
};

/// The largest number of trials of any cell, 0 for no cells.
inline int largestTrials(const CasesTable& table) {
    return largestTrials(table.cells);
}

/// The sum of the cases of all cells.
inline double totalCases(const CasesTable& table) {
    return totalCases(table.cells);
}

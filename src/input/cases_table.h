#pragma once

// Cases with their own numbers of trials, aggregated: how many cases had n
// trials rated and k of them positive. The ratings reader and the trials
// table reader both give this, and only this, to the caller.

#include <string>
#include <vector>

/// The cases observed with one number of trials and one number of positives.
struct CasesCell {
    int trials = 0;     ///< n, at least 1
    int positives = 0;  ///< k, 0..n
    double cases = 0;   ///< how many cases (a table may give a fraction), not negative
};

/// A data set of cases with their own numbers of trials.
struct CasesTable {
    std::vector<CasesCell> cells;          ///< by trials, then positives; one cell per pair
    long casesWithoutRating = 0;           ///< ratings rows with no rating at all, left out
    std::vector<std::string> columnNames;  ///< the header's names (trial columns for ratings)
    int trialColumns = 0;                  ///< trial columns of a ratings file; 0 for a table
};

/// The largest number of trials of any cell, 0 for no cells.
int largestTrials(const CasesTable& table);

/// The sum of the cases of all cells.
double totalCases(const CasesTable& table);

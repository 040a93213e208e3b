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

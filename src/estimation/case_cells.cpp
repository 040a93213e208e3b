/*
 * Tallies cases by their number of trials n and positives k, and answers questions about the
 * resulting cells. A ratings matrix is read row by row into counts per (n, k), and the nonzero
 * counts then become cells; the remaining functions only read a cell vector, and nothing is kept
 * between calls.
 */
#include "estimation/case_cells.h"

#include <algorithm>

int largestTrials(const std::vector<CasesCell>& cells) {
    int largest = 0;
    for (const CasesCell& cell : cells) {
        largest = std::max(largest, cell.trials);
    }
    return largest;
}

double totalCases(const std::vector<CasesCell>& cells) {
    double total = 0;
    for (const CasesCell& cell : cells) {
        total += cell.cases;
    }
    return total;
}

int commonTrials(const std::vector<CasesCell>& cells) {
    if (cells.empty()) {
        return 0;
    }
    const int trials = cells.front().trials;
    for (const CasesCell& cell : cells) {
        if (cell.trials != trials) {
            return 0;
        }
    }
    return trials;
}

std::vector<double> scoreCounts(const std::vector<CasesCell>& cells, int trials) {
    // Raising a negative `trials` to 0 keeps the length at least 1 instead of letting the cast
    // wrap.
    std::vector<double> counts(static_cast<std::size_t>(std::max(trials, 0) + 1), 0.0);
    for (const CasesCell& cell : cells) {
        // The range check on positives protects the index below; cells repeating a score add up.
        if (cell.trials == trials && cell.positives >= 0 && cell.positives <= trials) {
            counts[static_cast<std::size_t>(cell.positives)] += cell.cases;
        }
    }
    return counts;
}

RatingsCells cellsOfRatings(const int* ratings, long rows, int columns, long rowStride,
                            long columnStride) {
    RatingsCells result;
    // counts[n][k] while reading, then the cells in order of n and k
    std::vector<std::vector<double>> counts(static_cast<std::size_t>(std::max(columns, 0) + 1));
    for (long row = 0; row < rows; ++row) {
        RatedCase rated;
        for (int column = 0; column < columns; ++column) {
            const int rating = ratings[row * rowStride + column * columnStride];
            if (rating == 0 || rating == 1) {
                ++rated.trials;
                rated.positives += rating;
            }
        }
        // Stored before the empty-row test, so that cases[row] matches the matrix row.
        result.cases.push_back(rated);
        if (rated.trials == 0) {
            ++result.casesWithoutRating;
            continue;
        }
        std::vector<double>& ofTrials = counts[static_cast<std::size_t>(rated.trials)];
        // Only the first row with this n allocates; later calls keep the counts. Ratings 1, 0,
        // missing, 1 add one to counts[3][2].
        ofTrials.resize(static_cast<std::size_t>(rated.trials) + 1, 0.0);
        ofTrials[static_cast<std::size_t>(rated.positives)] += 1;
    }
    for (std::size_t n = 1; n < counts.size(); ++n) {
        for (std::size_t k = 0; k < counts[n].size(); ++k) {
            if (counts[n][k] > 0) {
                result.cells.push_back({static_cast<int>(n), static_cast<int>(k), counts[n][k]});
            }
        }
    }
    return result;
}

#pragma once

// Cells of cases with their own numbers of trials for the tests: the cells
// of a score table (every case with its N trials), the rounded expected
// cells of a two-class mixture over several numbers of trials, and the
// closed-form likelihood of such cells computed another way, in long
// double with powers, whose range holds every term up to n in the
// thousands without logarithms.

#include <cmath>
#include <vector>

#include "estimation/case_cells.h"
#include "estimation/model_values.h"
#include "estimation/trials_model.h"

/// The cells of a score table: (N, k) with the count of score k.
inline std::vector<CasesCell> cellsOfTable(const ScoreTable& table) {
    std::vector<CasesCell> cells;
    for (int k = 0; k <= trialCount(table); ++k) {
        cells.push_back({trialCount(table), k, table.count[k]});
    }
    return cells;
}

/// The trials table of some cells, which must be valid.
inline TrialsTable trialsTable(const std::vector<CasesCell>& cells) {
    return trialsTableOf(cells).value;
}

/// C(n, k) p^k (1 - p)^(n - k) in long double (its exponent reaches
/// 10^-4951: no term of n up to some 10^4 underflows).
inline long double directBinomial(int n, int k, long double p) {
    const long double logCoefficient = std::lgamma(static_cast<long double>(n) + 1) -
                                       std::lgamma(static_cast<long double>(k) + 1) -
                                       std::lgamma(static_cast<long double>(n - k) + 1);
    return std::exp(logCoefficient) * std::pow(p, static_cast<long double>(k)) *
           std::pow(1 - p, static_cast<long double>(n - k));
}

/// P(k | n) of C classes, summed directly in long double.
inline long double directCellProbability(int classes, const Estimates& e, int n, int k) {
    long double sum = 0;
    for (int j = 1; j <= classes; ++j) {
        sum += static_cast<long double>(e.prevalence[j]) *
               directBinomial(n, k, static_cast<long double>(e.positiveProbability[j]));
    }
    return sum;
}

/// The log likelihood sum of cases x ln P(k | n), directly.
inline double directLogLikelihood(const std::vector<CasesCell>& cells, int classes,
                                  const Estimates& e) {
    long double sum = 0;
    for (const CasesCell& cell : cells) {
        if (cell.cases > 0) {
            sum += static_cast<long double>(cell.cases) *
                   std::log(directCellProbability(classes, e, cell.trials, cell.positives));
        }
    }
    return static_cast<double>(sum);
}

/// The cells of a two-class mixture (prevalences 0.6 and 0.4, probabilities
/// 0.25 and 0.7) over every n of `trials`, `cases` cases each: the expected
/// cases rounded, plus `extra` in every cell (so that every design has some
/// of every score to fit).
inline std::vector<CasesCell> mixtureCells(const std::vector<int>& trials, double cases,
                                           double extra = 1) {
    std::vector<CasesCell> cells;
    for (const int n : trials) {
        for (int k = 0; k <= n; ++k) {
            const long double p =
                0.6L * directBinomial(n, k, 0.25L) + 0.4L * directBinomial(n, k, 0.7L);
            cells.push_back({n, k, std::round(static_cast<double>(p) * cases) + extra});
        }
    }
    return cells;
}

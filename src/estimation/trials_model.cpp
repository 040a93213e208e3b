#include "estimation/trials_model.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

#include "estimation/model_setup.h"

namespace {

/// A cell as CasesCell requires it.
bool validCell(const CasesCell& cell) {
    return cell.trials >= 1 && cell.positives >= 0 && cell.positives <= cell.trials &&
           cell.cases >= 0 && std::isfinite(cell.cases);
}

/// Cells of one (n, k) summed, in order of n and then k, without the cells
/// that have no cases.
std::vector<CasesCell> mergedCells(std::vector<CasesCell> cells) {
    std::stable_sort(cells.begin(), cells.end(), [](const CasesCell& a, const CasesCell& b) {
        return a.trials != b.trials ? a.trials < b.trials : a.positives < b.positives;
    });
    std::vector<CasesCell> merged;
    for (const CasesCell& cell : cells) {
        if (!merged.empty() && merged.back().trials == cell.trials &&
            merged.back().positives == cell.positives) {
            merged.back().cases += cell.cases;
        } else {
            merged.push_back(cell);
        }
    }
    std::erase_if(merged, [](const CasesCell& cell) { return !(cell.cases > 0); });
    return merged;
}

/// Above this a running coefficient is scaled down by 2^-COEFFICIENT_SCALE
/// (exactly), so that no row of any n leaves the range of a double.
constexpr double COEFFICIENT_CEILING = 0x1p500;
constexpr int COEFFICIENT_SCALE = 500;

/// ln 2 to the nearest double.
constexpr double LN_TWO = 0.6931471805599453;

/// ln of a probability, LN_ZERO for 0.
double logOf(double probability) {
    return probability > 0 ? std::log(probability) : LN_ZERO;
}

}  // namespace

std::vector<double> logBinomialRow(int trials) {
    std::vector<double> row(static_cast<std::size_t>(std::max(trials, 0)) + 1, 0.0);
    // C(n, k + 1) = C(n, k) (n - k) / (k + 1) held as c 2^e: the product is
    // a whole number and the quotient a whole number too, so both are exact
    // while they stay below 2^53; beyond, each step rounds twice, and the
    // scaling by a power of 2 rounds nothing. The second half mirrors the
    // first, so that C(n, k) and C(n, n - k) are the same number.
    double c = 1;
    int exponent = 0;
    for (int k = 0; k < trials / 2; ++k) {
        c = (c * static_cast<double>(trials - k)) / static_cast<double>(k + 1);
        if (c > COEFFICIENT_CEILING) {
            c = std::ldexp(c, -COEFFICIENT_SCALE);
            exponent += COEFFICIENT_SCALE;
        }
        const double logCoefficient = std::log(c) + exponent * LN_TWO;
        row[static_cast<std::size_t>(k + 1)] = logCoefficient;
        row[static_cast<std::size_t>(trials - k - 1)] = logCoefficient;
    }
    return row;
}

Outcome<TrialsTable> trialsTableOf(const std::vector<CasesCell>& cells) {
    Outcome<TrialsTable> outcome;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (!validCell(cells[i])) {
            const int where =
                i < static_cast<std::size_t>(INT_MAX) ? static_cast<int>(i) + 1 : INT_MAX;
            outcome.failure = Failure{FailureKind::INVALID_CELL, FailureStep::NONE, where, "", 0};
            return outcome;
        }
    }
    TrialsTable& table = outcome.value;
    std::vector<double> row;
    for (const CasesCell& cell : mergedCells(cells)) {
        if (table.groups.empty() || table.groups.back().trials != cell.trials) {
            TrialsGroup group;
            group.trials = cell.trials;
            group.firstCell = static_cast<long>(table.cases.size());
            group.firstGridCell = table.gridSize;
            table.gridSize += cell.trials + 1;
            table.groups.push_back(group);
            row = logBinomialRow(cell.trials);
        }
        TrialsGroup& group = table.groups.back();
        group.cases += cell.cases;
        ++group.cellCount;
        table.positives.push_back(cell.positives);
        table.cases.push_back(cell.cases);
        table.logCoefficient.push_back(row[static_cast<std::size_t>(cell.positives)]);
        table.totalCases += cell.cases;
        table.totalTrials += cell.cases * cell.trials;
        table.totalPositives += cell.cases * cell.positives;
        table.largestTrials = cell.trials;
    }
    return outcome;
}

ClassLogs classLogsOf(int classes, const Estimates& estimates) {
    ClassLogs logs;
    logs.classes = classes;
    for (int j = 1; j <= classes; ++j) {
        const double p = estimates.positiveProbability[j];
        logs.logPrevalence[j] = logOf(estimates.prevalence[j]);
        logs.logProbability[j] = logOf(p);
        logs.logComplement[j] = logOf(1 - p);
    }
    return logs;
}

namespace {

/// What one sweep over the cells sums: each class's weighted cases (its
/// share of the cases), their positive and their negative trials, and the
/// log likelihood.
struct CellSums {
    double share[MAX_CLASSES + 1] = {};
    double positives[MAX_CLASSES + 1] = {};
    double negatives[MAX_CLASSES + 1] = {};
    double logLikelihood = 0;
    /// The first cell with cases that the estimates make impossible.
    bool impossible = false;
    int impossibleTrials = 0;
    int impossiblePositives = 0;

    void add(const CellSums& group, int classes) {
        for (int j = 1; j <= classes; ++j) {
            share[j] += group.share[j];
            positives[j] += group.positives[j];
            negatives[j] += group.negatives[j];
        }
        logLikelihood += group.logLikelihood;
    }
};

/// The sums of one group's cells: every cell's cases spread over the
/// classes by its posterior shares. Each group is summed on its own and
/// then added, which keeps the rounding of the sums over many cells small.
/// With weightsToo false only the log likelihood is summed.
CellSums groupSums(const TrialsTable& table, const TrialsGroup& group, const ClassLogs& logs,
                   bool weightsToo) {
    CellSums sums;
    const int c = logs.classes;
    const double n = group.trials;
    const long end = group.firstCell + group.cellCount;
    for (long i = group.firstCell; i < end; ++i) {
        const std::size_t at = static_cast<std::size_t>(i);
        const double k = table.positives[at];
        const CellLogs cell = cellLogs(logs, table.logCoefficient[at], k, n - k);
        if (!cell.possible) {
            sums.impossible = true;
            sums.impossibleTrials = group.trials;
            sums.impossiblePositives = static_cast<int>(k);
            return sums;
        }
        double share[MAX_CLASSES + 1];
        const double sum = sumOfShares(cell, c, share);
        const double cases = table.cases[at];
        sums.logLikelihood += cases * (cell.largest + std::log(sum));
        if (!weightsToo) {
            continue;
        }
        const double scale = cases / sum;
        for (int j = 1; j <= c; ++j) {
            const double weight = share[j] * scale;
            sums.share[j] += weight;
            sums.positives[j] += weight * k;
            sums.negatives[j] += weight * (n - k);
        }
    }
    return sums;
}

/// The sums of every group, or of the groups up to the first impossible cell.
CellSums tableSums(const TrialsTable& table, const ClassLogs& logs, bool weightsToo) {
    CellSums total;
    for (const TrialsGroup& group : table.groups) {
        const CellSums sums = groupSums(table, group, logs, weightsToo);
        if (sums.impossible) {
            return sums;
        }
        total.add(sums, logs.classes);
    }
    return total;
}

/// An observed cell the estimates make impossible, as the score table's
/// failure names a score: where its positives, value its trials.
Failure impossibleCell(const CellSums& sums, FailureStep step) {
    return Failure{FailureKind::IMPOSSIBLE_SCORE, step, sums.impossiblePositives, "",
                   static_cast<double>(sums.impossibleTrials)};
}

}  // namespace

Outcome<TrialsPass> trialsEmPass(const TrialsTable& table, const ClassDesign& design,
                                 const Estimates& estimates) {
    Outcome<TrialsPass> outcome;
    const int c = classCount(design);
    const CellSums sums = tableSums(table, classLogsOf(c, estimates), true);
    if (sums.impossible) {
        outcome.value.next = estimates;
        outcome.failure = impossibleCell(sums, FailureStep::WEIGHTING);
        return outcome;
    }
    // The share is the new prevalence, the positives over all the trials of
    // the class's cases the new probability; a class without weight keeps
    // its probability rather than take 0/0 (FIDELITY 10).
    Estimates next = estimates;
    for (int j = 1; j <= c; ++j) {
        next.prevalence[j] = sums.share[j] / table.totalCases;
        const double trials = sums.positives[j] + sums.negatives[j];
        if (sums.share[j] != 0 && trials > 0) {
            next.positiveProbability[j] = sums.positives[j] / trials;
        }
    }
    outcome.value.next = layFixedValues(design, next);
    outcome.value.logLikelihood = sums.logLikelihood;
    return outcome;
}

Outcome<double> trialsLogLikelihood(const TrialsTable& table, int classes,
                                    const Estimates& estimates) {
    const CellSums sums = tableSums(table, classLogsOf(classes, estimates), false);
    if (sums.impossible) {
        return {0, impossibleCell(sums, FailureStep::NONE)};
    }
    return {sums.logLikelihood, {}};
}

std::vector<CasesCell> cellGrid(const TrialsTable& table) {
    std::vector<CasesCell> grid;
    grid.reserve(static_cast<std::size_t>(table.gridSize));
    for (const TrialsGroup& group : table.groups) {
        const std::size_t first = grid.size();
        for (int k = 0; k <= group.trials; ++k) {
            grid.push_back({group.trials, k, 0});
        }
        for (long i = group.firstCell; i < group.firstCell + group.cellCount; ++i) {
            const std::size_t at = static_cast<std::size_t>(i);
            grid[first + static_cast<std::size_t>(table.positives[at])].cases = table.cases[at];
        }
    }
    return grid;
}

long gridPosition(const TrialsTable& table, int trials, int positives) {
    const auto group = std::lower_bound(table.groups.begin(), table.groups.end(), trials,
                                        [](const TrialsGroup& g, int n) { return g.trials < n; });
    if (group == table.groups.end() || group->trials != trials || positives < 0 ||
        positives > trials) {
        return -1;
    }
    return group->firstGridCell + positives;
}

namespace {

/// Calls visit(grid position, group, cell logs) for every cell of the grid.
template <class Visit>
void forEveryGridCell(const TrialsTable& table, const ClassLogs& logs, Visit visit) {
    for (const TrialsGroup& group : table.groups) {
        const std::vector<double> row = logBinomialRow(group.trials);
        const double n = group.trials;
        for (int k = 0; k <= group.trials; ++k) {
            const double positives = k;
            visit(group.firstGridCell + k, group,
                  cellLogs(logs, row[static_cast<std::size_t>(k)], positives, n - positives));
        }
    }
}

}  // namespace

std::vector<double> cellLogProbabilities(const TrialsTable& table, int classes,
                                         const Estimates& estimates) {
    std::vector<double> logProbability(static_cast<std::size_t>(table.gridSize),
                                       -std::numeric_limits<double>::infinity());
    forEveryGridCell(table, classLogsOf(classes, estimates),
                     [&](long at, const TrialsGroup&, const CellLogs& cell) {
                         if (cell.possible) {
                             double share[MAX_CLASSES + 1];
                             const double sum = sumOfShares(cell, classes, share);
                             logProbability[static_cast<std::size_t>(at)] =
                                 cell.largest + std::log(sum);
                         }
                     });
    return logProbability;
}

std::vector<double> expectedCellCases(const TrialsTable& table, int classes,
                                      const Estimates& estimates) {
    std::vector<double> expected = cellLogProbabilities(table, classes, estimates);
    for (const TrialsGroup& group : table.groups) {
        for (int k = 0; k <= group.trials; ++k) {
            double& cell = expected[static_cast<std::size_t>(group.firstGridCell + k)];
            cell = group.cases * std::exp(cell);
        }
    }
    return expected;
}

CellPosteriors cellPosteriors(const TrialsTable& table, int classes, const Estimates& estimates) {
    CellPosteriors posteriors;
    posteriors.classes = classes;
    posteriors.probability.assign(static_cast<std::size_t>(table.gridSize * classes), 0.0);
    forEveryGridCell(
        table, classLogsOf(classes, estimates),
        [&](long at, const TrialsGroup&, const CellLogs& cell) {
            // Bayes in the log-sum-exp: a cell the model makes
            // impossible has no posterior; its row stays 0
            // (FIDELITY 26).
            if (!cell.possible) {
                return;
            }
            double share[MAX_CLASSES + 1];
            const double sum = sumOfShares(cell, classes, share);
            for (int j = 1; j <= classes; ++j) {
                posteriors.probability[static_cast<std::size_t>(at * classes + j - 1)] =
                    share[j] / sum;
            }
        });
    return posteriors;
}

#include "statistics/cell_statistics.h"

#include <cfloat>
#include <cmath>
#include <vector>

namespace {

/// The failure of a statistic at the fit-statistics step.
Failure statisticFailure(FailureKind kind, const char* quantity) {
    return Failure{kind, FailureStep::STATISTICS, NO_FAILURE_POSITION, quantity, 0};
}

/// An infinite LR chi-square or log likelihood, or one that is not a
/// number. An infinite Pearson chi-square (a cell with cases expected below
/// the range of a double, where O^2 / E is beyond it) is no failure: the
/// other figures are finite, and it is left infinite for the outputs to
/// leave out and say so.
Failure refuseOverflowedStatistics(const FitStatistics& s) {
    if (std::isinf(s.lrChiSquare)) {
        return statisticFailure(FailureKind::OVERFLOW, "LR chi-square");
    }
    if (std::isinf(s.logLikelihood)) {
        return statisticFailure(FailureKind::OVERFLOW, "log likelihood");
    }
    if (std::isnan(s.logLikelihood)) {
        return statisticFailure(FailureKind::LIKELIHOOD_NOT_A_NUMBER, "log likelihood");
    }
    return {};
}

/// 2 sum of O ln(O / E) over the cells with cases: the logarithm of the
/// quotient, which keeps its digits where O is near E; where E is below the
/// range of a double (a cell of n = 1000 expected at 1e-400), ln O - ln E
/// with ln E = ln M_n + ln P. Each n summed on its own, then added.
double likelihoodRatio(const TrialsTable& table, const std::vector<CasesCell>& grid,
                       const std::vector<double>& logProbability) {
    double total = 0;
    for (const TrialsGroup& group : table.groups) {
        const double logCases = std::log(group.cases);
        double sum = 0;
        for (int k = 0; k <= group.trials; ++k) {
            const std::size_t at = static_cast<std::size_t>(group.firstGridCell + k);
            const double observed = grid[at].cases;
            if (observed > 0) {
                const double logExpected = logCases + logProbability[at];
                const double expected = std::exp(logExpected);
                const double logRatio = expected >= DBL_MIN ? std::log(observed / expected)
                                                            : std::log(observed) - logExpected;
                sum += 2 * observed * logRatio;
            }
        }
        total += sum;
    }
    return total;
}

}  // namespace

double cellDegreesOfFreedom(const TrialsTable& table, const ClassDesign& design) {
    double cells = 0;
    for (const TrialsGroup& group : table.groups) {
        cells += group.trials;
    }
    return cells - freeParameterTotal(design);
}

Outcome<FitStatistics> cellFitStatistics(const TrialsTable& table, const ClassDesign& design,
                                         const Estimates& estimates) {
    Outcome<FitStatistics> outcome;
    FitStatistics& s = outcome.value;
    const std::vector<CasesCell> grid = cellGrid(table);
    const std::vector<double> logProbability =
        cellLogProbabilities(table, classCount(design), estimates);
    for (const TrialsGroup& group : table.groups) {
        double pearson = 0;
        for (int k = 0; k <= group.trials; ++k) {
            const std::size_t at = static_cast<std::size_t>(group.firstGridCell + k);
            const double observed = grid[at].cases;
            const double logP = logProbability[at];
            if (std::isinf(logP)) {
                // Expected nowhere: observed there, the model cannot have
                // produced the data (FIDELITY 10).
                if (observed > 0) {
                    outcome.failure =
                        Failure{FailureKind::IMPOSSIBLE_SCORE, FailureStep::STATISTICS, k, "",
                                static_cast<double>(group.trials)};
                    return outcome;
                }
                continue;
            }
            const double expected = group.cases * std::exp(logP);
            if (expected == 0 && observed == 0) {
                // Expected below the range of a double (n in the hundreds,
                // k far from every class) and not observed: nothing to add,
                // where (0 - 0)^2 / 0 would be no number.
                continue;
            }
            const double difference = observed - expected;
            pearson += (difference * difference) / expected;
        }
        s.pearsonChiSquare += pearson;
    }
    // The pass's own sum over the cells with cases, to the same bits.
    s.logLikelihood = trialsLogLikelihood(table, classCount(design), estimates).value;
    s.lrChiSquare = likelihoodRatio(table, grid, logProbability);
    s.degreesOfFreedom = cellDegreesOfFreedom(table, design);
    outcome.failure = refuseOverflowedStatistics(s);
    return outcome;
}

Outcome<CellNullModel> cellNullModel(const TrialsTable& table, double lrChiSquare) {
    Outcome<CellNullModel> outcome;
    CellNullModel& null = outcome.value;
    null.pooledProbability = table.totalPositives / table.totalTrials;
    Estimates one;
    one.prevalence[1] = 1;
    one.positiveProbability[1] = null.pooledProbability;
    null.lrChiSquare = likelihoodRatio(table, cellGrid(table), cellLogProbabilities(table, 1, one));
    if (!std::isfinite(null.lrChiSquare)) {
        outcome.failure = Failure{FailureKind::OVERFLOW, FailureStep::NULL_MODEL,
                                  NO_FAILURE_POSITION, "null model LR chi-square", 0};
        return outcome;
    }
    // A null model that fits exactly leaves nothing to improve on: index 0
    // rather than 0/0 (FIDELITY 14).
    if (null.lrChiSquare != 0) {
        const double index = (null.lrChiSquare - lrChiSquare) / null.lrChiSquare;
        null.normedFitIndex = index < 0 ? 0 : index;
    }
    return outcome;
}

double cellEntropyR2(const TrialsTable& table, const CellPosteriors& posteriors) {
    const int classes = posteriors.classes;
    if (classes <= 1) {
        return 1;
    }
    const std::vector<CasesCell> grid = cellGrid(table);
    double entropy = 0;
    for (std::size_t at = 0; at < grid.size(); ++at) {
        if (!(grid[at].cases > 0)) {
            continue;
        }
        double rowEntropy = 0;
        for (int j = 1; j <= classes; ++j) {
            // p ln p tends to 0 with p: a class a cell never falls in adds nothing.
            const double p = posteriors.of(static_cast<long>(at), j);
            if (p > 0) {
                rowEntropy -= p * std::log(p);
            }
        }
        entropy += grid[at].cases * rowEntropy;
    }
    return 1 - entropy / (table.totalCases * std::log(static_cast<double>(classes)));
}

int mostLikelyClass(const CellPosteriors& posteriors, long cell) {
    int best = 1;
    // >= hands a tie to the higher-numbered class (FIDELITY 26).
    for (int j = 2; j <= posteriors.classes; ++j) {
        if (posteriors.of(cell, j) >= posteriors.of(cell, best)) {
            best = j;
        }
    }
    return best;
}

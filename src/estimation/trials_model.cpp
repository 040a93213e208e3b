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

std::optional<ScoreTable> scoreTableOfCells(const std::vector<CasesCell>& cells) {
    int trials = 0;
    for (const CasesCell& cell : cells) {
        if (cell.cases > 0) {
            if (trials != 0 && cell.trials != trials) {
                return std::nullopt;
            }
            trials = cell.trials;
        }
    }
    if (trials < MIN_TRIALS || trials > MAX_TRIALS) {
        return std::nullopt;
    }
    return makeScoreTable(trials, scoreCounts(cells, trials));
}

Outcome<TrialsTable> analysisTableOf(const std::vector<CasesCell>& cells) {
    Outcome<TrialsTable> outcome = trialsTableOf(cells);
    if (outcome.ok()) {
        outcome.value.scores = scoreTableOfCells(cells);
        if (outcome.value.scores) {
            outcome.value.totalCases = outcome.value.scores->totalCases;
        }
    }
    return outcome;
}

TrialsTable trialsTableOfScores(const ScoreTable& scores) {
    const int trials = trialCount(scores);
    std::vector<CasesCell> cells;
    for (int k = 0; k <= trials; ++k) {
        cells.push_back({trials, k, scores.count[k]});
    }
    // Counts that make no cells (not finite, or of no trials) leave the
    // cells empty: the score table is what is fitted.
    Outcome<TrialsTable> table = trialsTableOf(cells);
    TrialsTable out = table.ok() ? std::move(table.value) : TrialsTable{};
    out.scores = scores;
    out.totalCases = scores.totalCases;
    return out;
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
/// share of the cases), their positive trials and all their trials, and the
/// log likelihood.
struct CellSums {
    double share[MAX_CLASSES + 1] = {};
    double positives[MAX_CLASSES + 1] = {};
    double trials[MAX_CLASSES + 1] = {};
    double logLikelihood = 0;
    /// The first cell with cases that the estimates make impossible.
    bool impossible = false;
    int impossibleTrials = 0;
    int impossiblePositives = 0;
};

// The E-step of a group runs over its cells in order of k, and a class's
// term of the cell k + 1 is its term of k times p / (1 - p) and the common
// C(n, k + 1) / C(n, k). The common factor cancels in the posteriors, so
// the recursion leaves it out: each class holds
//   u_j = exp(term_j(k) - ln C(n, k) - (largest - ln C(n, r)))
// from a restart at the cell r, where the terms are taken in log space
// (cellLogs) and u_j = exp(term_j - largest). One multiplication per class
// and cell then steps the terms; the cell's posteriors are u_j / sum u, and
// ln P(k | n) = largest - ln C(n, r) + ln C(n, k) + ln(sum u). A restart
// comes
// - at a group's first cell, and where the next cell is more than
//   GAP_STEPS values of k on (a few exps cost less than the steps);
// - after RecursionLanes::longestRun steps: a class more than e^-708 below
//   the largest at a restart is 0 in its u, and may rise by
//   longestRun x (the spread of ln(p / (1 - p)) over the classes) before
//   the next: SPREAD_BUDGET keeps it below e^-100 of the largest, nothing;
// - where sum u leaves SUM_FLOOR..SUM_CEILING (every class falling or
//   rising together, an impossible cell), looked at only where a run could
//   take it there (RecursionLanes::guardSum);
// - at k = n when a class of p = 1 holds cases, whose term is 0 before n
//   (its ratio is taken as 0).
// Each step rounds once per class, so a term at most longestRun steps from
// its restart is within some 64 units in the last place.

/// Values of k a step of the recursion spans at most; beyond, a restart.
constexpr int GAP_STEPS = 4;
/// Steps of the recursion at most between restarts.
constexpr int LONGEST_RUN = 64;
/// The room in ln u that a class below a restart's range may rise by.
constexpr double SPREAD_BUDGET = 600;
/// The range of sum u within which the recursion goes on.
constexpr double SUM_FLOOR = 0x1p-500;
constexpr double SUM_CEILING = 0x1p500;
/// The drift in ln(sum) a run may take unguarded: from 1..C (C at most 10)
/// it stays inside SUM_FLOOR..SUM_CEILING, 500 ln 2 = 346 either way.
constexpr double SUM_DRIFT_BUDGET = 340;

/// The classes of a pass in `Lanes` lanes, as the recursion takes them:
/// lane l is class l + 1; the lanes beyond C hold a class of prevalence 0.
template <int Lanes>
struct RecursionLanes {
    alignas(64) double logPrevalence[Lanes];
    alignas(64) double logProbability[Lanes];
    alignas(64) double logComplement[Lanes];
    /// p / (1 - p) of a class of 0 < p < 1 and prevalence above 0; 0 otherwise.
    alignas(64) double ratio[Lanes];
    int classes = 0;
    int longestRun = LONGEST_RUN;  ///< steps between restarts at most
    bool certainClass = false;     ///< a class of p = 1 and prevalence above 0
    /// The sum may leave its range within a run: a class of prevalence
    /// above 0 has ratio 0 (its u falls to 0 at once), or longestRun steps
    /// of the largest |ln ratio| reach 2^340 from a restart's sum of 1..C.
    bool guardSum = true;
};

template <int Lanes>
RecursionLanes<Lanes> recursionLanesOf(const ClassLogs& logs, const Estimates& estimates) {
    RecursionLanes<Lanes> lanes;
    lanes.classes = logs.classes;
    double lowest = 0;
    double highest = 0;
    bool any = false;
    bool zeroRatio = false;
    for (int l = 0; l < Lanes; ++l) {
        const int j = l + 1;
        const bool real = j <= logs.classes;
        lanes.logPrevalence[l] = real ? logs.logPrevalence[j] : LN_ZERO;
        lanes.logProbability[l] = real ? logs.logProbability[j] : 0;
        lanes.logComplement[l] = real ? logs.logComplement[j] : 0;
        lanes.ratio[l] = 0;
        if (!real || !(estimates.prevalence[j] > 0)) {
            continue;
        }
        const double p = estimates.positiveProbability[j];
        if (p >= 1) {
            lanes.certainClass = true;
        }
        if (!(p > 0 && p < 1)) {
            zeroRatio = true;
            continue;
        }
        lanes.ratio[l] = p / (1 - p);
        const double step = std::log(lanes.ratio[l]);
        lowest = any ? std::min(lowest, step) : step;
        highest = any ? std::max(highest, step) : step;
        any = true;
    }
    const double spread = highest - lowest;
    if (spread * LONGEST_RUN > SPREAD_BUDGET) {
        lanes.longestRun = std::max(1, static_cast<int>(SPREAD_BUDGET / spread));
    }
    const double steepest = std::max(std::fabs(lowest), std::fabs(highest));
    lanes.guardSum = zeroRatio || !any || lanes.longestRun * steepest > SUM_DRIFT_BUDGET;
    return lanes;
}

/// The sum of the lanes, pairwise (the padding lane adds an exact zero).
template <int Lanes>
double laneSum(const double* u) {
    if constexpr (Lanes == 1) {
        return u[0];
    } else {
        return laneSum<Lanes / 2>(u) + laneSum<Lanes - Lanes / 2>(u + Lanes / 2);
    }
}

/// The recursion over the cells of one n, k ascending: `count` cells of
/// positives k[i] and ln C(n, k) logCoefficient[i]. At each cell it calls
/// sink.cell(i, k, u, sum, offset) (ln P(k | n) = offset + ln(sum)); before
/// each restart sink.restart(); at a cell the model makes impossible
/// sink.impossible(i, k), which says whether to go on.
template <int Lanes, class Sink>
void recurseCells(const double* positivesOf, const double* logCoefficientOf, long count, double n,
                  const RecursionLanes<Lanes>& lanes, Sink& sink) {
    alignas(64) double u[Lanes];
    for (int l = 0; l < Lanes; ++l) {
        u[l] = 0;
    }
    double base = 0;  // largest - ln C(n, r) of the last restart r
    double previous = 0;
    int run = lanes.longestRun + 1;  // the first cell restarts
    for (long i = 0; i < count; ++i) {
        const double k = positivesOf[i];
        const double logCoefficient = logCoefficientOf[i];
        const int steps = static_cast<int>(k - previous);
        double sum = 0;
        bool restart = (steps > GAP_STEPS) | (run + steps > lanes.longestRun) |
                       (lanes.certainClass & (k == n));
        if (!restart) {
            for (int l = 0; l < Lanes; ++l) {
                u[l] = u[l] * lanes.ratio[l];
            }
            for (int s = 1; s < steps; ++s) {  // over k without cases
                for (int l = 0; l < Lanes; ++l) {
                    u[l] = u[l] * lanes.ratio[l];
                }
            }
            run += steps;
            sum = laneSum<Lanes>(u);
            restart = lanes.guardSum && !(sum >= SUM_FLOOR && sum <= SUM_CEILING);
        }
        double offset = base + logCoefficient;
        if (restart) {
            sink.restart();
            // The terms in log space, as cellLogs takes them.
            alignas(64) double term[Lanes];
            double largest = LN_ZERO;
            for (int l = 0; l < Lanes; ++l) {
                term[l] = lanes.logPrevalence[l] + logCoefficient + k * lanes.logProbability[l] +
                          (n - k) * lanes.logComplement[l];
                largest = term[l] > largest ? term[l] : largest;
            }
            if (!(largest > LN_ZERO_BELOW)) {
                if (!sink.impossible(i, k)) {
                    return;
                }
                previous = k;
                run = lanes.longestRun + 1;  // the next cell restarts
                continue;
            }
            for (int l = 0; l < Lanes; ++l) {
                u[l] = l < lanes.classes ? expOrZero(term[l] - largest) : 0.0;
            }
            sum = laneSum<Lanes>(u);
            base = largest - logCoefficient;
            run = 0;
            offset = largest;
        }
        previous = k;
        sink.cell(i, k, u, sum, offset);
    }
}

/// ln P(k | n) = offset + ln(sum) of a batch of cells, taken together, away
/// from the steps, which keeps the lanes in registers across the calls of
/// the log; each with its weight (the cases), in the order given.
struct LogBatch {
    static constexpr int SIZE = 16;
    double offset[SIZE];
    double sum[SIZE];
    double weight[SIZE];
    int pending = 0;
    double total = 0;  ///< sum of weight x ln P over the cells taken

    void add(double w, double s, double o) {
        offset[pending] = o;
        sum[pending] = s;
        weight[pending] = w;
        if (++pending == SIZE) {
            take();
        }
    }
    void take() {
        for (int b = 0; b < pending; ++b) {
            total += weight[b] * (offset[b] + std::log(sum[b]));
        }
        pending = 0;
    }
};

/// The pass's sink: every cell's cases spread over the classes by its
/// posteriors, and the log likelihood; with WeightsToo false only the log
/// likelihood, the same way.
template <int Lanes, bool WeightsToo>
struct PassSink {
    alignas(64) double share[Lanes] = {};
    alignas(64) double positives[Lanes] = {};
    LogBatch logs;
    const double* cases;
    bool impossibleCell = false;
    double impossiblePositives = 0;

    void restart() {}
    bool impossible(long, double k) {
        impossibleCell = true;
        impossiblePositives = k;
        return false;
    }
    void cell(long i, double k, const double* u, double sum, double offset) {
        const double c = cases[i];
        logs.add(c, sum, offset);
        if constexpr (WeightsToo) {
            const double scale = c / sum;
            for (int l = 0; l < Lanes; ++l) {
                const double weight = u[l] * scale;
                share[l] += weight;
                positives[l] += weight * k;
            }
        }
    }
};

/// The sums of one group's cells. Each group is summed on its own and then
/// added, which keeps the rounding of the sums over many cells small.
template <int Lanes, bool WeightsToo>
CellSums groupSums(const TrialsTable& table, const TrialsGroup& group,
                   const RecursionLanes<Lanes>& lanes) {
    CellSums sums;
    const std::size_t first = static_cast<std::size_t>(group.firstCell);
    PassSink<Lanes, WeightsToo> sink;
    sink.cases = table.cases.data() + first;
    recurseCells(table.positives.data() + first, table.logCoefficient.data() + first,
                 group.cellCount, group.trials, lanes, sink);
    if (sink.impossibleCell) {
        sums.impossible = true;
        sums.impossibleTrials = group.trials;
        sums.impossiblePositives = static_cast<int>(sink.impossiblePositives);
        return sums;
    }
    sink.logs.take();
    sums.logLikelihood = sink.logs.total;
    const double n = group.trials;
    for (int j = 1; j <= lanes.classes; ++j) {
        sums.share[j] = sink.share[j - 1];
        sums.positives[j] = sink.positives[j - 1];
        sums.trials[j] = sink.share[j - 1] * n;
    }
    return sums;
}

/// The sums of every group, or of the groups up to the first impossible cell.
template <int Lanes, bool WeightsToo>
CellSums tableSumsIn(const TrialsTable& table, const ClassLogs& logs, const Estimates& estimates) {
    const RecursionLanes<Lanes> lanes = recursionLanesOf<Lanes>(logs, estimates);
    CellSums total;
    for (const TrialsGroup& group : table.groups) {
        const CellSums sums = groupSums<Lanes, WeightsToo>(table, group, lanes);
        if (sums.impossible) {
            return sums;
        }
        for (int j = 1; j <= logs.classes; ++j) {
            total.share[j] += sums.share[j];
            total.positives[j] += sums.positives[j];
            total.trials[j] += sums.trials[j];
        }
        total.logLikelihood += sums.logLikelihood;
    }
    return total;
}

/// The sums in the fewest lanes that hold the classes: an even number,
/// whole vector registers of two doubles.
template <bool WeightsToo>
CellSums tableSums(const TrialsTable& table, int classes, const Estimates& estimates) {
    const ClassLogs logs = classLogsOf(classes, estimates);
    switch ((classes + 1) / 2) {
        case 0:
        case 1:
            return tableSumsIn<2, WeightsToo>(table, logs, estimates);
        case 2:
            return tableSumsIn<4, WeightsToo>(table, logs, estimates);
        case 3:
            return tableSumsIn<6, WeightsToo>(table, logs, estimates);
        case 4:
            return tableSumsIn<8, WeightsToo>(table, logs, estimates);
        default:
            return tableSumsIn<10, WeightsToo>(table, logs, estimates);
    }
}
static_assert(MAX_CLASSES <= 10, "every class needs a lane");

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
    const CellSums sums = tableSums<true>(table, c, estimates);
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
        const double trials = sums.trials[j];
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
    const CellSums sums = tableSums<false>(table, classes, estimates);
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

/// What the recursion gives of every cell it visits: u of the classes (cell
/// x C + (j - 1)), their sum, and the offset of ln P(k | n) = offset +
/// ln(sum); an impossible cell keeps a sum of 0.
struct RecordSink {
    int classes = 0;
    double* share = nullptr;  ///< cell x C + (j - 1), or none
    double* sum = nullptr;
    double* offset = nullptr;
    bool stopAtImpossible = false;
    long impossibleCell = -1;
    double impossiblePositives = 0;

    void restart() {}
    bool impossible(long i, double k) {
        if (impossibleCell < 0) {
            impossibleCell = i;
            impossiblePositives = k;
        }
        return !stopAtImpossible;
    }
    void cell(long i, double, const double* u, double s, double o) {
        sum[i] = s;
        offset[i] = o;
        if (share != nullptr) {
            for (int j = 0; j < classes; ++j) {
                share[i * classes + j] = u[j];
            }
        }
    }
};

/// The recursion over `count` cells of one n in the fewest lanes that hold
/// the classes.
void recordCells(const double* positives, const double* logCoefficient, long count, double n,
                 const ClassLogs& logs, const Estimates& estimates, RecordSink& sink) {
    switch ((logs.classes + 1) / 2) {
        case 0:
        case 1:
            recurseCells(positives, logCoefficient, count, n, recursionLanesOf<2>(logs, estimates),
                         sink);
            return;
        case 2:
            recurseCells(positives, logCoefficient, count, n, recursionLanesOf<4>(logs, estimates),
                         sink);
            return;
        case 3:
            recurseCells(positives, logCoefficient, count, n, recursionLanesOf<6>(logs, estimates),
                         sink);
            return;
        case 4:
            recurseCells(positives, logCoefficient, count, n, recursionLanesOf<8>(logs, estimates),
                         sink);
            return;
        default:
            recurseCells(positives, logCoefficient, count, n, recursionLanesOf<10>(logs, estimates),
                         sink);
            return;
    }
}

/// Every cell k = 0..n of every group by the recursion: calls
/// visit(group, shares, sums, offsets) per group, the arrays of its n + 1
/// cells (shares: none unless withShares), a sum of 0 where impossible.
template <class Visit>
void forEveryGridGroup(const TrialsTable& table, int classes, const Estimates& estimates,
                       bool withShares, Visit visit) {
    const ClassLogs logs = classLogsOf(classes, estimates);
    std::vector<double> positives;
    std::vector<double> share;
    std::vector<double> sum;
    std::vector<double> offset;
    for (const TrialsGroup& group : table.groups) {
        const std::size_t cells = static_cast<std::size_t>(group.trials) + 1;
        const std::vector<double> row = logBinomialRow(group.trials);
        positives.resize(cells);
        for (std::size_t k = 0; k < cells; ++k) {
            positives[k] = static_cast<double>(k);
        }
        sum.assign(cells, 0.0);
        offset.assign(cells, 0.0);
        share.assign(withShares ? cells * static_cast<std::size_t>(classes) : 0, 0.0);
        RecordSink sink;
        sink.classes = classes;
        sink.share = withShares ? share.data() : nullptr;
        sink.sum = sum.data();
        sink.offset = offset.data();
        recordCells(positives.data(), row.data(), static_cast<long>(cells), group.trials, logs,
                    estimates, sink);
        visit(group, share, sum, offset);
    }
}

}  // namespace

std::vector<double> cellLogProbabilities(const TrialsTable& table, int classes,
                                         const Estimates& estimates) {
    std::vector<double> logProbability(static_cast<std::size_t>(table.gridSize),
                                       -std::numeric_limits<double>::infinity());
    forEveryGridGroup(
        table, classes, estimates, false,
        [&](const TrialsGroup& group, const std::vector<double>&, const std::vector<double>& sum,
            const std::vector<double>& offset) {
            for (std::size_t k = 0; k < sum.size(); ++k) {
                if (sum[k] > 0) {
                    logProbability[static_cast<std::size_t>(group.firstGridCell) + k] =
                        offset[k] + std::log(sum[k]);
                }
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
            cell = group.cases * expOrZero(cell);
        }
    }
    return expected;
}

CellPosteriors cellPosteriors(const TrialsTable& table, int classes, const Estimates& estimates) {
    CellPosteriors posteriors;
    posteriors.classes = classes;
    posteriors.probability.assign(static_cast<std::size_t>(table.gridSize * classes), 0.0);
    forEveryGridGroup(table, classes, estimates, true,
                      [&](const TrialsGroup& group, const std::vector<double>& share,
                          const std::vector<double>& sum, const std::vector<double>&) {
                          // Bayes: u_j / sum u. A cell the model makes impossible has no
                          // posterior; its row stays 0 (FIDELITY 26).
                          const std::size_t c = static_cast<std::size_t>(classes);
                          double* row = posteriors.probability.data() +
                                        static_cast<std::size_t>(group.firstGridCell) * c;
                          for (std::size_t k = 0; k < sum.size(); ++k) {
                              if (sum[k] > 0) {
                                  for (std::size_t j = 0; j < c; ++j) {
                                      row[k * c + j] = share[k * c + j] / sum[k];
                                  }
                              }
                          }
                      });
    return posteriors;
}

Outcome<GroupShares> groupShares(const TrialsTable& table, const TrialsGroup& group,
                                 const ClassLogs& logs, const Estimates& estimates) {
    Outcome<GroupShares> outcome;
    GroupShares& g = outcome.value;
    const std::size_t cells = static_cast<std::size_t>(group.cellCount);
    g.share.assign(cells * static_cast<std::size_t>(logs.classes), 0.0);
    g.sum.assign(cells, 0.0);
    g.logProbability.assign(cells, 0.0);
    RecordSink sink;
    sink.classes = logs.classes;
    sink.share = g.share.data();
    sink.sum = g.sum.data();
    sink.offset = g.logProbability.data();
    sink.stopAtImpossible = true;
    const std::size_t first = static_cast<std::size_t>(group.firstCell);
    recordCells(table.positives.data() + first, table.logCoefficient.data() + first,
                group.cellCount, group.trials, logs, estimates, sink);
    if (sink.impossibleCell >= 0) {
        outcome.failure = Failure{FailureKind::IMPOSSIBLE_SCORE, FailureStep::NONE,
                                  static_cast<int>(sink.impossiblePositives), "",
                                  static_cast<double>(group.trials)};
        return outcome;
    }
    // ln P as the pass takes it, to the same bits.
    for (std::size_t i = 0; i < cells; ++i) {
        g.logProbability[i] = g.logProbability[i] + std::log(g.sum[i]);
    }
    return outcome;
}

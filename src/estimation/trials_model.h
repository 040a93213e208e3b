#pragma once

// The model of cases with their own numbers of trials: a case observed on n
// trials with k of them positive has the probability
//   P(k | n) = sum over the classes j of pi_j C(n, k) p_j^k (1 - p_j)^(n-k),
// and the data are the cells (n, k) with their cases. One number of trials
// for every case is the score table's model; here n runs up to the
// thousands, where p^k (1 - p)^(n-k) and C(n, k) leave the range of a double
// long before their product does. So every term is taken as its logarithm,
//   ln pi_j + ln C(n, k) + k ln p_j + (n - k) ln(1 - p_j),
// and a cell's probability as the log-sum-exp of its classes' terms: the
// largest term taken out, the others as exp(term - largest), which lie in
// 0..1 and cannot overflow, and whose sum lies in 1..C.
//
// The EM map works on the cells grouped by n: the E-step gives each cell's
// posterior class probabilities, and the M-step pools the positives over
// the trials, p_j = sum w_ij k_i / sum w_ij n_i (w_ij the cases of cell i
// times their posterior share in class j), and pi_j = sum_i w_ij / M.
// Within one n the pass steps each class's term from k to the next k by
// its factor p / (1 - p) (the factor of C(n, k) is common to the classes
// and cancels in the posteriors), taking the logarithms only where a step
// cannot go: at the first cell, across a gap in k, after a run of steps,
// and where the terms leave the range of a double (trials_model.cpp). Its
// log likelihood is the one every other figure of a fit takes
// (trialsLogLikelihood), to the bit.

#include <cmath>
#include <optional>
#include <vector>

#include "estimation/case_cells.h"
#include "estimation/model_values.h"

/// ln 0 as the terms take it: a finite stand-in, so that a power 0 of a
/// probability 0 (0^0 = 1) gives 0 x LN_ZERO = 0 where 0 x -infinity would
/// give a NaN. Sums of a few thousand million such terms stay finite.
inline constexpr double LN_ZERO = -1e280;

/// A term below this holds a factor LN_ZERO: its probability is 0. Every
/// real term lies far above it (ln of the least double is -745).
inline constexpr double LN_ZERO_BELOW = LN_ZERO / 2;

/// Below this exp rounds to 0: ln of half the least double is -745.13.
inline constexpr double EXP_ROUNDS_TO_ZERO_BELOW = -746;

/// exp(x), and below EXP_ROUNDS_TO_ZERO_BELOW the 0 it rounds to, without
/// the library's slow path for a result that underflows (the tails of a
/// class far from a cell reach it in every pass).
inline double expOrZero(double x) {
    return x < EXP_ROUNDS_TO_ZERO_BELOW ? 0.0 : std::exp(x);
}

/// The cells of one number of trials n in a trials table.
struct TrialsGroup {
    int trials = 0;          ///< n
    double cases = 0;        ///< M_n, the cases with n trials (above 0)
    long firstCell = 0;      ///< its first cell in the table's cell arrays
    long cellCount = 0;      ///< its cells with cases, by positives
    long firstGridCell = 0;  ///< where its cells k = 0..n begin in the grid (cellGrid)
};

/// The one table every analysis takes (analysis/, modelDerivatives,
/// standardErrors): cells of cases prepared once for every fit of them, the
/// cells with cases by n and then k, in three arrays of one entry per cell,
/// and each n's group. Cells of one (n, k) given more than once add up;
/// cells without cases are left out (they add nothing to any sum of the
/// fit; the statistics count every k of an n that has cases: cellGrid).
/// A table may carry the score table of the same cases (`scores`); every
/// analysis of it then takes the score table's arithmetic (the fast pass,
/// the interactive loop and its figures) in place of the cells' model.
struct TrialsTable {
    std::vector<TrialsGroup> groups;     ///< every n with cases, ascending
    std::vector<double> positives;       ///< k of each cell
    std::vector<double> cases;           ///< the cases of each cell
    std::vector<double> logCoefficient;  ///< ln C(n, k) of each cell
    double totalCases = 0;               ///< M, all cases
    double totalTrials = 0;              ///< sum of cases x n: the trials observed
    double totalPositives = 0;           ///< sum of cases x k: the positive ones
    int largestTrials = 0;               ///< N, the largest n with cases; 0 for none
    long gridSize = 0;                   ///< sum over the groups of n + 1
    /// The table of scores 0..N of the same cases, which the analysis fits
    /// in place of the cells (analysisTableOf, trialsTableOfScores); none:
    /// the cells' model. With one, totalCases is its M, to the bit.
    std::optional<ScoreTable> scores;
};

/// The table of `cells` for the cells' model, whatever their numbers of
/// trials: no score table. Fails (INVALID_CELL, where = the cell's position
/// from 1) at a cell with trials below 1, positives outside 0..trials, or
/// cases negative or not a finite number; the value then holds nothing.
/// A table without cases has no groups.
Outcome<TrialsTable> trialsTableOf(const std::vector<CasesCell>& cells);

/// The table of scores 0..N of cells whose cases (those of cells with
/// cases) all have one number of trials N of MIN_TRIALS..MAX_TRIALS; none
/// for any other cells.
std::optional<ScoreTable> scoreTableOfCells(const std::vector<CasesCell>& cells);

/// The table an analysis of `cells` takes, where the score table's fast
/// pass is chosen: trialsTableOf, carrying scoreTableOfCells when there is
/// one, so that cells of one n of 3..12 get the score table's figures (the
/// interactive program's, to the bit) and any others the cells' model.
/// Fails as trialsTableOf.
Outcome<TrialsTable> analysisTableOf(const std::vector<CasesCell>& cells);

/// The table of a score table of any N: its cells (N, k) with their counts,
/// carrying the score table itself, so that every analysis of it takes the
/// score table's arithmetic.
TrialsTable trialsTableOfScores(const ScoreTable& table);

/// ln C(n, k) for k = 0..n, by C(n, k + 1) = C(n, k) (n - k) / (k + 1)
/// with the running coefficient scaled by powers of 2 to stay a double for
/// any n: exact while the products stay below 2^53 (n up to some 55), within
/// about k units in the last place beyond, and mirrored, so that ln C(n, k)
/// = ln C(n, n - k) exactly. For n up to 12 these are the logarithms of the
/// score table's exact coefficients.
std::vector<double> logBinomialRow(int trials);

/// The logarithms of a model's parameters, as every cell's terms take them:
/// ln 0 is LN_ZERO.
struct ClassLogs {
    int classes = 0;                              ///< C
    double logPrevalence[MAX_CLASSES + 1] = {};   ///< ln pi_j
    double logProbability[MAX_CLASSES + 1] = {};  ///< ln p_j
    double logComplement[MAX_CLASSES + 1] = {};   ///< ln(1 - p_j)
};

/// The logarithms of classes 1..classes of `estimates`.
ClassLogs classLogsOf(int classes, const Estimates& estimates);

/// One cell under a model.
struct CellLogs {
    double term[MAX_CLASSES + 1] = {};  ///< ln of class j's pi_j C(n,k) p_j^k (1-p_j)^(n-k)
    double largest = 0;                 ///< the largest term
    bool possible = false;              ///< some class gives the cell a probability above 0
};

/// The terms of the cell of `positives` out of `trials` (n - k = `negatives`)
/// whose ln C(n, k) is `logCoefficient`. The largest term below LN_ZERO_BELOW
/// makes the cell impossible.
inline CellLogs cellLogs(const ClassLogs& logs, double logCoefficient, double positives,
                         double negatives) {
    CellLogs cell;
    cell.largest = LN_ZERO;
    for (int j = 1; j <= logs.classes; ++j) {
        const double term = logs.logPrevalence[j] + logCoefficient +
                            positives * logs.logProbability[j] + negatives * logs.logComplement[j];
        cell.term[j] = term;
        cell.largest = term > cell.largest ? term : cell.largest;
    }
    cell.possible = cell.largest > LN_ZERO_BELOW;
    return cell;
}

/// exp(term - largest) of every class into `share` (entries 1..classes),
/// and their sum, which lies in 1..C for a possible cell: the posterior of
/// class j is share[j] / sum, and ln P(k | n) = largest + ln(sum) (the
/// log-sum-exp of the terms).
inline double sumOfShares(const CellLogs& cell, int classes, double* share) {
    double sum = 0;
    for (int j = 1; j <= classes; ++j) {
        share[j] = std::exp(cell.term[j] - cell.largest);
        sum += share[j];
    }
    return sum;
}

/// The result of one pass.
struct TrialsPass {
    Estimates next;            ///< the EM map of the estimates given (fixed values laid)
    double logLikelihood = 0;  ///< sum of cases x ln P(k | n) of the estimates given
};

/// One EM pass from `estimates` in one sweep over the cells: the E-step of
/// every cell, the pooled M-step, and the fixed values of the design laid
/// over the result as the score table's pass lays them (layFixedValues:
/// the free prevalences share what the fixed ones leave). A class that
/// receives no weight keeps its probability. Fails at a cell with cases
/// that the estimates make impossible (IMPOSSIBLE_SCORE, step WEIGHTING,
/// where = its positives, value = its trials); the value then holds the
/// estimates given.
Outcome<TrialsPass> trialsEmPass(const TrialsTable& table, const ClassDesign& design,
                                 const Estimates& estimates);

/// The log likelihood sum of cases x ln P(k | n) of the estimates; fails as
/// trialsEmPass does (step NONE).
Outcome<double> trialsLogLikelihood(const TrialsTable& table, int classes,
                                    const Estimates& estimates);

/// Every (n, k), k = 0..n, of every n the table has cases with, by n and
/// then k, with the cases observed there (0 where none): the grid over
/// which the fit statistics and the classification run. Entry
/// group.firstGridCell + k is the cell (n, k) of a group.
std::vector<CasesCell> cellGrid(const TrialsTable& table);

/// The position of (n, k) in the grid; -1 when the table has no cases with
/// n trials or k is outside 0..n.
long gridPosition(const TrialsTable& table, int trials, int positives);

/// ln P(k | n) of every cell of the grid, in grid order; -infinity for a
/// cell the model makes impossible.
std::vector<double> cellLogProbabilities(const TrialsTable& table, int classes,
                                         const Estimates& estimates);

/// The expected cases of every cell of the grid, M_n P(k | n), in grid order.
std::vector<double> expectedCellCases(const TrialsTable& table, int classes,
                                      const Estimates& estimates);

/// P(class j | n, k) for every cell of the grid, in grid order.
struct CellPosteriors {
    int classes = 0;  ///< C
    /// Row-major: entry cell x C + (j - 1) is class j of the cell; the row
    /// of a cell the model makes impossible is 0 throughout.
    std::vector<double> probability;
    /// P(class j | the cell at grid position `cell`).
    double of(long cell, int j) const {
        return probability[static_cast<std::size_t>(cell * classes + j - 1)];
    }
};

/// The posterior class probabilities of every cell of the grid.
CellPosteriors cellPosteriors(const TrialsTable& table, int classes, const Estimates& estimates);

/// The cells with cases of one group as the pass's E-step takes them.
struct GroupShares {
    /// Entry cell x C + (j - 1): class j's share u_j of the cell (its term
    /// over a factor common to the classes): P(class j | cell) = u_j / sum.
    std::vector<double> share;
    std::vector<double> sum;             ///< sum over the classes of u_j, in 2^-500..2^500
    std::vector<double> logProbability;  ///< ln P(k | n), as the pass sums it
};

/// The shares of every cell with cases of `group` (cells counted from its
/// first). Fails as trialsLogLikelihood does (IMPOSSIBLE_SCORE, step NONE,
/// where = the cell's positives, value = its trials).
Outcome<GroupShares> groupShares(const TrialsTable& table, const TrialsGroup& group,
                                 const ClassLogs& logs, const Estimates& estimates);

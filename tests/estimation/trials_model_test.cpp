// The model of cases with their own numbers of trials: its table of cells,
// its EM map against the score table's where every case has the same n,
// against a direct computation in long double where n reaches 1000, and
// what it says of every cell.

#include "estimation/trials_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "estimation/em_pass.h"
#include "estimation/model_fixture.h"
#include "statistics/class_membership.h"
#include "statistics/goodness_of_fit.h"
#include "support/design_table.h"
#include "support/trials_cells.h"

namespace {

/// Relative agreement of two figures; zeros must agree exactly.
::testing::AssertionResult closeRelative(double value, double reference, double tolerance) {
    const double scale = std::max(std::fabs(value), std::fabs(reference));
    if (value == reference || std::fabs(value - reference) <= tolerance * scale) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << value << " against " << reference << " (relative "
                                         << std::fabs(value - reference) / scale << ")";
}

// Cells of one (n, k) add up, cells without cases are left out, and the
// groups hold each n's cells in order of k with their cases; the totals
// count cases, trials and positives.
TEST(TrialsTable, GroupsTheCellsByTrialsAndAddsUpRepeatedPairs) {
    const Outcome<TrialsTable> made =
        trialsTableOf({{5, 2, 3}, {2, 1, 1.5}, {5, 2, 1}, {5, 0, 0}, {2, 0, 2}, {7, 7, 0}});
    ASSERT_TRUE(made.ok());
    const TrialsTable& t = made.value;
    ASSERT_EQ(t.groups.size(), 2u);
    EXPECT_EQ(t.groups[0].trials, 2);
    EXPECT_EQ(t.groups[0].cases, 3.5);
    EXPECT_EQ(t.groups[0].firstCell, 0);
    EXPECT_EQ(t.groups[0].cellCount, 2);
    EXPECT_EQ(t.groups[1].trials, 5);
    EXPECT_EQ(t.groups[1].cases, 4);
    EXPECT_EQ(t.groups[1].cellCount, 1);
    EXPECT_EQ(t.groups[1].firstGridCell, 3);
    EXPECT_EQ(t.positives, (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(t.cases, (std::vector<double>{2, 1.5, 4}));
    EXPECT_EQ(t.logCoefficient[1], std::log(2.0));
    EXPECT_EQ(t.logCoefficient[2], std::log(10.0));
    EXPECT_EQ(t.totalCases, 7.5);
    EXPECT_EQ(t.totalTrials, 2 * 3.5 + 5 * 4);
    EXPECT_EQ(t.totalPositives, 1.5 + 2 * 4);
    EXPECT_EQ(t.largestTrials, 5);
    EXPECT_EQ(t.gridSize, 3 + 6);
    const std::vector<CasesCell> grid = cellGrid(t);
    ASSERT_EQ(grid.size(), 9u);
    EXPECT_EQ(grid[5].trials, 5);
    EXPECT_EQ(grid[5].positives, 2);
    EXPECT_EQ(grid[5].cases, 4);
    EXPECT_EQ(grid[4].cases, 0);
    EXPECT_EQ(gridPosition(t, 5, 2), 5);
    EXPECT_EQ(gridPosition(t, 2, 0), 0);
    EXPECT_EQ(gridPosition(t, 7, 7), -1);  // no cases with seven trials
    EXPECT_EQ(gridPosition(t, 2, 3), -1);
    EXPECT_TRUE(trialsTableOf({}).value.groups.empty());
}

// A cell that breaks the rules of a cell is refused by its position.
TEST(TrialsTable, RefusesACellOutsideTheRulesByItsPosition) {
    const double infinity = std::numeric_limits<double>::infinity();
    const CasesCell bad[] = {{0, 0, 1},  {3, -1, 1},       {3, 4, 1},
                             {3, 1, -1}, {3, 1, infinity}, {3, 1, std::nan("")}};
    for (const CasesCell& cell : bad) {
        SCOPED_TRACE(testing::Message()
                     << cell.trials << " " << cell.positives << " " << cell.cases);
        const Outcome<TrialsTable> made = trialsTableOf({{3, 1, 2}, {4, 0, 1}, cell});
        EXPECT_EQ(made.failure.kind, FailureKind::INVALID_CELL);
        EXPECT_EQ(made.failure.where, 3);
    }
}

// The coefficients are exact where they fit in a double's significand (the
// score table's rows by Pascal's rule), symmetric, and ln C(n, k) summed
// over k is n ln 2; beyond the range of a double they go on by the scaled
// recurrence, and agree with the log-gamma function.
TEST(TrialsTable, LogBinomialRowsAreExactSmallAndAccurateLarge) {
    for (int n = 0; n <= MAX_TRIALS; ++n) {
        const std::vector<double> row = logBinomialRow(n);
        const BinomialRow exact = binomialCoefficients(n);
        for (int k = 0; k <= n; ++k) {
            EXPECT_EQ(row[static_cast<std::size_t>(k)], std::log(exact.coefficient[k]))
                << n << ", " << k;
        }
    }
    for (const int n : {55, 1000, 1500, 5000}) {
        SCOPED_TRACE(n);
        const std::vector<double> row = logBinomialRow(n);
        long double sum = 0;
        for (int k = 0; k <= n; ++k) {
            const double reference = static_cast<double>(
                std::lgamma(n + 1.0L) - std::lgamma(k + 1.0L) - std::lgamma(n - k + 1.0L));
            // A few units in the last place of each of the n/2 steps.
            EXPECT_NEAR(row[static_cast<std::size_t>(k)], reference, 1e-15 * n) << k;
            EXPECT_EQ(row[static_cast<std::size_t>(k)], row[static_cast<std::size_t>(n - k)]);
            sum += std::exp(static_cast<long double>(row[static_cast<std::size_t>(k)]) -
                            n * std::log(2.0L));
        }
        EXPECT_NEAR(static_cast<double>(sum), 1.0, 1e-12 * n);
    }
}

constexpr double PER_PASS = 1e-12;

/// The pass of the cells of a score table against emPass and the fit
/// statistics from the same estimates, along the interactive loop's path.
void expectTheScoreTablesPassAlongItsPath(const DesignCase& c) {
    SCOPED_TRACE(c.name);
    const int classes = classCount(c.design);
    const TrialsTable cells = trialsTable(cellsOfTable(c.table));
    Estimates estimates = startValues(c.design);
    ModelProbabilities probabilities = modelProbabilities(c.table, classes, estimates);
    for (int pass = 1; pass <= 200; ++pass) {
        const Outcome<FitStatistics> statistics = fitStatistics(c.table, c.design, probabilities);
        const Outcome<TrialsPass> general = trialsEmPass(cells, c.design, estimates);
        const Outcome<EmPassResult> fixed = emPass(c.table, c.design, estimates, probabilities);
        ASSERT_TRUE(statistics.ok() && general.ok() && fixed.ok()) << "pass " << pass;
        // A log likelihood of 0 (every case on one score, the probability
        // of the score 1) is a sum of roundings of ln 1.
        ASSERT_TRUE(
            closeRelative(general.value.logLikelihood, statistics.value.logLikelihood, PER_PASS) ||
            std::fabs(general.value.logLikelihood) < 1e-12)
            << "pass " << pass;
        for (int j = 1; j <= classes; ++j) {
            ASSERT_TRUE(closeRelative(general.value.next.prevalence[j],
                                      fixed.value.estimates.prevalence[j], PER_PASS))
                << "pass " << pass << ", class " << j;
            ASSERT_TRUE(closeRelative(general.value.next.positiveProbability[j],
                                      fixed.value.estimates.positiveProbability[j], PER_PASS))
                << "pass " << pass << ", class " << j;
        }
        estimates = fixed.value.estimates;
        probabilities = fixed.value.probabilities;
    }
}

// Every case with the same n: the map is the score table's map, to the
// rounding of the logarithms (a few units in the last place), on every
// design of the tables: fixed values laid and shared as the score table's
// pass lays them, probabilities on their bounds, unobserved scores, up to
// ten classes.
TEST(TrialsEmPass, EqualsTheScoreTablesPassForOneNumberOfTrials) {
    for (const DesignCase& c : designTable()) {
        expectTheScoreTablesPassAlongItsPath(c);
    }
    for (const DesignCase& c : manyClassDesigns()) {
        expectTheScoreTablesPassAlongItsPath(c);
    }
}

// EM never lowers the log likelihood (beyond its rounding), the
// prevalences sum to 1 and every estimate stays in 0..1, and the log
// likelihood a pass gives is that of a direct computation.
TEST(TrialsEmPass, NeverLowersTheLogLikelihoodOverSeveralNumbersOfTrials) {
    for (const CellsCase& c : varyingTrialsCases()) {
        SCOPED_TRACE(c.name);
        const int classes = classCount(c.design);
        const TrialsTable table = trialsTable(c.cells);
        Estimates x = startValues(c.design);
        double previous = -std::numeric_limits<double>::infinity();
        for (int pass = 1; pass <= 500; ++pass) {
            const Outcome<TrialsPass> p = trialsEmPass(table, c.design, x);
            ASSERT_TRUE(p.ok());
            ASSERT_GE(p.value.logLikelihood, previous - 1e-12 * std::fabs(previous))
                << "pass " << pass;
            if (pass % 100 == 1) {
                EXPECT_TRUE(closeRelative(p.value.logLikelihood,
                                          directLogLikelihood(c.cells, classes, x), 1e-13))
                    << "pass " << pass;
                const Outcome<double> alone = trialsLogLikelihood(table, classes, x);
                ASSERT_TRUE(alone.ok());
                EXPECT_EQ(alone.value, p.value.logLikelihood);
            }
            previous = p.value.logLikelihood;
            x = p.value.next;
            double sum = 0;
            for (int j = 1; j <= classes; ++j) {
                sum += x.prevalence[j];
                ASSERT_TRUE(x.positiveProbability[j] >= 0 && x.positiveProbability[j] <= 1);
                ASSERT_TRUE(x.prevalence[j] >= 0 && x.prevalence[j] <= 1 + 1e-15);
            }
            ASSERT_NEAR(sum, 1.0, 1e-14);
        }
    }
}

// At a thousand trials the terms are far outside the range of a double
// (0.3^600 0.7^400 is 10^-376; C(1000, 500) is 10^299), and a class of
// prevalence 0, a probability of 0 or 1 at an n of a thousand, and a
// probability 1e-300 leave every figure finite and equal to the direct
// sum in long double.
TEST(TrialsEmPass, StaysFiniteAndExactAtAThousandTrials) {
    const std::vector<CasesCell> cells = mixtureCells({1000, 700, 10}, 500, 0);
    const TrialsTable table = trialsTable(cells);
    struct Case {
        const char* name;
        Estimates estimates;
        int classes;
    };
    const Case cases[] = {
        {"two classes", estimatesOf({0.5, 0.5}, {0.2, 0.8}), 2},
        {"near the mixture", estimatesOf({0.6, 0.4}, {0.25, 0.7}), 2},
        {"a class of prevalence 0", estimatesOf({0.6, 0.0, 0.4}, {0.25, 0.5, 0.7}), 3},
        {"probabilities near 0 and 1", estimatesOf({0.3, 0.3, 0.4}, {1e-300, 0.5, 1 - 1e-15}), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome<TrialsPass> p =
            trialsEmPass(table, unconstrainedDesign(c.classes), c.estimates);
        ASSERT_TRUE(p.ok());
        EXPECT_TRUE(std::isfinite(p.value.logLikelihood));
        EXPECT_TRUE(closeRelative(p.value.logLikelihood,
                                  directLogLikelihood(cells, c.classes, c.estimates), 1e-13));
        for (int j = 1; j <= c.classes; ++j) {
            EXPECT_TRUE(std::isfinite(p.value.next.prevalence[j])) << j;
            EXPECT_TRUE(std::isfinite(p.value.next.positiveProbability[j])) << j;
        }
        // A class of prevalence 0 receives nothing and keeps its probability.
        if (c.estimates.prevalence[2] == 0) {
            EXPECT_EQ(p.value.next.prevalence[2], 0.0);
            EXPECT_EQ(p.value.next.positiveProbability[2], 0.5);
        }
    }
}

/// The EM map of the cells and their log likelihood in long double, each
/// term's logarithm by lgamma and k ln p + (n - k) ln(1 - p) and the
/// posteriors by the log-sum-exp (no term underflows, whatever n and p): the
/// pooled M-step, a class without weight keeping its probability.
struct DirectMap {
    Estimates next;
    double logLikelihood = 0;
};

DirectMap directEmMap(const std::vector<CasesCell>& cells, int classes, const Estimates& e) {
    long double share[MAX_CLASSES + 1] = {};
    long double positives[MAX_CLASSES + 1] = {};
    long double trials[MAX_CLASSES + 1] = {};
    long double total = 0;
    long double logLikelihood = 0;
    for (const CasesCell& cell : cells) {
        const long double n = cell.trials;
        const long double k = cell.positives;
        const long double logC = std::lgamma(n + 1) - std::lgamma(k + 1) - std::lgamma(n - k + 1);
        long double term[MAX_CLASSES + 1];
        long double largest = -std::numeric_limits<long double>::infinity();
        for (int j = 1; j <= classes; ++j) {
            const long double p = e.positiveProbability[j];
            const long double powers =
                (k > 0 ? k * std::log(p) : 0) + (n - k > 0 ? (n - k) * std::log(1 - p) : 0);
            term[j] = std::log(static_cast<long double>(e.prevalence[j])) + logC + powers;
            largest = std::max(largest, term[j]);
        }
        long double sum = 0;
        for (int j = 1; j <= classes; ++j) {
            sum += std::exp(term[j] - largest);
        }
        total += cell.cases;
        logLikelihood += cell.cases * (largest + std::log(sum));
        for (int j = 1; j <= classes; ++j) {
            const long double w = cell.cases * std::exp(term[j] - largest) / sum;
            share[j] += w;
            positives[j] += w * k;
            trials[j] += w * n;
        }
    }
    DirectMap map{e, static_cast<double>(logLikelihood)};
    for (int j = 1; j <= classes; ++j) {
        map.next.prevalence[j] = static_cast<double>(share[j] / total);
        if (share[j] > 0) {
            map.next.positiveProbability[j] = static_cast<double>(positives[j] / trials[j]);
        }
    }
    return map;
}

// The recursion over k gives the direct map and log likelihood through
// every way it restarts: cells with gaps in k (steps over k without cases,
// and gaps beyond a few), long runs, classes whose ln(p / (1 - p)) spread
// so widely that runs shorten, terms falling together out of range (every
// p tiny), a class of p = 0 or 1 holding cases, a class of prevalence 0,
// ten classes.
TEST(TrialsEmPass, TheRecursionOverKIsTheDirectMapThroughEveryRestart) {
    std::vector<CasesCell> cells;
    for (const CasesCell& cell : mixtureCells({1000, 700, 40, 10, 1}, 500, 1)) {
        // n = 700 sparse: gaps of 1 to 9 in k (every k with k % 10 in 0, 1,
        // 3, 6); n = 1000 every k.
        const int r = cell.positives % 10;
        if (cell.trials != 700 || r == 0 || r == 1 || r == 3 || r == 6) {
            cells.push_back(cell);
        }
    }
    const TrialsTable table = trialsTable(cells);
    struct Case {
        const char* name;
        Estimates estimates;
        int classes;
    };
    Estimates ten;
    for (int j = 1; j <= 10; ++j) {
        ten.prevalence[j] = 0.1;
        ten.positiveProbability[j] = (j - 0.5) / 10;
    }
    const Case cases[] = {
        {"two classes", estimatesOf({0.5, 0.5}, {0.2, 0.8}), 2},
        {"five spread", estimatesOf({0.2, 0.2, 0.2, 0.2, 0.2}, {0.1, 0.3, 0.5, 0.7, 0.9}), 5},
        {"a wide spread of ratios", estimatesOf({0.3, 0.4, 0.3}, {1e-8, 0.5, 1 - 1e-8}), 3},
        {"every p tiny", estimatesOf({0.5, 0.5}, {1e-6, 1.5e-6}), 2},
        {"p of 0 and of 1 with cases", estimatesOf({0.2, 0.6, 0.2}, {0.0, 0.45, 1.0}), 3},
        {"a class of prevalence 0", estimatesOf({0.6, 0.0, 0.4}, {0.25, 0.5, 0.7}), 3},
        {"ten classes", ten, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome<TrialsPass> p =
            trialsEmPass(table, unconstrainedDesign(c.classes), c.estimates);
        ASSERT_TRUE(p.ok());
        const DirectMap map = directEmMap(cells, c.classes, c.estimates);
        EXPECT_TRUE(closeRelative(p.value.logLikelihood, map.logLikelihood, 1e-13))
            << p.value.logLikelihood << " against " << map.logLikelihood;
        const Estimates& direct = map.next;
        for (int j = 1; j <= c.classes; ++j) {
            EXPECT_NEAR(p.value.next.prevalence[j], direct.prevalence[j],
                        1e-12 * direct.prevalence[j] + 1e-300)
                << j;
            EXPECT_NEAR(p.value.next.positiveProbability[j], direct.positiveProbability[j],
                        1e-12 * direct.positiveProbability[j] + 1e-300)
                << j;
        }
    }
}

// A probability of 0 makes every cell with a positive impossible in its
// class; with every class so, an observed cell fails the pass by its
// positives and trials, and the value holds the estimates given. A cell
// without cases is no failure.
TEST(TrialsEmPass, AnObservedImpossibleCellFailsTheScoreTablesWay) {
    const ClassDesign design = fixedDesign({-1, -1}, {0.0, 1.0});
    const Estimates start = startValues(design);
    const TrialsTable table = trialsTable({{4, 0, 30}, {6, 6, 15}, {6, 2, 5}, {4, 2, 0}});
    const Outcome<TrialsPass> p = trialsEmPass(table, design, start);
    EXPECT_EQ(p.failure.kind, FailureKind::IMPOSSIBLE_SCORE);
    EXPECT_EQ(p.failure.step, FailureStep::WEIGHTING);
    EXPECT_EQ(p.failure.where, 2);
    EXPECT_EQ(p.failure.value, 6);
    EXPECT_EQ(p.value.next.prevalence[1], start.prevalence[1]);
    EXPECT_EQ(trialsLogLikelihood(table, 2, start).failure.kind, FailureKind::IMPOSSIBLE_SCORE);
    const Outcome<TrialsPass> possible =
        trialsEmPass(trialsTable({{4, 0, 30}, {6, 6, 15}, {4, 2, 0}}), design, start);
    ASSERT_TRUE(possible.ok());
    EXPECT_NEAR(possible.value.logLikelihood, 45 * std::log(0.5), 1e-12);
}

// The expected cases of every cell of the grid are the score table's M e_k
// for one n, and sum to each n's cases; the posteriors are the score
// table's classification, and a cell the model makes impossible has a row
// of zeros.
TEST(TrialsModel, ExpectedCasesAndPosteriorsOfEveryCell) {
    for (const DesignCase& c : designTable()) {
        SCOPED_TRACE(c.name);
        const int classes = classCount(c.design);
        const int n = trialCount(c.table);
        const TrialsTable table = trialsTable(cellsOfTable(c.table));
        const Estimates e = passFrom(c.table, c.design, startValues(c.design)).estimates;
        const ModelProbabilities model = modelProbabilities(c.table, classes, e);
        const std::vector<double> expected = expectedCellCases(table, classes, e);
        const CellPosteriors posteriors = cellPosteriors(table, classes, e);
        const Classification fixed = classify(n, classes, model);
        ASSERT_EQ(expected.size(), static_cast<std::size_t>(n + 1));
        for (int k = 0; k <= n; ++k) {
            const long at = gridPosition(table, n, k);
            EXPECT_TRUE(closeRelative(expected[static_cast<std::size_t>(at)],
                                      model.expectedProportion[k] * c.table.totalCases, 1e-12))
                << k;
            for (int j = 1; j <= classes; ++j) {
                EXPECT_TRUE(closeRelative(posteriors.of(at, j), fixed.probability[k][j], 1e-12))
                    << k << ", " << j;
            }
        }
    }
    const std::vector<CasesCell> cells = mixtureCells({1000, 3}, 400, 0);
    const TrialsTable table = trialsTable(cells);
    const Estimates e = estimatesOf({0.5, 0.5}, {0.0, 0.6});
    const std::vector<double> expected = expectedCellCases(table, 2, e);
    const CellPosteriors posteriors = cellPosteriors(table, 2, e);
    for (const TrialsGroup& group : table.groups) {
        double sum = 0;
        for (int k = 0; k <= group.trials; ++k) {
            sum += expected[static_cast<std::size_t>(group.firstGridCell + k)];
        }
        EXPECT_NEAR(sum, group.cases, 1e-12 * group.cases) << group.trials;
    }
    const long zero = gridPosition(table, 1000, 0);
    EXPECT_EQ(posteriors.of(zero, 1), 1.0);  // 0.6^1000 is nothing beside 1
    EXPECT_EQ(posteriors.of(zero + 1, 1), 0.0);
    EXPECT_EQ(posteriors.of(zero + 1, 2), 1.0);
    const Estimates none = estimatesOf({0.5, 0.5}, {0.0, 0.0});
    const CellPosteriors impossible = cellPosteriors(table, 2, none);
    EXPECT_EQ(impossible.of(zero + 1, 1), 0.0);
    EXPECT_EQ(impossible.of(zero + 1, 2), 0.0);
    EXPECT_EQ(expectedCellCases(table, 2, none)[static_cast<std::size_t>(zero + 1)], 0.0);
}

}  // namespace

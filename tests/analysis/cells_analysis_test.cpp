// The analysis of cells: cells of one number of trials of 3..12 are the
// score table's analysis to the bit, any other cells a complete record over
// the grid of cells, the same on any number of threads, with bootstrap
// replicates that keep each number of trials' cases.

#include "analysis/cells_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "analysis/accelerated_starts.h"
#include "analysis/bootstrap.h"
#include "analysis/table_analysis.h"
#include "estimation/model_setup.h"
#include "statistics/cell_statistics.h"
#include "support/trials_cells.h"

namespace {

std::vector<ClassDesign> unconstrainedDesigns(int fewest, int most) {
    std::vector<ClassDesign> designs;
    for (int c = fewest; c <= most; ++c) {
        designs.push_back(unconstrainedDesign(c));
    }
    return designs;
}

AnalysisOptions acceleratedOptions(int starts, int replicates, int threads) {
    AnalysisOptions options;
    options.method = FitMethod::ACCELERATED;
    options.randomStarts = starts;
    options.replicates = replicates;
    options.threads = threads;
    options.orderClasses = starts > 0;
    return options;
}

/// Every figure the outputs read of a record, compared to the bit.
void expectSameRecord(const FitRecord& a, const FitRecord& b) {
    ASSERT_EQ(a.status, b.status);
    EXPECT_EQ(std::memcmp(&a.fit.estimates, &b.fit.estimates, sizeof a.fit.estimates), 0);
    EXPECT_EQ(a.fit.statistics.logLikelihood, b.fit.statistics.logLikelihood);
    EXPECT_EQ(a.fit.statistics.pearsonChiSquare, b.fit.statistics.pearsonChiSquare);
    EXPECT_EQ(a.fit.statistics.lrChiSquare, b.fit.statistics.lrChiSquare);
    EXPECT_EQ(a.fit.statistics.degreesOfFreedom, b.fit.statistics.degreesOfFreedom);
    EXPECT_EQ(a.null.doubleNullLrChiSquare, b.null.doubleNullLrChiSquare);
    EXPECT_EQ(a.criteria.sbc, b.criteria.sbc);
    EXPECT_EQ(a.entropyR2, b.entropyR2);
    EXPECT_EQ(std::memcmp(a.errors.prevalence, b.errors.prevalence, sizeof a.errors.prevalence), 0);
    EXPECT_EQ(a.convergence.evaluations, b.convergence.evaluations);
    EXPECT_EQ(a.warnings, b.warnings);
    ASSERT_EQ(a.cells.has_value(), b.cells.has_value());
    if (a.cells) {
        EXPECT_EQ(a.cells->expected, b.cells->expected);
    }
    ASSERT_EQ(a.starts.has_value(), b.starts.has_value());
    if (a.starts) {
        EXPECT_EQ(a.starts->reachedBest, b.starts->reachedBest);
        EXPECT_EQ(a.starts->bestLogLikelihood, b.starts->bestLogLikelihood);
    }
    ASSERT_EQ(a.bootstrap.has_value(), b.bootstrap.has_value());
    if (a.bootstrap) {
        EXPECT_EQ(a.bootstrap->lrP, b.bootstrap->lrP);
        EXPECT_EQ(a.bootstrap->blrtP, b.bootstrap->blrtP);
        EXPECT_EQ(a.bootstrap->failedRefits(), b.bootstrap->failedRefits());
    }
}

// Cells of one n of 3..12 (given in any order, a pair twice, an empty cell
// of another n) take the score table's analysis: the same records as
// analyseTable of their counts, by either method, and no cells' figures.
TEST(AnalyseCells, OneNumberOfTrialsOfThreeToTwelveIsTheScoreTablesAnalysis) {
    const std::vector<CasesCell> cells = {{6, 3, 20}, {6, 0, 14}, {6, 1, 30}, {6, 2, 25}, {6, 6, 9},
                                          {6, 5, 11}, {6, 4, 10}, {6, 3, 5},  {9, 2, 0}};
    const std::vector<double> counts = {14, 30, 25, 25, 10, 11, 9};
    const ScoreTable table = makeScoreTable(6, counts);
    for (FitMethod method : {FitMethod::CLASSIC, FitMethod::ACCELERATED}) {
        SCOPED_TRACE(static_cast<int>(method));
        AnalysisOptions options = acceleratedOptions(3, 0, 2);
        options.method = method;
        const std::vector<ClassDesign> designs = unconstrainedDesigns(1, 3);
        const Outcome<CellsAnalysis> analysis = analyseCells(cells, designs, options);
        ASSERT_TRUE(analysis.ok());
        ASSERT_TRUE(analysis.value.scoreTable.has_value());
        EXPECT_EQ(std::memcmp(analysis.value.scoreTable->count, table.count, sizeof table.count),
                  0);
        const Outcome<std::vector<FitRecord>> direct =
            analyseTable(trialsTableOfScores(table), designs, options);
        ASSERT_EQ(analysis.value.models.size(), direct.value.size());
        for (std::size_t m = 0; m < designs.size(); ++m) {
            expectSameRecord(analysis.value.models[m], direct.value[m]);
            EXPECT_EQ(analysis.value.models[m].convergence.method, method);
        }
    }
}

// Any other cells: a record over the grid. One class is the pooled
// proportion with its closed-form log likelihood; every model has finite
// figures, df = sum of n - free parameters, expected cases that sum to each
// n's cases, and a fit of C classes never below C - 1. The classic method
// has no loop over cells: it is taken as the accelerated one, and said.
TEST(AnalyseCells, OtherCellsGetACompleteRecordOverTheirGrid) {
    struct Case {
        const char* name;
        std::vector<CasesCell> cells;
        int mostClasses;
    };
    const Case cases[] = {
        {"one to eight trials", mixtureCells({1, 2, 3, 5, 8}, 150), 3},
        {"one number of trials, 2", mixtureCells({2}, 300), 1},
        {"one number of trials, 20", mixtureCells({20}, 400), 3},
        {"forty trials and fewer", mixtureCells({40, 7}, 300, 0), 3},
        {"a thousand trials", mixtureCells({1000, 10}, 200, 0), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnalysisOptions options = acceleratedOptions(2, 0, 2);
        options.method = FitMethod::CLASSIC;
        const Outcome<CellsAnalysis> analysis =
            analyseCells(c.cells, unconstrainedDesigns(1, c.mostClasses), options);
        ASSERT_TRUE(analysis.ok());
        EXPECT_FALSE(analysis.value.scoreTable.has_value());
        const TrialsTable& table = analysis.value.trials;
        double trials = 0;
        double positives = 0;
        double sumOfN = 0;
        for (const CasesCell& cell : c.cells) {
            trials += cell.cases * cell.trials;
            positives += cell.cases * cell.positives;
        }
        for (const TrialsGroup& group : table.groups) {
            sumOfN += group.trials;
        }
        const FitRecord& one = analysis.value.models[0];
        ASSERT_TRUE(one.fitted());
        EXPECT_NEAR(one.fit.estimates.positiveProbability[1], positives / trials, 1e-12);
        EXPECT_NEAR(one.fit.statistics.logLikelihood,
                    directLogLikelihood(c.cells, 1, one.fit.estimates),
                    1e-10 * std::fabs(one.fit.statistics.logLikelihood));
        for (const FitRecord& record : analysis.value.models) {
            SCOPED_TRACE(record.classes());
            ASSERT_TRUE(record.fitted()) << static_cast<int>(record.fit.stop);
            EXPECT_EQ(record.convergence.method, FitMethod::ACCELERATED);
            EXPECT_EQ(record.fit.statistics.degreesOfFreedom,
                      sumOfN - freeParameterTotal(record.design));
            for (double figure :
                 {record.fit.statistics.logLikelihood, record.fit.statistics.pearsonChiSquare,
                  record.fit.statistics.lrChiSquare, record.null.doubleNullLrChiSquare,
                  record.criteria.aic, record.criteria.sbc, record.entropyR2}) {
                EXPECT_TRUE(std::isfinite(figure));
            }
            ASSERT_TRUE(record.cells.has_value());
            ASSERT_EQ(record.cells->expected.size(), static_cast<std::size_t>(table.gridSize));
            for (const TrialsGroup& group : table.groups) {
                const auto first = record.cells->expected.begin() + group.firstGridCell;
                EXPECT_NEAR(std::accumulate(first, first + group.trials + 1, 0.0), group.cases,
                            1e-9 * group.cases);
            }
            if (record.classes() > 1) {
                EXPECT_GE(record.fit.statistics.logLikelihood,
                          analysis.value.models[static_cast<std::size_t>(record.classes() - 2)]
                              .fit.statistics.logLikelihood);
            }
        }
    }
}

// Up to ten classes from random starts: the classes come out in ascending
// order of probability, every figure a number (C = 8 on N = 20 too).
TEST(AnalyseCells, TenClassesFromRandomStartsInOrder) {
    const Outcome<CellsAnalysis> analysis = analyseCells(
        mixtureCells({20, 15}, 2000), {unconstrainedDesign(8), unconstrainedDesign(10)},
        acceleratedOptions(3, 0, 4));
    ASSERT_TRUE(analysis.ok());
    for (const FitRecord& record : analysis.value.models) {
        SCOPED_TRACE(record.classes());
        ASSERT_TRUE(record.fitted());
        EXPECT_TRUE(std::isfinite(record.fit.statistics.logLikelihood));
        for (int j = 2; j <= record.classes(); ++j) {
            EXPECT_LE(record.fit.estimates.positiveProbability[j - 1],
                      record.fit.estimates.positiveProbability[j]);
        }
    }
}

// Starts and bootstrap on 1 and 8 threads: the same records to the bit.
TEST(AnalyseCells, TheSameOnAnyNumberOfThreads) {
    const std::vector<CasesCell> cells = mixtureCells({1, 3, 4, 15}, 60);
    const std::vector<ClassDesign> designs = unconstrainedDesigns(1, 3);
    const Outcome<CellsAnalysis> one = analyseCells(cells, designs, acceleratedOptions(4, 9, 1));
    const Outcome<CellsAnalysis> eight = analyseCells(cells, designs, acceleratedOptions(4, 9, 8));
    ASSERT_TRUE(one.ok() && eight.ok());
    ASSERT_EQ(one.value.models.size(), eight.value.models.size());
    for (std::size_t m = 0; m < designs.size(); ++m) {
        SCOPED_TRACE(m);
        ASSERT_TRUE(one.value.models[m].bootstrap.has_value());
        expectSameRecord(one.value.models[m], eight.value.models[m]);
    }
}

// The bootstrap keeps every n's cases, each rounded: 10.4 and 20.3 cases
// give replicates of 10 and 20; two well-separated classes give a BLRT p
// value of 1 / (B + 1) for the second class.
TEST(AnalyseCells, TheBootstrapKeepsTheCasesOfEveryNumberOfTrials) {
    const std::vector<CasesCell> fractional = {{2, 0, 4.2}, {2, 2, 6.2}, {5, 1, 10.3}, {5, 4, 10}};
    const Outcome<CellsAnalysis> rounded =
        analyseCells(fractional, {unconstrainedDesign(1)}, acceleratedOptions(0, 5, 2));
    ASSERT_TRUE(rounded.ok());
    ASSERT_TRUE(rounded.value.models[0].bootstrap.has_value());
    EXPECT_EQ(rounded.value.models[0].bootstrap->cases, 10 + 20);
    EXPECT_TRUE(rounded.value.models[0].bootstrap->casesRounded);

    // A replicate draws each n's cases over that n's cells alone: a model
    // that expects every n = 2 case at k = 2 and every n = 5 case at k = 0
    // gives exactly those cells, whatever the generator.
    const TrialsTable fractionalTable = trialsTable(fractional);
    std::vector<double> expected(static_cast<std::size_t>(fractionalTable.gridSize), 0.0);
    expected[2] = 1;  // n = 2, k = 2
    expected[3] = 1;  // n = 5, k = 0
    RandomEngine engine(7);
    const TrialsTable replicate = replicateOfCells(fractionalTable, expected, engine);
    ASSERT_EQ(replicate.groups.size(), 2u);
    EXPECT_EQ(replicate.groups[0].cases, 10);
    EXPECT_EQ(replicate.groups[1].cases, 20);
    const std::vector<CasesCell> drawn = cellGrid(replicate);
    EXPECT_EQ(drawn[2].cases, 10);
    EXPECT_EQ(drawn[3].cases, 20);

    std::vector<CasesCell> separated;
    for (int n : {4, 9}) {
        for (int k = 0; k <= n; ++k) {
            const double p = 0.5 * directBinomial(n, k, 0.1L) + 0.5 * directBinomial(n, k, 0.9L);
            separated.push_back({n, k, std::round(150 * p)});
        }
    }
    const int replicates = 19;
    const Outcome<CellsAnalysis> blrt =
        analyseCells(separated, unconstrainedDesigns(1, 2), acceleratedOptions(2, replicates, 4));
    ASSERT_TRUE(blrt.ok());
    const BootstrapSummary& two = *blrt.value.models[1].bootstrap;
    ASSERT_TRUE(two.blrtP.has_value());
    EXPECT_DOUBLE_EQ(*two.blrtP, 1.0 / (replicates + 1));
    EXPECT_EQ(two.failedRefits(), 0);
    ASSERT_TRUE(blrt.value.models[1].bootstrap->lrP.has_value());
    EXPECT_GT(*blrt.value.models[1].bootstrap->lrP, 0.05);
}

// The starts of C classes from the fit of C - 1 over cells of one n are the
// score table's (the classes at each end take the same excess, to the
// rounding of the logarithms); over several n each end pools every n's
// cells of k = 0 (or k = n). The fewer classes' fit with an empty class has
// their log likelihood.
TEST(AnalyseCells, StartsFromOneClassFewerOverCells) {
    const std::vector<CasesCell> cells = mixtureCells({8}, 300, 0);
    const ScoreTable scores = *scoreTableOfCells(cells);
    const TrialsTable trials = trialsTable(cells);
    const ClassDesign two = unconstrainedDesign(2);
    const ClassDesign three = unconstrainedDesign(3);
    const Outcome<ModelFit> ofScores =
        bestFitOfStarts(trialsTableOfScores(scores), {{two, startValues(two)}}, {}, {});
    ASSERT_TRUE(converged(ofScores));
    Outcome<ModelFit> ofCells = ofScores;
    ofCells.value.fit =
        fitResultAt(trials, two, ofScores.value.fit.estimates, 0, FitStop::CRITERION).value;
    const std::vector<DesignedStart> a =
        startsFromFewerClasses(trialsTableOfScores(scores), three, ofScores);
    const std::vector<DesignedStart> b = startsFromFewerClasses(trials, three, ofCells);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_GT(a.size(), 4u);  // the splits and at least one end
    for (std::size_t s = 0; s < a.size(); ++s) {
        for (int j = 1; j <= 3; ++j) {
            EXPECT_NEAR(a[s].values.prevalence[j], b[s].values.prevalence[j], 1e-12) << s;
            EXPECT_EQ(a[s].values.positiveProbability[j], b[s].values.positiveProbability[j]) << s;
        }
    }
    const Outcome<ModelFit> embedded = fewerClassesFit(trials, three, ofCells);
    ASSERT_TRUE(converged(embedded));
    EXPECT_EQ(embedded.value.fit.statistics.logLikelihood,
              ofCells.value.fit.statistics.logLikelihood);

    // Several n: one class fitted to cells piled at both ends gets a class
    // at each end, taking the excess of all the ends' cases.
    const std::vector<CasesCell> ends = {{2, 0, 30}, {2, 1, 10}, {2, 2, 20},
                                         {6, 0, 25}, {6, 3, 10}, {6, 6, 25}};
    const TrialsTable piled = trialsTable(ends);
    const ClassDesign one = unconstrainedDesign(1);
    const Outcome<ModelFit> single = bestFitOfStarts(piled, {{one, startValues(one)}}, {}, {});
    ASSERT_TRUE(converged(single));
    const std::vector<DesignedStart> fromOne = startsFromFewerClasses(piled, two, single);
    ASSERT_EQ(fromOne.size(), 2u + 2u);
    const std::vector<double> expected = expectedCellCases(piled, 1, single.value.fit.estimates);
    const std::vector<CasesCell> grid = cellGrid(piled);
    // The grid: n = 2 at 0..2, n = 6 at 3..9; the low end k = 0 at 0 and 3,
    // the high end k = n at 2 and 9.
    const auto excessAt = [&](std::size_t a, std::size_t b) {
        return (grid[a].cases - expected[a] + grid[b].cases - expected[b]) / piled.totalCases;
    };
    EXPECT_NEAR(fromOne[2].values.prevalence[2], excessAt(0, 3), 1e-15);
    EXPECT_EQ(fromOne[2].values.positiveProbability[2], 0.01);
    EXPECT_NEAR(fromOne[3].values.prevalence[2], excessAt(2, 9), 1e-15);
    EXPECT_EQ(fromOne[3].values.positiveProbability[2], 0.99);
}

// Designs with fixed values and the score table's ways of failing: a cell
// outside the rules fails the whole analysis by its position; a fixed
// probability of 0 makes an observed cell impossible, which fails that
// model alone.
TEST(AnalyseCells, FailuresAsValues) {
    const Outcome<CellsAnalysis> invalid =
        analyseCells({{3, 1, 4}, {2, 3, 1}}, {unconstrainedDesign(1)}, acceleratedOptions(0, 0, 1));
    EXPECT_EQ(invalid.failure.kind, FailureKind::INVALID_CELL);
    EXPECT_EQ(invalid.failure.where, 2);

    const double prevalence[] = {FREE_CONSTRAINT_VALUE};
    const double probability[] = {0};
    const Outcome<ClassDesign> fixed = constrainedDesign(1, prevalence, probability);
    ASSERT_TRUE(fixed.ok());
    const Outcome<CellsAnalysis> impossible = analyseCells(
        {{1, 1, 3}, {4, 0, 2}}, {fixed.value, unconstrainedDesign(2)}, acceleratedOptions(0, 0, 1));
    ASSERT_TRUE(impossible.ok());
    EXPECT_EQ(impossible.value.models[0].status, ModelStatus::FAILED);
    EXPECT_EQ(impossible.value.models[0].failure.kind, FailureKind::IMPOSSIBLE_SCORE);
    EXPECT_TRUE(impossible.value.models[1].fitted());
}

}  // namespace

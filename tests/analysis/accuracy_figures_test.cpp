// The figures in the users' terms of an analysis: the decision rules of the
// example, profile intervals at a bound against their closed form and
// against a fit with the parameter fixed, the percentile intervals of the
// bootstrap on any number of threads, and the cells' rules of every n.

#include "analysis/accuracy_figures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "analysis/cells_analysis.h"
#include "analysis/profile_intervals.h"
#include "analysis/table_analysis.h"
#include "estimation/model_setup.h"
#include "support/example_counts.h"

namespace {

AnalysisOptions acceleratedOptions() {
    AnalysisOptions options;
    options.method = FitMethod::ACCELERATED;
    options.randomStarts = 5;
    options.orderClasses = true;
    return options;
}

std::vector<FitRecord> analysed(const ScoreTable& table, const std::vector<int>& classes,
                                const AnalysisOptions& options) {
    std::vector<ClassDesign> designs;
    for (const int c : classes) {
        designs.push_back(unconstrainedDesign(c));
    }
    const Outcome<std::vector<FitRecord>> records =
        analyseTable(trialsTableOfScores(table), designs, options);
    EXPECT_TRUE(records.ok());
    return records.value;
}

ScoreTable example() {
    return makeScoreTable(4, exampleCounts("example.dat"));
}

TEST(AccuracyFigures, TheExampleRulesIntervalsAndQuality) {
    const std::vector<FitRecord> records = analysed(example(), {1, 2}, acceleratedOptions());
    ASSERT_TRUE(records[0].accuracy && records[1].accuracy);
    const AccuracyFigures& one = *records[0].accuracy;
    EXPECT_FALSE(one.rules.positive.named);
    EXPECT_EQ(one.rules.positive.note, "a model of one class has no positive class");
    EXPECT_FALSE(one.intervals.prevalence[1].available);
    const AccuracyFigures& two = *records[1].accuracy;
    ASSERT_EQ(two.rules.tables.size(), 1u);
    const DecisionRule& rule = two.rules.tables[0].rules[1];
    EXPECT_EQ(rule.atLeast, 2);
    EXPECT_NEAR(rule.sensitivity, 0.946, 5e-4);
    EXPECT_NEAR(rule.specificity, 0.914, 5e-4);
    EXPECT_TRUE(rule.best);
    for (int j = 1; j <= 2; ++j) {
        const Interval& ci = two.intervals.prevalence[j];
        ASSERT_TRUE(ci.available);
        EXPECT_LT(ci.lower, records[1].fit.estimates.prevalence[j]);
        EXPECT_GT(ci.upper, records[1].fit.estimates.prevalence[j]);
        EXPECT_GT(ci.lower, 0.0);
    }
    EXPECT_DOUBLE_EQ(two.icl, records[1].criteria.sbc + 2 * two.quality.entropy);
    EXPECT_GT(two.modelKappa, 0.0);
    EXPECT_TRUE(two.modelKappaCi.available);
    AnalysisOptions none = acceleratedOptions();
    none.accuracy.figures = false;
    EXPECT_FALSE(analysed(example(), {2}, none)[0].accuracy);
}

TEST(AccuracyFigures, GivenPositiveClassesAndPrevalence) {
    AnalysisOptions options = acceleratedOptions();
    options.accuracy.positiveClasses = {1};
    options.accuracy.prevalence = 0.1;
    const std::vector<FitRecord> records = analysed(example(), {2}, options);
    const DecisionRules& rules = records[0].accuracy->rules;
    EXPECT_TRUE(rules.positive.positive[1]);
    EXPECT_DOUBLE_EQ(rules.prevalence, records[0].fit.estimates.prevalence[1]);
    // With class 1 positive, "1 or more" calls positive the cases of score 1..4:
    // its sensitivity is P(score >= 1 | class 1).
    EXPECT_NEAR(rules.tables[0].rules[0].sensitivity,
                1 - std::pow(1 - records[0].fit.estimates.positiveProbability[1], 4), 1e-12);
    EXPECT_FALSE(std::isnan(rules.tables[0].rules[0].givenPpv));
}

// One class, every case at score 0: p = 0 on its bound, and the profile
// log L is M N ln(1 - p), so the interval is [0, 1 - exp(-3.841 / (2 M N))].
TEST(ProfileIntervals, ClosedFormOfOneClassAtZero) {
    const std::vector<double> counts = {25, 0, 0, 0, 0};
    const std::vector<FitRecord> records =
        analysed(makeScoreTable(4, counts), {1}, acceleratedOptions());
    ASSERT_TRUE(records[0].errors.probabilityOnBoundary[1]);
    const AccuracyFigures& figures = *records[0].accuracy;
    EXPECT_TRUE(figures.probabilityProfiled[1]);
    const Interval& ci = figures.intervals.probability[1];
    ASSERT_TRUE(ci.available);
    EXPECT_EQ(ci.lower, 0.0);
    EXPECT_NEAR(ci.upper, 1 - std::exp(-CHI_SQUARE_1_95 / (2 * 25 * 4)), 2 * PROFILE_TOLERANCE);
}

/// Counts of `cases` cases in proportion to a mixture of binomials, rounded.
std::vector<double> mixtureCounts(int n, double cases, const std::vector<double>& prevalence,
                                  const std::vector<double>& probability) {
    std::vector<double> counts(static_cast<std::size_t>(n) + 1, 0.0);
    const BinomialRow row = binomialCoefficients(n);
    for (int k = 0; k <= n; ++k) {
        double p = 0;
        for (std::size_t j = 0; j < prevalence.size(); ++j) {
            p += prevalence[j] * row.coefficient[k] * std::pow(probability[j], k) *
                 std::pow(1 - probability[j], n - k);
        }
        counts[static_cast<std::size_t>(k)] = std::round(cases * p);
    }
    return counts;
}

// Two classes, one of them never positive: its probability lies on 0, and
// at the profile interval's end a fit with the probability fixed there,
// from many starts, lies 3.841 / 2 below the maximum.
TEST(ProfileIntervals, TheEndIsWhereTheDevianceReachesTheChiSquarePoint) {
    const ScoreTable table = makeScoreTable(6, mixtureCounts(6, 500, {0.4, 0.6}, {0.0, 0.8}));
    const std::vector<FitRecord> records = analysed(table, {2}, acceleratedOptions());
    const FitRecord& record = records[0];
    ASSERT_TRUE(record.errors.probabilityOnBoundary[1]);
    const Interval& ci = record.accuracy->intervals.probability[1];
    ASSERT_TRUE(ci.available);
    EXPECT_EQ(ci.lower, 0.0);
    EXPECT_GT(ci.upper, 0.0);
    EXPECT_LT(ci.upper, 0.1);
    std::vector<double> prevalences(2, FREE_CONSTRAINT_VALUE);
    const std::vector<double> probabilities = {ci.upper, FREE_CONSTRAINT_VALUE};
    const ClassDesign fixed = constrainedDesign(2, prevalences, probabilities).value;
    AnalysisOptions options = acceleratedOptions();
    options.randomStarts = 20;
    options.orderClasses = false;
    const Outcome<std::vector<FitRecord>> refit =
        analyseTable(trialsTableOfScores(table), {fixed}, options);
    ASSERT_TRUE(refit.ok());
    const double deviance =
        2 * (record.fit.statistics.logLikelihood - refit.value[0].fit.statistics.logLikelihood);
    // The end is interpolated within a bracket of 1e-6: the deviance there is
    // the profile fit's, good to its gradient tolerance.
    EXPECT_NEAR(deviance, CHI_SQUARE_1_95, 1e-5);
}

// The twelve-item test's four classes: a small class's probability at 0.
// With it fixed anywhere, that class may empty and the other three take
// the three-class fit, only 1.63 below in deviance: the data do not tell
// where it lies, and the interval is the whole of 0..1.
TEST(ProfileIntervals, AClassTheDataDoNotPlaceHasTheWholeInterval) {
    const ScoreTable table = makeScoreTable(12, exampleCounts("twelve_items.dat"));
    const std::vector<FitRecord> records = analysed(table, {4}, acceleratedOptions());
    const FitRecord& record = records[0];
    int bound = 0;
    for (int j = 1; j <= 4; ++j) {
        bound = record.errors.probabilityOnBoundary[j] ? j : bound;
    }
    ASSERT_NE(bound, 0);
    const Interval& ci = record.accuracy->intervals.probability[bound];
    ASSERT_TRUE(ci.available);
    EXPECT_EQ(ci.lower, 0.0);
    EXPECT_EQ(ci.upper, 1.0);
}

// The percentile intervals come from the refits kept in replicate order:
// the same on one thread and on four, and around the figure.
TEST(AccuracyFigures, BootstrapPercentileIntervalsOnAnyThreads) {
    AnalysisOptions options = acceleratedOptions();
    options.replicates = 40;
    options.threads = 1;
    const std::vector<FitRecord> one = analysed(example(), {2}, options);
    options.threads = 4;
    const std::vector<FitRecord> four = analysed(example(), {2}, options);
    ASSERT_TRUE(one[0].bootstrap);
    EXPECT_EQ(one[0].bootstrap->refits.size(),
              static_cast<std::size_t>(40 - one[0].bootstrap->failedReplicates));
    const DecisionRules& a = one[0].accuracy->rules;
    const DecisionRules& b = four[0].accuracy->rules;
    EXPECT_EQ(a.bootstrapReplicates, static_cast<int>(one[0].bootstrap->refits.size()));
    for (std::size_t k = 0; k < 4; ++k) {
        const DecisionRule& r = a.tables[0].rules[k];
        EXPECT_EQ(r.sensitivityBoot.lower, b.tables[0].rules[k].sensitivityBoot.lower);
        EXPECT_EQ(r.specificityBoot.upper, b.tables[0].rules[k].specificityBoot.upper);
        ASSERT_TRUE(r.sensitivityBoot.available);
        EXPECT_LE(r.sensitivityBoot.lower, r.sensitivity + 1e-12);
        EXPECT_GE(r.sensitivityBoot.upper, r.sensitivity - 1e-12);
    }
}

// Ten cases of every n from 2 to 40, two classes (0.6 and 0.4 of the cases,
// P 0.3 and 0.65), fitted with three and four: of four a class empties. With its prevalence
// fixed anywhere up to the larger class's share, that class split in two
// fits as well as one, so the profile stays at 0 at least that far.
TEST(ProfileIntervals, AnEmptiedClassReachesAsFarAsASplitClassFits) {
    std::vector<CasesCell> cells;
    for (int n = 2; n <= 40; ++n) {
        for (int k = 0; k <= n; ++k) {
            const double c = std::lgamma(n + 1) - std::lgamma(k + 1) - std::lgamma(n - k + 1);
            const double cases =
                10 * (0.6 * std::exp(c + k * std::log(0.3) + (n - k) * std::log(0.7)) +
                      0.4 * std::exp(c + k * std::log(0.65) + (n - k) * std::log(0.35)));
            // As a table file holds them: six digits, the far tails left out.
            char digits[32];
            std::snprintf(digits, sizeof digits, "%.6g", cases);
            if (cases > 1e-12) {
                cells.push_back({n, k, std::strtod(digits, nullptr)});
            }
        }
    }
    AnalysisOptions options = acceleratedOptions();
    options.randomStarts = 20;
    const Outcome<CellsAnalysis> analysis =
        analyseCells(cells, {unconstrainedDesign(3), unconstrainedDesign(4)}, options);
    ASSERT_TRUE(analysis.ok());
    const FitRecord& record = analysis.value.models[1];
    int emptied = 0;
    double largest = 0;
    for (int j = 1; j <= 4; ++j) {
        emptied = record.errors.prevalenceOnBoundary[j] ? j : emptied;
        largest = std::max(largest, record.fit.estimates.prevalence[j]);
    }
    ASSERT_NE(emptied, 0);
    ASSERT_TRUE(record.accuracy->prevalenceProfiled[emptied]);
    const Interval& ci = record.accuracy->intervals.prevalence[emptied];
    ASSERT_TRUE(ci.available);
    EXPECT_EQ(ci.lower, 0.0);
    EXPECT_GT(ci.upper, largest);
    EXPECT_LT(ci.upper, 1.0);
    // Each profile is a task of its own: the same on any number of threads.
    options.threads = 3;
    const Outcome<CellsAnalysis> threaded =
        analyseCells(cells, {unconstrainedDesign(3), unconstrainedDesign(4)}, options);
    ASSERT_TRUE(threaded.ok());
    const Interval& again = threaded.value.models[1].accuracy->intervals.prevalence[emptied];
    EXPECT_EQ(again.lower, ci.lower);
    EXPECT_EQ(again.upper, ci.upper);
}

// Cells of several n: one table of rules per n, the same classes positive.
TEST(AccuracyFigures, CellsOfSeveralTrialsHaveATablePerTrials) {
    std::vector<CasesCell> cells;
    const std::vector<double> counts = exampleCounts("example.dat");
    for (int k = 0; k <= 4; ++k) {
        cells.push_back({4, k, counts[static_cast<std::size_t>(k)]});
    }
    cells.push_back({2, 0, 20});
    cells.push_back({2, 1, 8});
    cells.push_back({2, 2, 12});
    const Outcome<CellsAnalysis> analysis =
        analyseCells(cells, {unconstrainedDesign(2)}, acceleratedOptions());
    ASSERT_TRUE(analysis.ok());
    ASSERT_TRUE(analysis.value.kappa.available);
    const AccuracyFigures& figures = *analysis.value.models[0].accuracy;
    ASSERT_EQ(figures.rules.tables.size(), 2u);
    EXPECT_EQ(figures.rules.tables[0].trials, 2);
    EXPECT_EQ(figures.rules.tables[1].rules.size(), 4u);
    double assigned = 0;
    for (int d = 1; d <= 2; ++d) {
        assigned += figures.quality.assigned[d];
    }
    EXPECT_DOUBLE_EQ(assigned, 140.0);
}

}  // namespace

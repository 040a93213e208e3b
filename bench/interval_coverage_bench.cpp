// How often the 95 % intervals of a fitted two-class model cover the true
// values, over data sets simulated from known models: the logit intervals of
// the estimates (profile-likelihood ones for an estimate on its bound)
// against the Wald intervals estimate -+ 1.96 se, and the decision rules'
// delta-method logit intervals against the bootstrap's percentile intervals.
// Each data set is a multinomial draw of M cases from the model, fitted as
// `talven fit -c 2 --starts 5 --bootstrap B` fits it, on every processor,
// one data set per task. Counters: the share of data sets whose interval
// covers the truth (the goal is 0.95), per figure and method, and the share
// of Wald intervals that leave 0..1. Not run in CI; some minutes:
//   build-release/talven_bench --benchmark_filter=IntervalCoverage

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "analysis/table_analysis.h"
#include "analysis/task_runner.h"
#include "estimation/model_setup.h"
#include "statistics/decision_rules.h"
#include "statistics/random_draws.h"

namespace {

/// Data sets of each scenario.
constexpr int DATA_SETS = 2000;

/// Bootstrap replicates of each data set.
constexpr int REPLICATES = 99;

/// A model to simulate from.
struct Scenario {
    int trials;
    long cases;
    Estimates truth;
    int rule;  ///< the k of the rule "k or more of N" whose figures are checked
};

/// The figures checked, in the counters' order.
enum Figure { PREVALENCE, P1, P2, SE, SP, PPV, NPV, YOUDEN, FIGURES };
const char* const FIGURE_NAMES[FIGURES] = {"prev2", "p1", "p2", "se", "sp", "ppv", "npv", "J"};

/// One data set: 1 where an interval covered the truth.
struct Covered {
    bool fitted = false;
    int logit[FIGURES] = {};      ///< logit (profile at a bound) / delta-method logit
    int available[FIGURES] = {};  ///< the interval exists
    int wald[3] = {};             ///< Wald, of the estimates
    int waldOutside[3] = {};      ///< the Wald interval leaves 0..1
    int boot[FIGURES] = {};       ///< percentile, of the rule's figures
    int bootAvailable[FIGURES] = {};
    int profiled = 0;  ///< an estimate was on its bound
};

bool inside(const Interval& ci, double truth) {
    return ci.available && ci.lower <= truth && truth <= ci.upper;
}

Covered oneDataSet(const Scenario& scenario, int index, std::size_t number) {
    const ClassDesign design = unconstrainedDesign(2);
    const BinomialRow row = binomialCoefficients(scenario.trials);
    std::vector<double> proportions(static_cast<std::size_t>(scenario.trials) + 1);
    for (int k = 0; k <= scenario.trials; ++k) {
        for (int j = 1; j <= 2; ++j) {
            const double p = scenario.truth.positiveProbability[j];
            proportions[static_cast<std::size_t>(k)] += scenario.truth.prevalence[j] *
                                                        row.coefficient[k] * std::pow(p, k) *
                                                        std::pow(1 - p, scenario.trials - k);
        }
    }
    RandomEngine engine(taskSeed(77, index, RANDOM_START_STREAM, number));
    const ScoreTable table =
        makeScoreTable(scenario.trials, drawMultinomial(engine, scenario.cases, proportions));
    AnalysisOptions options;
    options.method = FitMethod::ACCELERATED;
    options.randomStarts = 5;
    options.replicates = REPLICATES;
    options.orderClasses = true;
    options.seed = number + 1;
    const Outcome<std::vector<FitRecord>> records =
        analyseTable(trialsTableOfScores(table), {design}, options);
    Covered covered;
    if (!records.ok() || !records.value[0].fitted() || !records.value[0].accuracy) {
        return covered;
    }
    const FitRecord& record = records.value[0];
    const AccuracyFigures& figures = *record.accuracy;
    covered.fitted = true;
    const Interval estimates[3] = {figures.intervals.prevalence[2],
                                   figures.intervals.probability[1],
                                   figures.intervals.probability[2]};
    const double truths[3] = {scenario.truth.prevalence[2], scenario.truth.positiveProbability[1],
                              scenario.truth.positiveProbability[2]};
    const double values[3] = {record.fit.estimates.prevalence[2],
                              record.fit.estimates.positiveProbability[1],
                              record.fit.estimates.positiveProbability[2]};
    const double errors[3] = {record.errors.prevalence[2], record.errors.probability[1],
                              record.errors.probability[2]};
    for (int f = 0; f < 3; ++f) {
        covered.logit[f] = inside(estimates[f], truths[f]);
        covered.available[f] = estimates[f].available;
        const bool held =
            f == 0 ? record.errors.prevalenceOnBoundary[2] : record.errors.probabilityOnBoundary[f];
        covered.profiled += held ? 1 : 0;
        if (!held && !record.errors.failed) {
            const double lower = values[f] - NORMAL_975 * errors[f];
            const double upper = values[f] + NORMAL_975 * errors[f];
            covered.wald[f] = lower <= truths[f] && truths[f] <= upper;
            covered.waldOutside[f] = lower < 0 || upper > 1;
        }
    }
    if (!figures.rules.positive.named || !figures.rules.positive.positive[2]) {
        return covered;
    }
    const PositiveClasses positive = defaultPositiveClasses(2, scenario.truth);
    const RuleValues truth =
        ruleValues(scenario.trials, scenario.rule, 2, scenario.truth, positive, std::nan(""));
    const DecisionRule& r =
        figures.rules.tables[0].rules[static_cast<std::size_t>(scenario.rule - 1)];
    const std::pair<Interval, Interval> intervals[] = {{r.sensitivityCi, r.sensitivityBoot},
                                                       {r.specificityCi, r.specificityBoot},
                                                       {r.ppvCi, r.ppvBoot},
                                                       {r.npvCi, r.npvBoot},
                                                       {r.youdenCi, r.youdenBoot}};
    const double ruleTruths[] = {truth.sensitivity.value, truth.specificity.value, truth.ppv.value,
                                 truth.npv.value, truth.youden.value};
    for (int f = SE; f <= YOUDEN; ++f) {
        const auto& [delta, boot] = intervals[f - SE];
        covered.logit[f] = inside(delta, ruleTruths[f - SE]);
        covered.available[f] = delta.available;
        covered.boot[f] = inside(boot, ruleTruths[f - SE]);
        covered.bootAvailable[f] = boot.available;
    }
    return covered;
}

void coverageOf(benchmark::State& state, const Scenario& scenario, int index) {
    for (auto _ : state) {
        const int threads = static_cast<int>(std::thread::hardware_concurrency());
        const Outcome<std::vector<Covered>> runs = runTasks<Covered>(
            DATA_SETS, threads, [&](std::size_t i) { return oneDataSet(scenario, index, i); });
        double fitted = 0, profiled = 0;
        double logit[FIGURES] = {}, available[FIGURES] = {}, boot[FIGURES] = {};
        double bootAvailable[FIGURES] = {}, wald[3] = {}, outside[3] = {};
        for (const Covered& c : runs.value) {
            fitted += c.fitted ? 1 : 0;
            profiled += c.profiled > 0 ? 1 : 0;
            for (int f = 0; f < FIGURES; ++f) {
                logit[f] += c.logit[f];
                available[f] += c.available[f];
                boot[f] += c.boot[f];
                bootAvailable[f] += c.bootAvailable[f];
            }
            for (int f = 0; f < 3; ++f) {
                wald[f] += c.wald[f];
                outside[f] += c.waldOutside[f];
            }
        }
        state.counters["fitted"] = fitted;
        state.counters["any_at_bound"] = profiled;
        for (int f = 0; f < YOUDEN + 1; ++f) {
            const std::string name = FIGURE_NAMES[f];
            state.counters[name + "_logit"] = logit[f] / fitted;
            state.counters[name + "_logit_missing"] = fitted - available[f];
            if (f < 3) {
                state.counters[name + "_wald"] = wald[f] / fitted;
                state.counters[name + "_wald_outside"] = outside[f] / fitted;
            } else {
                state.counters[name + "_boot"] = boot[f] / fitted;
                state.counters[name + "_boot_missing"] = fitted - bootAvailable[f];
            }
        }
    }
}

Estimates twoClasses(double pi2, double p1, double p2) {
    Estimates e;
    e.prevalence[1] = 1 - pi2;
    e.prevalence[2] = pi2;
    e.positiveProbability[1] = p1;
    e.positiveProbability[2] = p2;
    return e;
}

// Six raters, 200 cases, a well separated pair of classes.
void BM_IntervalCoverageSeparated(benchmark::State& state) {
    coverageOf(state, {6, 200, twoClasses(0.4, 0.15, 0.75), 3}, 1);
}
BENCHMARK(BM_IntervalCoverageSeparated)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Four raters, 100 cases, a small positive class and a negative class that
// almost never says positive: estimates near and on their bounds.
void BM_IntervalCoverageNearTheBound(benchmark::State& state) {
    coverageOf(state, {4, 100, twoClasses(0.15, 0.02, 0.8), 2}, 2);
}
BENCHMARK(BM_IntervalCoverageNearTheBound)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Five raters, 150 cases, a negative class that says positive once in 300
// trials: its probability is estimated on 0 in about a third of the data
// sets, where the profile likelihood gives its interval.
void BM_IntervalCoverageOnTheBound(benchmark::State& state) {
    coverageOf(state, {5, 150, twoClasses(0.3, 0.003, 0.7), 2}, 3);
}
BENCHMARK(BM_IntervalCoverageOnTheBound)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

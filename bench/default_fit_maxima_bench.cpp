// How often the default `talven fit` reports the best known maximum. Over
// the random tables of random_tables.h, every C = 2..5 the table identifies is fitted as `talven
// fit DATA` fits it (the options the command line makes of those words, on one thread) and as
// `talven fit DATA --classic` does, and each is set against the best known maximum: the best of
// REFERENCE_STARTS random starts, each taken to its maximum by the accelerated fit and polished,
// and of the two fits themselves. Counters: at_best (the default's share within 1e-6 of it; the
// goal is 99 %), classic_at_best, models, and the default's and the classic fits' seconds per table
// on one thread. The tables are fitted on every processor, one table per task; the run takes some
// minutes.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "analysis/accelerated_starts.h"
#include "analysis/table_analysis.h"
#include "analysis/task_runner.h"
#include "cli/command_line.h"
#include "cli/fit_command.h"
#include "estimation/model_setup.h"
#include "random_tables.h"

namespace {

/// Random starts of the best known maximum of each model.
constexpr int REFERENCE_STARTS = 200;

/// Within this of the best known maximum: at it.
constexpr double AT_BEST = 1e-6;

/// One table's models: how many, how many of each method at the best known
/// maximum, and the seconds of each method.
struct TableCount {
    int models = 0;
    int atBest = 0;
    int classicAtBest = 0;
    double seconds = 0;
    double classicSeconds = 0;
};

/// The log likelihoods of the analysis of every design, and its seconds.
std::vector<double> analysed(const ScoreTable& table, const std::vector<ClassDesign>& designs,
                             const AnalysisOptions& options, double& seconds) {
    const auto start = std::chrono::steady_clock::now();
    const Outcome<std::vector<FitRecord>> records =
        analyseTable(trialsTableOfScores(table), designs, options);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::vector<double> logLikelihoods;
    for (const FitRecord& record : records.value) {
        logLikelihoods.push_back(record.fitted() ? record.fit.statistics.logLikelihood : -HUGE_VAL);
    }
    return logLikelihoods;
}

TableCount countTable(std::uint64_t index, const AnalysisOptions& defaults,
                      const AnalysisOptions& classic) {
    const ScoreTable table = randomTable(index);
    TableCount count;
    if (!(table.totalCases > 0)) {
        return count;
    }
    const std::vector<ClassDesign> designs = identifiedDesigns(table);
    const std::vector<double> fitted = analysed(table, designs, defaults, count.seconds);
    const std::vector<double> em = analysed(table, designs, classic, count.classicSeconds);
    for (std::size_t m = 1; m < designs.size(); ++m) {
        const double best =
            std::max({referenceMaximum(table, designs[m], REFERENCE_STARTS), fitted[m], em[m]}) -
            AT_BEST;
        ++count.models;
        count.atBest += fitted[m] >= best ? 1 : 0;
        count.classicAtBest += em[m] >= best ? 1 : 0;
    }
    return count;
}

void BM_DefaultFitAtTheBestMaximum(benchmark::State& state) {
    const auto tables = static_cast<std::size_t>(state.range(0));
    const AnalysisOptions defaults = commandLineOptions({});
    const AnalysisOptions classic = commandLineOptions({"--classic"});
    TableCount total;
    for (auto _ : state) {
        total = TableCount{};
        const Outcome<std::vector<TableCount>> counts =
            runTasks<TableCount>(tables, availableProcessors(),
                                 [&](std::size_t t) { return countTable(t, defaults, classic); });
        for (const TableCount& count : counts.value) {
            total.models += count.models;
            total.atBest += count.atBest;
            total.classicAtBest += count.classicAtBest;
            total.seconds += count.seconds;
            total.classicSeconds += count.classicSeconds;
        }
    }
    const double models = total.models;
    state.counters["models"] = models;
    state.counters["at_best"] = total.atBest / models;
    state.counters["classic_at_best"] = total.classicAtBest / models;
    state.counters["s_per_table"] = total.seconds / static_cast<double>(tables);
    state.counters["classic_s_per_table"] = total.classicSeconds / static_cast<double>(tables);
}
BENCHMARK(BM_DefaultFitAtTheBestMaximum)
    ->Arg(300)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace

// A random-start fit and a bootstrap refit cost the core's fit and nothing
// else: per pass they should take at most about 1.1 times the bare
// arithmetic of a pass (EM pass and fit statistics) at N = 12, C = 5. A
// benchmark gives the passes per second per thread when several fits run
// side by side on the task runner, and the last one the memory that many
// starts take: it should not grow with K, since only the best fits are kept.

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>

#include "analysis/many_starts.h"
#include "analysis/model_fit.h"
#include "analysis/task_runner.h"
#include "estimation/em_pass.h"
#include "estimation/model_setup.h"
#include "statistics/goodness_of_fit.h"
#include "statistics/random_draws.h"

namespace {

/// A U-shaped table of 500 cases over scores 0..12.
const std::vector<double> COUNTS = {61, 47, 35, 28, 24, 22, 23, 26, 31, 38, 46, 55, 64};

/// Passes of each fit in the benchmarks: the stop criterion 0 is never met,
/// so every fit makes exactly this many.
constexpr int PASSES = 2000;

FitOptions fixedPasses() {
    FitOptions options;
    options.maxPasses = PASSES;
    options.stopCriterion = 0;
    return options;
}

/// The bare arithmetic of one pass: EM pass, statistics, change.
void BM_BareArithmeticPass(benchmark::State& state) {
    const ScoreTable table = makeScoreTable(12, COUNTS);
    const ClassDesign design = unconstrainedDesign(5);
    RandomEngine engine(1);
    Estimates estimates = drawRandomStart(engine, design);
    ModelProbabilities probabilities = modelProbabilities(table, 5, estimates);
    double previous = -99999;
    double change = 0;
    for (auto _ : state) {
        const Outcome<EmPassResult> pass = emPass(table, design, estimates, probabilities);
        estimates = pass.value.estimates;
        probabilities = pass.value.probabilities;
        const Outcome<FitStatistics> statistics = fitStatistics(table, design, probabilities);
        change = std::fabs(statistics.value.logLikelihood - previous);
        previous = statistics.value.logLikelihood;
        benchmark::DoNotOptimize(change);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareArithmeticPass);

/// A whole fit from a random start (the draw included), per pass.
void BM_RandomStartFitPerPass(benchmark::State& state) {
    const ScoreTable table = makeScoreTable(12, COUNTS);
    const ClassDesign design = unconstrainedDesign(5);
    std::uint64_t task = 0;
    for (auto _ : state) {
        RandomEngine engine(taskSeed(1, 5, RANDOM_START_STREAM, ++task));
        const Outcome<FitResult> fit =
            fitModel(table, design, drawRandomStart(engine, design), fixedPasses());
        benchmark::DoNotOptimize(fit.value.statistics.logLikelihood);
    }
    state.SetItemsProcessed(state.iterations() * PASSES);
}
BENCHMARK(BM_RandomStartFitPerPass)->Unit(benchmark::kMillisecond);

/// A bootstrap refit: a table of 500 cases drawn from the model, then a
/// whole fit from the usual start values, per pass.
void BM_BootstrapRefitPerPass(benchmark::State& state) {
    const ScoreTable table = makeScoreTable(12, COUNTS);
    const ClassDesign design = unconstrainedDesign(5);
    const Outcome<FitResult> model = fitModel(table, design, startValues(design), fixedPasses());
    const std::vector<double> expected(model.value.probabilities.expectedProportion,
                                       model.value.probabilities.expectedProportion + 13);
    std::uint64_t task = 0;
    for (auto _ : state) {
        RandomEngine engine(taskSeed(1, 5, BOOTSTRAP_STREAM, ++task));
        const ScoreTable drawn = makeScoreTable(12, drawMultinomial(engine, 500, expected));
        const Outcome<FitResult> fit = fitModel(drawn, design, startValues(design), fixedPasses());
        benchmark::DoNotOptimize(fit.value.statistics.logLikelihood);
    }
    state.SetItemsProcessed(state.iterations() * PASSES);
}
BENCHMARK(BM_BootstrapRefitPerPass)->Unit(benchmark::kMillisecond);

/// 4 T fits from random starts on T threads of the task runner; the
/// counter "passes_per_thread" is passes per second of wall time per thread.
void BM_PassesPerThread(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    const ScoreTable table = makeScoreTable(12, COUNTS);
    const ClassDesign design = unconstrainedDesign(5);
    const std::size_t tasks = 4 * static_cast<std::size_t>(threads);
    for (auto _ : state) {
        const Outcome<std::vector<double>> logL =
            runTasks<double>(tasks, threads, [&](std::size_t t) {
                RandomEngine engine(taskSeed(1, 5, RANDOM_START_STREAM, t));
                return fitModel(table, design, drawRandomStart(engine, design), fixedPasses())
                    .value.statistics.logLikelihood;
            });
        benchmark::DoNotOptimize(logL.value.data());
    }
    const double passes = static_cast<double>(state.iterations()) * tasks * PASSES;
    state.counters["passes_per_thread"] =
        benchmark::Counter(passes / threads, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PassesPerThread)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

/// The peak resident set of this process, in kilobytes.
long peakResidentKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

/// K random starts of two classes on the example's counts, on 4 threads, in
/// a child process: the counter "rss_growth_MB" is how far its peak resident
/// set rose during the starts.
void BM_ManyStartsMemory(benchmark::State& state) {
    const ScoreTable table = makeScoreTable(4, std::vector<double>{30, 20, 15, 20, 15});
    AnalysisOptions options;
    options.randomStarts = static_cast<int>(state.range(0));
    options.threads = 4;
    long growth = 0;
    for (auto _ : state) {
        int ends[2];
        if (pipe(ends) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        const pid_t child = fork();
        if (child == 0) {
            const long before = peakResidentKilobytes();
            const Outcome<std::vector<FitRecord>> records =
                fitFromManyStarts(trialsTableOfScores(table), {unconstrainedDesign(2)}, options);
            const long rise = records.ok() ? peakResidentKilobytes() - before : -1;
            _exit(write(ends[1], &rise, sizeof rise) == sizeof rise ? 0 : 1);
        }
        close(ends[1]);
        if (read(ends[0], &growth, sizeof growth) != sizeof growth) {
            growth = -1;
        }
        close(ends[0]);
        waitpid(child, nullptr, 0);
    }
    state.counters["rss_growth_MB"] = static_cast<double>(growth) / 1024;
}
BENCHMARK(BM_ManyStartsMemory)
    ->Arg(1000)
    ->Arg(100000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

// The loop at the largest design (N = 12, C = 5, 22,818 passes): the bare
// arithmetic of the core's fit against the interactive program's loop, which
// adds per pass the iteration screen (drawn into the grid only when it will
// be seen) and a key poll that finds nothing. The driver's pass should cost
// at most 1.3 times the arithmetic.

#include <benchmark/benchmark.h>

#include "analysis/model_fit.h"
#include "app/program_driver.h"
#include "console/keyboard.h"
#include "estimation/model_setup.h"
#include "long_designs.h"

namespace {

const ScoreTable BINOMIAL_TABLE = makeScoreTable(12, binomialSampleCounts());

/// The passes of one fit, and the time of a pass beside the time of a fit.
void countPasses(benchmark::State& state, float passes) {
    state.counters["passes"] = passes;
    state.counters["per pass"] = benchmark::Counter(
        passes * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/// The core's fit alone: EM passes with their statistics, no callback.
void BM_CoreFit(benchmark::State& state) {
    const ClassDesign design = unconstrainedDesign(5);
    float passes = 0;
    for (auto _ : state) {
        const Outcome<FitResult> fit = fitModel(BINOMIAL_TABLE, design, startValues(design));
        passes = fit.value.passes;
        benchmark::DoNotOptimize(fit.value.statistics.logLikelihood);
    }
    countPasses(state, passes);
}
BENCHMARK(BM_CoreFit)->Unit(benchmark::kMillisecond);

/// The driver's loop on the same design: the fit with the screen and the
/// key poll after every pass (keys from an empty script, as a batch run).
void BM_DriverFit(benchmark::State& state) {
    RunSetup setup;
    setup.table = BINOMIAL_TABLE;
    setup.design = unconstrainedDesign(5);
    float passes = 0;
    for (auto _ : state) {
        resetRun();
        setKeyScript("");
        const FitRecord run = runEstimation(setup);
        passes = run.fit.passes;
        benchmark::DoNotOptimize(run.fit.statistics.logLikelihood);
    }
    countPasses(state, passes);
}
BENCHMARK(BM_DriverFit)->Unit(benchmark::kMillisecond);

}  // namespace

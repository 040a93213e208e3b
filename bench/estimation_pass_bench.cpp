// One estimation pass at the largest design (N = 12, C = 5): the bare
// arithmetic against the driver's pass with its screen refresh and key poll.
// The driver's pass should cost at most about three times the arithmetic.

#include <benchmark/benchmark.h>

#include "app/program_driver.h"
#include "app/run_state.h"
#include "console/keyboard.h"
#include "estimation/em_iteration.h"
#include "estimation/model_store.h"
#include "input/frequency_file.h"
#include "statistics/fit_statistics.h"

namespace {

/// A plausible U-shaped table of 500 cases over scores 0..12, start values
/// set, and a key script that gives every poll nothing.
void setUpLargestDesign() {
    resetRun();
    setKeyScript("");
    modelDesign.trials = 12;
    modelDesign.latentClasses = 5;
    const double counts[13] = {61, 47, 35, 28, 24, 22, 23, 26, 31, 38, 46, 55, 64};
    frequencyTable.totalCases = 0;
    for (int k = 0; k <= 12; ++k) {
        frequencyTable.count[k] = counts[k];
        frequencyTable.totalCases += counts[k];
    }
    for (int k = 0; k <= 12; ++k) {
        frequencyTable.observedProportion[k] = counts[k] / frequencyTable.totalCases;
    }
    computeBinomialCoefficients();
    classParameters.freeParameterCount = 9;
    setStartValues();
}

/// E-step, weighting, M-step, E-step and the statistics, without the screen
/// refresh and the key poll.
void BM_EstimationArithmetic(benchmark::State& state) {
    setUpLargestDesign();
    for (auto _ : state) {
        runState.iteration += 1;
        computeJointProbabilities();
        weightByObservedProportions();
        updateParameters();
        computeJointProbabilities();
        accumulateFitStatistics();
        benchmark::DoNotOptimize(fitSummary.logLikelihood);
    }
}
BENCHMARK(BM_EstimationArithmetic);

/// The driver's pass: the same arithmetic, the iteration screen refresh with
/// its pictures, and one key poll that finds nothing.
void BM_DriverPass(benchmark::State& state) {
    setUpLargestDesign();
    for (auto _ : state) {
        runEstimationPass();
        benchmark::DoNotOptimize(fitSummary.logLikelihood);
    }
}
BENCHMARK(BM_DriverPass);

}  // namespace

// One estimation pass at the largest design (N = 12, C = 5): the bare
// arithmetic against the driver's pass with its screen refresh and key poll.
// The driver's pass should cost at most about three times the arithmetic.

#include <benchmark/benchmark.h>

#include "app/program_driver.h"
#include "app/run_state.h"
#include "console/keyboard.h"
#include "estimation/em_iteration.h"
#include "estimation/em_pass.h"
#include "estimation/model_setup.h"
#include "estimation/model_store.h"
#include "input/frequency_file.h"
#include "statistics/fit_statistics.h"
#include "statistics/goodness_of_fit.h"

namespace {

/// A plausible U-shaped table of 500 cases over scores 0..12.
constexpr double LARGEST_COUNTS[13] = {61, 47, 35, 28, 24, 22, 23, 26, 31, 38, 46, 55, 64};

/// A plausible U-shaped table of 500 cases over scores 0..12, start values
/// set, and a key script that gives every poll nothing.
void setUpLargestDesign() {
    resetRun();
    setKeyScript("");
    modelDesign.trials = 12;
    modelDesign.latentClasses = 5;
    const double* counts = LARGEST_COUNTS;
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

/// The same arithmetic on the core's values: one EM pass (whose E-step table
/// carries over to the next pass) and the statistics.
void BM_CorePass(benchmark::State& state) {
    const ScoreTable table = makeScoreTable(12, LARGEST_COUNTS);
    const ClassDesign design = unconstrainedDesign(5);
    Estimates estimates = startValues(design);
    ModelProbabilities probabilities = modelProbabilities(table, 5, estimates);
    for (auto _ : state) {
        const Outcome<EmPassResult> pass = emPass(table, design, estimates, probabilities);
        estimates = pass.value.estimates;
        probabilities = pass.value.probabilities;
        const Outcome<FitStatistics> statistics = fitStatistics(table, design, probabilities);
        benchmark::DoNotOptimize(statistics.value.logLikelihood);
    }
}
BENCHMARK(BM_CorePass);

}  // namespace

// The fast kernels of the command line's fits, at N = 12, C = 5:
// - a pass: the interactive pass (emPass and the fit statistics, which give
//   the next estimates and the log likelihood) against the fast pass, and a
//   minimal pass written here as the floor (repeated multiplication over 8
//   padded class lanes, nothing else). The fast pass should cost at most
//   1.5 times the minimal one.
// - a fit on examples/twelve_items.dat: plain EM on the fast pass against
//   the accelerated fit, from the usual start and from random starts, with
//   the EM-map evaluations of each fit as counters.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "estimation/em_pass.h"
#include "estimation/fast_em_pass.h"
#include "estimation/model_setup.h"
#include "statistics/goodness_of_fit.h"
#include "statistics/random_draws.h"

namespace {

/// The counts of examples/twelve_items.dat (400 pupils, scores 0..12).
const std::vector<double> TWELVE_ITEMS = {36, 49, 58, 31, 36, 30, 39, 20, 27, 14, 24, 25, 11};

/// Estimates some way into a fit, where a pass is typical of the long tail.
Estimates midwayEstimates(const ScoreTable& table, const ClassDesign& design) {
    Estimates estimates = startValues(design);
    ModelProbabilities probabilities = modelProbabilities(table, classCount(design), estimates);
    for (int pass = 0; pass < 50; ++pass) {
        const Outcome<EmPassResult> next = emPass(table, design, estimates, probabilities);
        estimates = next.value.estimates;
        probabilities = next.value.probabilities;
    }
    return estimates;
}

/// The interactive pass: EM pass (with its E-step of the new estimates)
/// and the statistics that give their log likelihood.
void BM_InteractivePass(benchmark::State& state) {
    const ScoreTable table = makeScoreTable(12, TWELVE_ITEMS);
    const ClassDesign design = unconstrainedDesign(5);
    const Estimates start = midwayEstimates(table, design);
    Estimates estimates = start;
    ModelProbabilities probabilities = modelProbabilities(table, 5, estimates);
    for (auto _ : state) {
        benchmark::DoNotOptimize(estimates);
        const Outcome<EmPassResult> pass = emPass(table, design, estimates, probabilities);
        const Outcome<FitStatistics> statistics =
            fitStatistics(table, design, pass.value.probabilities);
        benchmark::DoNotOptimize(statistics.value.logLikelihood);
        benchmark::DoNotOptimize(pass.value.estimates);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InteractivePass);

/// The fast pass, iterated from the same estimates.
void BM_FastPass(benchmark::State& state) {
    const ScoreTable table = makeScoreTable(12, TWELVE_ITEMS);
    const ClassDesign design = unconstrainedDesign(5);
    const FastModel model = fastModelOf(table, design);
    LaneEstimates estimates = laneEstimatesOf(midwayEstimates(table, design), 5);
    for (auto _ : state) {
        benchmark::DoNotOptimize(estimates);
        const Outcome<FastPass> pass = fastEmPass(model, estimates);
        benchmark::DoNotOptimize(pass.value.logLikelihood);
        benchmark::DoNotOptimize(pass.value.next);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FastPass);

/// The floor of a pass: powers by repeated multiplication over 8 padded
/// class lanes, one division per score, the M-step and the log likelihood;
/// no failure test, no fixed values, no result record.
struct MinimalPass {
    static constexpr int N = 12;
    static constexpr int LANES = 8;
    double coefficient[N + 1];
    double observed[N + 1];
    double cases;
    alignas(64) double prevalence[LANES];
    alignas(64) double probability[LANES];
    alignas(64) double nextPrevalence[LANES];
    alignas(64) double nextProbability[LANES];

    double step() {
        alignas(64) double complementPower[N + 1][LANES];
        alignas(64) double power[LANES];
        alignas(64) double share[LANES];
        alignas(64) double positives[LANES];
        for (int l = 0; l < LANES; ++l) {
            complementPower[0][l] = 1;
            power[l] = 1;
            share[l] = 0;
            positives[l] = 0;
        }
        for (int k = 1; k <= N; ++k) {
            for (int l = 0; l < LANES; ++l) {
                complementPower[k][l] = complementPower[k - 1][l] * (1 - probability[l]);
            }
        }
        double logLikelihood = 0;
        for (int k = 0; k <= N; ++k) {
            alignas(64) double joint[LANES];
            double expected = 0;
            for (int l = 0; l < LANES; ++l) {
                joint[l] =
                    ((coefficient[k] * prevalence[l]) * power[l]) * complementPower[N - k][l];
                power[l] = power[l] * probability[l];
            }
            for (int l = 0; l < LANES; ++l) {
                expected = expected + joint[l];
            }
            const double ratio = observed[k] / expected;
            for (int l = 0; l < LANES; ++l) {
                share[l] = share[l] + joint[l] * ratio;
                positives[l] = positives[l] + joint[l] * ratio * k;
            }
            logLikelihood += observed[k] * std::log(expected) * cases;
        }
        for (int l = 0; l < LANES; ++l) {
            nextPrevalence[l] = share[l];
            nextProbability[l] = share[l] != 0 ? positives[l] / (N * share[l]) : probability[l];
        }
        return logLikelihood;
    }
};

void BM_MinimalPass(benchmark::State& state) {
    const ScoreTable table = makeScoreTable(12, TWELVE_ITEMS);
    const LaneEstimates start = laneEstimatesOf(midwayEstimates(table, unconstrainedDesign(5)), 5);
    MinimalPass pass{};
    for (int k = 0; k <= 12; ++k) {
        pass.coefficient[k] = table.binomialCoefficient[k];
        pass.observed[k] = table.observedProportion[k];
    }
    pass.cases = table.totalCases;
    for (int l = 0; l < MinimalPass::LANES; ++l) {
        pass.prevalence[l] = start.prevalence[l];
        pass.probability[l] = start.probability[l];
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(pass.prevalence);
        benchmark::DoNotOptimize(pass.step());
        benchmark::DoNotOptimize(pass.nextProbability);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MinimalPass);

}  // namespace

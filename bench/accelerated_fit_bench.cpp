// The fast kernels of the command line's fits:
// - a pass at N = 12, C = 5: the interactive pass (emPass and the fit
//   statistics, which give the next estimates and the log likelihood)
//   against the fast pass, and a minimal pass written here as the floor
//   (repeated multiplication over 8 padded class lanes, nothing else). The
//   fast pass should cost at most 1.5 times the minimal one.
// - the fits of examples/twelve_items.dat, C = 1..5: the interactive loop,
//   plain EM on the fast pass, SQUAREM, and SQUAREM with the polish, from
//   the usual start and from random starts, with the passes (EM maps) and
//   the log likelihood reached per fit as counters.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "analysis/accelerated_fit.h"
#include "analysis/model_fit.h"
#include "analysis/polish_fit.h"
#include "estimation/em_pass.h"
#include "estimation/fast_em_pass.h"
#include "estimation/model_setup.h"
#include "statistics/goodness_of_fit.h"
#include "statistics/random_draws.h"

namespace {

/// The counts of examples/twelve_items.dat (400 pupils, scores 0..12).
const std::vector<double> TWELVE_ITEMS = {36, 49, 58, 31, 36, 30, 39, 20, 27, 14, 24, 25, 11};

/// Random start values as --starts draws them.
Estimates randomEstimates(RandomEngine& engine, int classes) {
    return drawRandomStart(engine, unconstrainedDesign(classes));
}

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
            for (int l = 0; l < LANES; ++l) {
                joint[l] =
                    ((coefficient[k] * prevalence[l]) * power[l]) * complementPower[N - k][l];
                power[l] = power[l] * probability[l];
            }
            // A tree of sums: three additions deep instead of eight.
            const double expected = ((joint[0] + joint[1]) + (joint[2] + joint[3])) +
                                    ((joint[4] + joint[5]) + (joint[6] + joint[7]));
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

// The fits on twelve_items.dat, C = range(0): from the usual start, and
// from RANDOM_STARTS random starts per iteration (the same starts for every
// method). Counters: "passes" the EM maps (or interactive passes) per fit,
// "logL" the mean log likelihood reached.

/// Random starts per iteration of the many-start benchmarks.
constexpr int RANDOM_STARTS = 20;

/// The starts of a benchmark: the usual start alone (range(1) = 0), or
/// RANDOM_STARTS random ones.
std::vector<Estimates> startsOf(const ClassDesign& design, bool random) {
    if (!random) {
        return {startValues(design)};
    }
    std::vector<Estimates> starts;
    for (int s = 0; s < RANDOM_STARTS; ++s) {
        RandomEngine engine(taskSeed(1, classCount(design), RANDOM_START_STREAM, s));
        starts.push_back(randomEstimates(engine, classCount(design)));
    }
    return starts;
}

/// One fit from a start: its passes (EM maps) and log likelihood.
struct FitFigures {
    double passes = 0;
    double logLikelihood = 0;
};

/// Runs `fit` over the starts each iteration; the counters are per fit.
template <class Fit>
void timeFits(benchmark::State& state, Fit fit) {
    const TrialsTable table = trialsTableOfScores(makeScoreTable(12, TWELVE_ITEMS));
    const ClassDesign design = unconstrainedDesign(static_cast<int>(state.range(0)));
    const std::vector<Estimates> starts = startsOf(design, state.range(1) != 0);
    FitFigures total;
    for (auto _ : state) {
        total = FitFigures{};
        for (const Estimates& start : starts) {
            const FitFigures f = fit(table, design, start);
            total.passes += f.passes;
            total.logLikelihood += f.logLikelihood;
        }
        benchmark::DoNotOptimize(total);
    }
    const double fits = static_cast<double>(starts.size());
    state.counters["passes"] = total.passes / fits;
    state.counters["logL"] = total.logLikelihood / fits;
    state.counters["per fit"] = benchmark::Counter(
        fits * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/// Every C = 1..5, from the usual start (0) and from random starts (1).
void fitArguments(benchmark::internal::Benchmark* b) {
    for (int random = 0; random <= 1; ++random) {
        for (int classes = 1; classes <= 5; ++classes) {
            b->Args({classes, random});
        }
    }
    b->ArgNames({"C", "random"})->Unit(benchmark::kMillisecond);
}

/// The interactive loop's fit (emPass and the statistics every pass).
void BM_InteractiveFit(benchmark::State& state) {
    timeFits(state,
             [](const TrialsTable& table, const ClassDesign& design, const Estimates& start) {
                 FitOptions options;
                 options.maxPasses = 3000000;
                 const Outcome<FitResult> fit = fitModel(*table.scores, design, start, options);
                 return FitFigures{fit.value.passes, fit.value.statistics.logLikelihood};
             });
}
BENCHMARK(BM_InteractiveFit)->Apply(fitArguments);

/// Plain EM on the fast pass, to the interactive loop's criterion.
void BM_PlainEmFit(benchmark::State& state) {
    timeFits(state,
             [](const TrialsTable& table, const ClassDesign& design, const Estimates& start) {
                 const Outcome<ModelFit> fit = plainEmFit(table, design, start);
                 return FitFigures{static_cast<double>(fit.value.fit.evaluations),
                                   fit.value.fit.statistics.logLikelihood};
             });
}
BENCHMARK(BM_PlainEmFit)->Apply(fitArguments);

/// SQUAREM on the fast pass.
void BM_AcceleratedFit(benchmark::State& state) {
    timeFits(state,
             [](const TrialsTable& table, const ClassDesign& design, const Estimates& start) {
                 const Outcome<ModelFit> fit = acceleratedFit(table, design, start);
                 return FitFigures{static_cast<double>(fit.value.fit.evaluations),
                                   fit.value.fit.statistics.logLikelihood};
             });
}
BENCHMARK(BM_AcceleratedFit)->Apply(fitArguments);

/// SQUAREM, then the polish (its evaluations counted as passes: each costs
/// about as much as a few passes).
void BM_AcceleratedPolishedFit(benchmark::State& state) {
    timeFits(
        state, [](const TrialsTable& table, const ClassDesign& design, const Estimates& start) {
            const Outcome<ModelFit> fit = acceleratedFit(table, design, start);
            const Outcome<ModelFit> polished = polishFit(table, design, fit.value.fit.estimates);
            return FitFigures{
                static_cast<double>(fit.value.fit.evaluations + polished.value.fit.evaluations),
                polished.value.fit.statistics.logLikelihood};
        });
}
BENCHMARK(BM_AcceleratedPolishedFit)->Apply(fitArguments);

}  // namespace

// The kernels of the model of cases with their own numbers of trials:
// - one EM pass of the cells at N = 12, C = 5 (twelve_items.dat as cells)
//   beside the fast pass of the same score table, and the fast pass of ten
//   classes in its wide lanes;
// - one pass, the log likelihood alone, the derivatives with and without
//   the second ones, and the fit statistics over the grid, on one n of a
//   thousand (1,001 cells) and on every n from 1 to 1,000 (501,500 cells,
//   the most the command line can be given), for C = range(1);
// - whole fits (SQUAREM, then the polish) of three classes on cells of 20 to
//   1,000 trials, with the passes per fit as a counter;
// - the whole analysis (analyseCells) of 1 to 4 classes from 20 starts on
//   cells of 2 to 20 trials, without and with a bootstrap;
// - the same analysis of twelve_items.dat as cells of one n, by its score
//   table (the fast pass, as analysisTableOf gives it) and by the cells'
//   model (trialsTableOf), the one table type either way.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/accelerated_fit.h"
#include "analysis/cells_analysis.h"
#include "analysis/polish_fit.h"
#include "analysis/table_analysis.h"
#include "estimation/analytic_derivatives.h"
#include "estimation/em_pass.h"
#include "estimation/fast_em_pass.h"
#include "estimation/model_setup.h"
#include "estimation/trials_model.h"
#include "statistics/cell_statistics.h"

namespace {

/// The counts of examples/twelve_items.dat (400 pupils, scores 0..12).
const std::vector<double> TWELVE_ITEMS = {36, 49, 58, 31, 36, 30, 39, 20, 27, 14, 24, 25, 11};

/// The cells of twelve_items.dat.
std::vector<CasesCell> twelveItemsCells() {
    std::vector<CasesCell> cells;
    for (int k = 0; k <= 12; ++k) {
        cells.push_back({12, k, TWELVE_ITEMS[static_cast<std::size_t>(k)]});
    }
    return cells;
}

/// ln of a two-class mixture's P(k | n): prevalences 0.6, 0.4, probabilities
/// 0.3 and 0.65.
double mixtureLogProbability(int n, int k, double logCoefficient) {
    const double a = std::log(0.6) + logCoefficient + k * std::log(0.3) + (n - k) * std::log(0.7);
    const double b = std::log(0.4) + logCoefficient + k * std::log(0.65) + (n - k) * std::log(0.35);
    const double top = std::fmax(a, b);
    return top + std::log(std::exp(a - top) + std::exp(b - top));
}

/// The cells of every n of `trials`, 1,000 cases each spread as the mixture
/// says (fractional cases, every cell above 0).
std::vector<CasesCell> mixtureCells(const std::vector<int>& trials) {
    std::vector<CasesCell> cells;
    for (const int n : trials) {
        const std::vector<double> row = logBinomialRow(n);
        for (int k = 0; k <= n; ++k) {
            const double p =
                std::exp(mixtureLogProbability(n, k, row[static_cast<std::size_t>(k)]));
            cells.push_back({n, k, 1000 * p + 1e-9});
        }
    }
    return cells;
}

/// One n of a thousand (0), or every n from 1 to 1,000 (1).
std::vector<CasesCell> largeCells(long which) {
    if (which == 0) {
        return mixtureCells({1000});
    }
    std::vector<int> trials;
    for (int n = 1; n <= 1000; ++n) {
        trials.push_back(n);
    }
    return mixtureCells(trials);
}

/// Estimates of C classes spread over the probabilities, as a fit might
/// hold them midway.
Estimates spreadEstimates(int classes) {
    Estimates e;
    for (int j = 1; j <= classes; ++j) {
        e.prevalence[j] = 1.0 / classes;
        e.positiveProbability[j] = (j - 0.5) / classes;
    }
    return e;
}

void BM_CellsPassTwelveItems(benchmark::State& state) {
    const TrialsTable table = trialsTableOf(twelveItemsCells()).value;
    const ClassDesign design = unconstrainedDesign(5);
    Estimates estimates = spreadEstimates(5);
    for (auto _ : state) {
        benchmark::DoNotOptimize(estimates);
        const Outcome<TrialsPass> pass = trialsEmPass(table, design, estimates);
        benchmark::DoNotOptimize(pass.value.logLikelihood);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CellsPassTwelveItems);

void BM_FastPassTwelveItems(benchmark::State& state) {
    const ScoreTable table = makeScoreTable(12, TWELVE_ITEMS);
    const int classes = static_cast<int>(state.range(0));
    const FastModel model = fastModelOf(table, unconstrainedDesign(classes));
    const Estimates start = spreadEstimates(classes);
    if (classes <= CLASS_LANES) {
        const LaneEstimates lanes = laneEstimatesOf(start, classes);
        for (auto _ : state) {
            benchmark::DoNotOptimize(lanes);
            benchmark::DoNotOptimize(fastEmPass(model, lanes).value.logLikelihood);
        }
    } else {
        const WideLaneEstimates lanes = classLanesOf<WIDE_CLASS_LANES>(start, classes);
        for (auto _ : state) {
            benchmark::DoNotOptimize(lanes);
            benchmark::DoNotOptimize(fastEmPass(model, lanes).value.logLikelihood);
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FastPassTwelveItems)->Arg(5)->Arg(8)->Arg(10)->ArgName("C");

/// Every large kernel on both large designs, C = 2, 5 and 10; items are
/// cells.
void largeArguments(benchmark::internal::Benchmark* b) {
    for (int which = 0; which <= 1; ++which) {
        for (const int classes : {2, 5, 10}) {
            b->Args({which, classes});
        }
    }
    b->ArgNames({"all n", "C"})->Unit(benchmark::kMillisecond);
}

/// Times `kernel(table, design, estimates)` on a large design.
template <class Kernel>
void timeLarge(benchmark::State& state, Kernel kernel) {
    const TrialsTable table = trialsTableOf(largeCells(state.range(0))).value;
    const int classes = static_cast<int>(state.range(1));
    const ClassDesign design = unconstrainedDesign(classes);
    const Estimates estimates = spreadEstimates(classes);
    for (auto _ : state) {
        benchmark::DoNotOptimize(kernel(table, design, estimates));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(table.cases.size()));
}

void BM_CellsPass(benchmark::State& state) {
    timeLarge(state, [](const TrialsTable& t, const ClassDesign& d, const Estimates& e) {
        return trialsEmPass(t, d, e).value.logLikelihood;
    });
}
BENCHMARK(BM_CellsPass)->Apply(largeArguments);

/// The least an E-step by the recursion over k can do, as the floor the pass
/// is measured against: every cell of every n present, the classes in as
/// many lanes as the pass takes (C rounded up to even), a restart from the
/// logarithms every 64 cells and nothing guarded (no gaps, no check of the
/// sum's range, no impossible cells), then the sums of a pass. For the
/// mixture's cells, which it fits.
template <int LANES>
struct ReferenceSums {
    double share[LANES] = {};
    double positives[LANES] = {};
    double logLikelihood = 0;
};

template <int LANES>
ReferenceSums<LANES> referenceRecursion(const TrialsTable& table, int classes, const Estimates& e) {
    alignas(64) double logPrevalence[LANES];
    alignas(64) double logProbability[LANES];
    alignas(64) double logComplement[LANES];
    alignas(64) double ratio[LANES];
    for (int l = 0; l < LANES; ++l) {
        const bool real = l < classes;
        const double p = real ? e.positiveProbability[l + 1] : 0.5;
        logPrevalence[l] = real ? std::log(e.prevalence[l + 1]) : LN_ZERO;
        logProbability[l] = std::log(p);
        logComplement[l] = std::log(1 - p);
        ratio[l] = real ? p / (1 - p) : 0;
    }
    ReferenceSums<LANES> total;
    for (const TrialsGroup& group : table.groups) {
        alignas(64) double u[LANES] = {};
        alignas(64) double share[LANES] = {};
        alignas(64) double positives[LANES] = {};
        double logLikelihood = 0;
        double base = 0;
        const double n = group.trials;
        for (long i = group.firstCell; i < group.firstCell + group.cellCount; ++i) {
            const double k = table.positives[static_cast<std::size_t>(i)];
            const double logCoefficient = table.logCoefficient[static_cast<std::size_t>(i)];
            if ((i - group.firstCell) % 64 == 0) {
                double term[LANES];
                double largest = LN_ZERO;
                for (int l = 0; l < LANES; ++l) {
                    term[l] = logPrevalence[l] + logCoefficient + k * logProbability[l] +
                              (n - k) * logComplement[l];
                    largest = std::max(largest, term[l]);
                }
                for (int l = 0; l < LANES; ++l) {
                    u[l] = l < classes ? std::exp(term[l] - largest) : 0.0;
                }
                base = largest - logCoefficient;
            } else {
                for (int l = 0; l < LANES; ++l) {
                    u[l] *= ratio[l];
                }
            }
            double sum = 0;
            for (int l = 0; l < LANES; ++l) {
                sum += u[l];
            }
            const double cases = table.cases[static_cast<std::size_t>(i)];
            logLikelihood += cases * ((base + logCoefficient) + std::log(sum));
            const double scale = cases / sum;
            for (int l = 0; l < LANES; ++l) {
                const double weight = u[l] * scale;
                share[l] += weight;
                positives[l] += weight * k;
            }
        }
        for (int l = 0; l < LANES; ++l) {
            total.share[l] += share[l];
            total.positives[l] += positives[l];
        }
        total.logLikelihood += logLikelihood;
    }
    return total;
}

/// The reference recursion on the large designs of 2 and 5 classes; items
/// are cells, so that its time per cell and class stands beside the pass's.
void BM_CellsPassRecursionReference(benchmark::State& state) {
    timeLarge(state, [](const TrialsTable& t, const ClassDesign& d, const Estimates& e) {
        const int classes = classCount(d);
        return classes <= 2 ? referenceRecursion<2>(t, classes, e).logLikelihood
                            : referenceRecursion<6>(t, classes, e).logLikelihood;
    });
}
BENCHMARK(BM_CellsPassRecursionReference)
    ->Args({0, 2})
    ->Args({0, 5})
    ->Args({1, 2})
    ->Args({1, 5})
    ->ArgNames({"all n", "C"})
    ->Unit(benchmark::kMillisecond);

void BM_CellsLogLikelihood(benchmark::State& state) {
    timeLarge(state, [](const TrialsTable& t, const ClassDesign& d, const Estimates& e) {
        return trialsLogLikelihood(t, classCount(d), e).value;
    });
}
BENCHMARK(BM_CellsLogLikelihood)->Apply(largeArguments);

void BM_CellsGradient(benchmark::State& state) {
    timeLarge(state, [](const TrialsTable& t, const ClassDesign& d, const Estimates& e) {
        return modelDerivatives(t, classCount(d), e, false).value.gradient[1];
    });
}
BENCHMARK(BM_CellsGradient)->Apply(largeArguments);

void BM_CellsHessian(benchmark::State& state) {
    timeLarge(state, [](const TrialsTable& t, const ClassDesign& d, const Estimates& e) {
        return modelDerivatives(t, classCount(d), e, true).value.hessian[1][1];
    });
}
BENCHMARK(BM_CellsHessian)->Apply(largeArguments);

void BM_CellsStatistics(benchmark::State& state) {
    timeLarge(state, [](const TrialsTable& t, const ClassDesign& d, const Estimates& e) {
        return cellFitStatistics(t, d, e).value.pearsonChiSquare;
    });
}
BENCHMARK(BM_CellsStatistics)->Apply(largeArguments);

/// Preparing the table of the cells (sorting, merging, the coefficients).
void BM_TrialsTableOf(benchmark::State& state) {
    const std::vector<CasesCell> cells = largeCells(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(trialsTableOf(cells).value.totalCases);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(cells.size()));
}
BENCHMARK(BM_TrialsTableOf)->Arg(0)->Arg(1)->ArgName("all n")->Unit(benchmark::kMillisecond);

/// SQUAREM and the polish of three classes on cells of 20, 100, 500 and
/// 1,000 trials, 1,000 cases each; "passes" counts the EM maps and the
/// polish's evaluations.
void BM_CellsFit(benchmark::State& state) {
    const TrialsTable table = trialsTableOf(mixtureCells({20, 100, 500, 1000})).value;
    const ClassDesign design = unconstrainedDesign(static_cast<int>(state.range(0)));
    double passes = 0;
    double logLikelihood = 0;
    for (auto _ : state) {
        const Outcome<ModelFit> fit = acceleratedFit(table, design, startValues(design));
        const Outcome<ModelFit> polished = polishFit(table, design, fit.value.fit.estimates);
        passes = static_cast<double>(fit.value.fit.evaluations + polished.value.fit.evaluations);
        logLikelihood = polished.value.fit.statistics.logLikelihood;
        benchmark::DoNotOptimize(polished.value);
    }
    state.counters["passes"] = passes;
    state.counters["logL"] = logLikelihood;
}
BENCHMARK(BM_CellsFit)->Arg(2)->Arg(3)->ArgName("C")->Unit(benchmark::kMillisecond);

/// The whole analysis of talven fit's defaults on cells of 2 to 20 trials
/// (a 20-item test with missing answers): 1 to 4 classes from 20 random
/// starts, on one thread, and with range(0) bootstrap replicates.
void BM_AnalyseCells(benchmark::State& state) {
    std::vector<int> trials;
    for (int n = 2; n <= 20; ++n) {
        trials.push_back(n);
    }
    const std::vector<CasesCell> cells = mixtureCells(trials);
    std::vector<ClassDesign> designs;
    for (int c = 1; c <= 4; ++c) {
        designs.push_back(unconstrainedDesign(c));
    }
    AnalysisOptions options;
    options.method = FitMethod::ACCELERATED;
    options.randomStarts = DEFAULT_RANDOM_STARTS;
    options.replicates = static_cast<int>(state.range(0));
    options.orderClasses = true;
    for (auto _ : state) {
        const Outcome<CellsAnalysis> analysis = analyseCells(cells, designs, options);
        benchmark::DoNotOptimize(analysis.value.models);
    }
}
BENCHMARK(BM_AnalyseCells)->Arg(0)->Arg(20)->ArgName("B")->Unit(benchmark::kMillisecond);

/// The whole analysis of talven fit's defaults (1 to 4 classes from 20
/// random starts, one thread) of twelve_items.dat's cells of one n = 12:
/// range(0) = 1 by the score table the table carries (analysisTableOf, the
/// fast pass: what analyseCells takes), 0 by the cells' model of the same
/// cells (trialsTableOf).
void BM_AnalyseOneNumberOfTrials(benchmark::State& state) {
    const std::vector<CasesCell> cells = twelveItemsCells();
    const TrialsTable table =
        state.range(0) != 0 ? analysisTableOf(cells).value : trialsTableOf(cells).value;
    std::vector<ClassDesign> designs;
    for (int c = 1; c <= 4; ++c) {
        designs.push_back(unconstrainedDesign(c));
    }
    AnalysisOptions options;
    options.method = FitMethod::ACCELERATED;
    options.randomStarts = DEFAULT_RANDOM_STARTS;
    options.orderClasses = true;
    for (auto _ : state) {
        const Outcome<std::vector<FitRecord>> records = analyseTable(table, designs, options);
        benchmark::DoNotOptimize(records.value);
    }
}
BENCHMARK(BM_AnalyseOneNumberOfTrials)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("score table")
    ->Unit(benchmark::kMillisecond);

}  // namespace

// The bootstrap:
// - one replicate (its table drawn, refitted with 2 and 3 classes) of the
//   two- and three-class fits of twelve_items.dat's proportions at 1e3 to
//   1e11 cases: the table is drawn by one binomial per score, so the time
//   stays flat in the cases (it grew by one uniform per case);
// - one replicate of cells of every n from 2 to 100 at 1e5 and 1e9 cases;
// - the BLRT's calibration: R simulated sets of one class (N = 12, p = 0.4,
//   500 cases) fitted with 1 and 2 classes and bootstrapped with B = 99;
//   "rejected" is the share with the BLRT p value at most 0.05, which a
//   calibrated test holds near 0.05 (its binomial standard error beside it).

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "analysis/bootstrap.h"
#include "analysis/cells_analysis.h"
#include "analysis/table_analysis.h"
#include "estimation/model_setup.h"
#include "estimation/trials_model.h"
#include "statistics/random_draws.h"

namespace {

/// The counts of examples/twelve_items.dat (400 pupils, scores 0..12).
const std::vector<double> TWELVE_ITEMS = {36, 49, 58, 31, 36, 30, 39, 20, 27, 14, 24, 25, 11};

/// The options of talven fit's accelerated analysis, on one thread.
AnalysisOptions acceleratedOptions(int replicates, int randomStarts) {
    AnalysisOptions options;
    options.method = FitMethod::ACCELERATED;
    options.randomStarts = randomStarts;
    options.replicates = replicates;
    options.orderClasses = true;
    return options;
}

std::vector<ClassDesign> designsOf(int fewest, int most) {
    std::vector<ClassDesign> designs;
    for (int c = fewest; c <= most; ++c) {
        designs.push_back(unconstrainedDesign(c));
    }
    return designs;
}

/// range(1) replicates of the 2- and 3-class fits of twelve_items.dat's
/// proportions scaled to range(0) = log10 of the cases; items are
/// replicates (their fits vary with the table drawn: 16 give a steady mean).
void BM_BootstrapReplicate(benchmark::State& state) {
    const double cases = std::pow(10.0, static_cast<double>(state.range(0)));
    std::vector<double> counts;
    for (const double c : TWELVE_ITEMS) {
        counts.push_back(std::round(c / 400 * cases));
    }
    const TrialsTable table = trialsTableOfScores(makeScoreTable(12, counts));
    const std::vector<ClassDesign> designs = designsOf(2, 3);
    const std::vector<FitRecord> records =
        analyseTable(table, designs, acceleratedOptions(0, 10)).value;
    const AnalysisOptions options = acceleratedOptions(static_cast<int>(state.range(1)), 10);
    for (auto _ : state) {
        benchmark::DoNotOptimize(bootstrapModels(table, records, designs, options).value);
    }
    state.counters["cases"] = table.totalCases;
    state.SetItemsProcessed(state.iterations() * state.range(1));
}
BENCHMARK(BM_BootstrapReplicate)
    ->ArgsProduct({{3, 5, 7, 9, 11}, {16}})
    ->ArgNames({"log10 cases", "B"})
    ->Unit(benchmark::kMillisecond);

/// One replicate of the 2- and 3-class fits of cells of every n from 2 to
/// 100, range(0) = log10 of the cases spread over the n.
void BM_CellsBootstrapReplicate(benchmark::State& state) {
    const double cases = std::pow(10.0, static_cast<double>(state.range(0)));
    std::vector<CasesCell> cells;
    for (int n = 2; n <= 100; ++n) {
        const std::vector<double> row = logBinomialRow(n);
        for (int k = 0; k <= n; ++k) {
            const double a = std::log(0.6) + row[static_cast<std::size_t>(k)] + k * std::log(0.3) +
                             (n - k) * std::log(0.7);
            const double b = std::log(0.4) + row[static_cast<std::size_t>(k)] + k * std::log(0.65) +
                             (n - k) * std::log(0.35);
            cells.push_back({n, k, std::round(cases / 99 * (std::exp(a) + std::exp(b)))});
        }
    }
    const std::vector<ClassDesign> designs = designsOf(2, 3);
    const CellsAnalysis analysis = analyseCells(cells, designs, acceleratedOptions(0, 10)).value;
    const AnalysisOptions options = acceleratedOptions(1, 10);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            bootstrapModels(analysis.trials, analysis.models, designs, options).value);
    }
    state.counters["cases"] = analysis.trials.totalCases;
}
BENCHMARK(BM_CellsBootstrapReplicate)
    ->Arg(5)
    ->Arg(9)
    ->ArgName("log10 cases")
    ->Unit(benchmark::kMillisecond);

/// The BLRT of 1 against 2 classes on range(0) simulated sets of one class,
/// on 6 threads (the p values do not depend on them).
void BM_BlrtNullRejections(benchmark::State& state) {
    const int sets = static_cast<int>(state.range(0));
    double rejected = 0;
    double tested = 0;
    for (auto _ : state) {
        rejected = 0;
        tested = 0;
        for (int s = 0; s < sets; ++s) {
            RandomEngine engine(taskSeed(2027, 1, BOOTSTRAP_STREAM, static_cast<std::uint64_t>(s)));
            std::vector<double> binomial;
            for (int k = 0; k <= 12; ++k) {
                binomial.push_back(std::exp(std::lgamma(13.0) - std::lgamma(k + 1.0) -
                                            std::lgamma(13.0 - k) + k * std::log(0.4) +
                                            (12 - k) * std::log(0.6)));
            }
            const ScoreTable table = makeScoreTable(12, drawMultinomial(engine, 500, binomial));
            AnalysisOptions options = acceleratedOptions(99, 5);
            options.seed = static_cast<std::uint64_t>(s) + 1;
            options.threads = 6;
            const Outcome<std::vector<FitRecord>> analysis =
                analyseTable(trialsTableOfScores(table), designsOf(1, 2), options);
            if (!analysis.ok()) {
                continue;
            }
            const FitRecord& two = analysis.value[1];
            if (two.bootstrap && two.bootstrap->blrtP) {
                tested += 1;
                rejected += *two.bootstrap->blrtP <= 0.05 ? 1 : 0;
            }
        }
    }
    const double share = tested > 0 ? rejected / tested : 0;
    state.counters["sets"] = tested;
    state.counters["rejected"] = share;
    state.counters["se"] = tested > 0 ? std::sqrt(0.05 * 0.95 / tested) : 0;
}
BENCHMARK(BM_BlrtNullRejections)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

// The default fit's figures against exact references, over the random
// tables of random_tables.h (fitted on every processor, one table per task):
//
// BM_FitAloneAtTheBestMaximum: every C = 2..5 the table identifies fitted
// as `talven fit DATA -c C` fits it (alone) and as `-c 1-C` does (in a
// range), each against the best known maximum: the best of
// REFERENCE_STARTS random starts, each to its maximum and polished, and of
// the two fits. Counters: alone_at_best, range_at_best (shares within 1e-6
// of it; the goal of alone is 99 %), coinciding_below (fits alone reported
// with two coinciding classes below it), and the seconds per table alone.
//
// BM_StandardErrorsAgainstExactInformation: the default fit of every C of
// the table; of the models whose standard errors are "ok", the share whose
// every standard error (the derived prevalence's too) agrees to 1e-6
// relative with the exact observed information (se_exact), to 1 % (se_1pc)
// and to 10 % (se_10pc); the exact information is taken from central
// differences of the analytic gradient at steps h, h / 2 and h / 4 with
// two rounds of Richardson's extrapolation,
// independent of the second derivatives' formulas. false_ok: the share of
// models reported "ok" whose exact matrix has a condition number of 1e8 or
// more or is not negative definite (by the differences); ill_shown_ok: of
// the models whose closed-form matrix is so, the share reported "ok".

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "analysis/table_analysis.h"
#include "analysis/task_runner.h"
#include "cli/command_line.h"
#include "cli/fit_command.h"
#include "estimation/analytic_derivatives.h"
#include "estimation/parameter_errors.h"
#include "random_tables.h"
#include "support/difference_information.h"

namespace {

/// Random starts of the best known maximum of each model.
constexpr int REFERENCE_STARTS = 400;

/// Within this of the best known maximum: at it.
constexpr double AT_BEST = 1e-6;

double logLikelihoodOf(const FitRecord& record) {
    return record.fitted() ? record.fit.statistics.logLikelihood : -HUGE_VAL;
}

bool coinciding(const FitRecord& record) {
    for (const SolutionWarning& warning : record.warnings) {
        if (warning.kind == SolutionWarningKind::CLASSES_COINCIDE) {
            return true;
        }
    }
    return false;
}

struct MaximaCount {
    int models = 0;
    int aloneAtBest = 0;
    int rangeAtBest = 0;
    int coincidingBelow = 0;
    double aloneSeconds = 0;
};

MaximaCount countMaxima(std::uint64_t index, const AnalysisOptions& defaults) {
    const ScoreTable table = randomTable(index);
    MaximaCount count;
    if (!(table.totalCases > 0)) {
        return count;
    }
    const std::vector<ClassDesign> designs = identifiedDesigns(table);
    const Outcome<std::vector<FitRecord>> range =
        analyseTable(trialsTableOfScores(table), designs, defaults);
    for (std::size_t m = 1; m < designs.size(); ++m) {
        const auto start = std::chrono::steady_clock::now();
        const Outcome<std::vector<FitRecord>> alone =
            analyseTable(trialsTableOfScores(table), {designs[m]}, defaults);
        count.aloneSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double aloneL = logLikelihoodOf(alone.value[0]);
        const double rangeL = logLikelihoodOf(range.value[m]);
        const double best =
            std::max({referenceMaximum(table, designs[m], REFERENCE_STARTS), aloneL, rangeL}) -
            AT_BEST;
        ++count.models;
        count.aloneAtBest += aloneL >= best ? 1 : 0;
        count.rangeAtBest += rangeL >= best ? 1 : 0;
        count.coincidingBelow += aloneL < best && coinciding(alone.value[0]) ? 1 : 0;
    }
    return count;
}

void BM_FitAloneAtTheBestMaximum(benchmark::State& state) {
    const auto tables = static_cast<std::size_t>(state.range(0));
    const AnalysisOptions defaults = commandLineOptions({});
    MaximaCount total;
    for (auto _ : state) {
        total = MaximaCount{};
        const Outcome<std::vector<MaximaCount>> counts = runTasks<MaximaCount>(
            tables, availableProcessors(), [&](std::size_t t) { return countMaxima(t, defaults); });
        for (const MaximaCount& count : counts.value) {
            total.models += count.models;
            total.aloneAtBest += count.aloneAtBest;
            total.rangeAtBest += count.rangeAtBest;
            total.coincidingBelow += count.coincidingBelow;
            total.aloneSeconds += count.aloneSeconds;
        }
    }
    const double models = total.models;
    state.counters["models"] = models;
    state.counters["alone_at_best"] = total.aloneAtBest / models;
    state.counters["range_at_best"] = total.rangeAtBest / models;
    state.counters["coinciding_below"] = total.coincidingBelow;
    state.counters["alone_s_per_table"] = total.aloneSeconds / static_cast<double>(tables);
}
BENCHMARK(BM_FitAloneAtTheBestMaximum)
    ->Arg(300)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

/// The exact observed information's matrix of the layout's free
/// parameters: the differences of the analytic gradient, made symmetric.
FreeMatrix exactHessian(const ScoreTable& table, int classes, const Estimates& e,
                        const FreeParameterLayout& layout) {
    FreeMatrix h = reference::informationByDifferences(table, classes, e, layout);
    for (int i = 1; i <= layout.total; ++i) {
        for (int j = i + 1; j <= layout.total; ++j) {
            const double mean = (h.entry[i][j] + h.entry[j][i]) / 2;
            h.entry[i][j] = mean;
            h.entry[j][i] = mean;
        }
    }
    return h;
}

struct ErrorsCount {
    int ok = 0;
    int exact = 0;
    int withinPercent = 0;
    int withinTenPercent = 0;
    int falseOk = 0;
    int ill = 0;
    int illOk = 0;
};

ErrorsCount countErrors(std::uint64_t index, const AnalysisOptions& defaults) {
    const ScoreTable table = randomTable(index, 7);
    ErrorsCount count;
    if (!(table.totalCases > 0)) {
        return count;
    }
    const Outcome<std::vector<FitRecord>> records =
        analyseTable(trialsTableOfScores(table), identifiedDesigns(table), defaults);
    for (const FitRecord& record : records.value) {
        const StandardErrors& errors = record.errors;
        if (!record.fitted() || errors.failed || errors.parameters == 0) {
            continue;
        }
        // Ill-conditioned by the exact matrix (the closed-form second
        // derivatives): reported so, or "ok".
        const Outcome<ModelDerivatives> d = modelDerivatives(
            trialsTableOfScores(table), record.classes(), record.fit.estimates, true);
        if (d.ok()) {
            const FreeVector exactValues =
                symmetricEigenvalues(freeHessian(errors.layout, d.value), errors.layout.total);
            double top = 0;
            double bottom = HUGE_VAL;
            bool definite = true;
            for (int k = 1; k <= errors.layout.total; ++k) {
                top = std::max(top, std::fabs(exactValues.value[k]));
                bottom = std::min(bottom, std::fabs(exactValues.value[k]));
                definite = definite && exactValues.value[k] < 0;
            }
            if (!definite || !(top / bottom < UNRELIABLE_CONDITION_NUMBER)) {
                ++count.ill;
                count.illOk += standardErrorsUnreliable(errors) ? 0 : 1;
            }
        }
        if (standardErrorsUnreliable(errors)) {
            continue;
        }
        ++count.ok;
        const FreeParameterLayout& layout = errors.layout;
        const FreeMatrix h = exactHessian(table, record.classes(), record.fit.estimates, layout);
        const FreeVector eigenvalues = symmetricEigenvalues(h, layout.total);
        double largest = 0;
        double smallest = HUGE_VAL;
        bool negative = true;
        for (int k = 1; k <= layout.total; ++k) {
            largest = std::max(largest, std::fabs(eigenvalues.value[k]));
            smallest = std::min(smallest, std::fabs(eigenvalues.value[k]));
            negative = negative && eigenvalues.value[k] < 0;
        }
        if (!negative || !(largest / smallest < UNRELIABLE_CONDITION_NUMBER)) {
            ++count.falseOk;
            continue;
        }
        const MatrixInverse inverse = invertMatrix(h, layout.total);
        double worst = 0;
        const auto compare = [&](double variance, double reported) {
            const double exact = std::sqrt(variance);
            worst = std::max(worst, std::fabs(reported - exact) / exact);
        };
        for (int k = 1; k <= layout.total; ++k) {
            compare(-inverse.inverse.entry[k][k], std::sqrt(errors.variance.value[k]));
        }
        if (layout.dependentClass != NO_DEPENDENT_CLASS && layout.prevalenceParameters > 0) {
            double variance = 0;
            for (int a = 1; a <= layout.prevalenceParameters; ++a) {
                for (int b = 1; b <= layout.prevalenceParameters; ++b) {
                    variance -= inverse.inverse.entry[a][b];
                }
            }
            compare(variance, errors.prevalence[layout.dependentClass]);
        }
        count.exact += worst <= 1e-6 ? 1 : 0;
        count.withinPercent += worst <= 0.01 ? 1 : 0;
        count.withinTenPercent += worst <= 0.1 ? 1 : 0;
    }
    return count;
}

void BM_StandardErrorsAgainstExactInformation(benchmark::State& state) {
    const auto tables = static_cast<std::size_t>(state.range(0));
    const AnalysisOptions defaults = commandLineOptions({});
    ErrorsCount total;
    for (auto _ : state) {
        total = ErrorsCount{};
        const Outcome<std::vector<ErrorsCount>> counts = runTasks<ErrorsCount>(
            tables, availableProcessors(), [&](std::size_t t) { return countErrors(t, defaults); });
        for (const ErrorsCount& count : counts.value) {
            total.ok += count.ok;
            total.exact += count.exact;
            total.withinPercent += count.withinPercent;
            total.withinTenPercent += count.withinTenPercent;
            total.falseOk += count.falseOk;
            total.ill += count.ill;
            total.illOk += count.illOk;
        }
    }
    const double ok = total.ok;
    const double compared = total.ok - total.falseOk;
    state.counters["ok_models"] = ok;
    state.counters["se_exact"] = total.exact / compared;
    state.counters["se_1pc"] = total.withinPercent / compared;
    state.counters["se_10pc"] = total.withinTenPercent / compared;
    state.counters["false_ok"] = total.falseOk / ok;
    state.counters["ill_models"] = total.ill;
    state.counters["ill_shown_ok"] = total.illOk / static_cast<double>(total.ill);
}
BENCHMARK(BM_StandardErrorsAgainstExactInformation)
    ->Arg(600)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace

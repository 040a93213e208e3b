#include "analysis/accelerated_starts.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "analysis/bootstrap.h"
#include "estimation/em_pass.h"
#include "estimation/model_setup.h"
#include "statistics/cell_statistics.h"

namespace {

/// How far a split moves the two halves' probabilities apart: the first
/// half goes down by this share of p, the second up by this share of 1 - p.
constexpr double SPLIT_SPREADS[] = {0.1, 0.5};

/// P(positive) of the class a start puts at each end of the scale.
constexpr double LOW_END_PROBABILITY = 0.01;
constexpr double HIGH_END_PROBABILITY = 0.99;

/// The least prevalence of the class a start puts at an end of the scale:
/// where the fewer classes leave little or nothing unexplained there, a
/// small class at a bound of P may still hold the maximum.
constexpr double LEAST_END_SHARE = 0.005;

/// P(positive) of the empty class of a fit of one class fewer: the
/// likelihood does not depend on it.
constexpr double EMPTY_CLASS_PROBABILITY = 0.5;

/// How much of the statistics a start's fit takes: all of them, or of
/// cells only the log likelihood (the accelerated fit's, to the bit the
/// statistics' own) and the degrees of freedom, which rank the starts; the
/// statistics over the grid of every k of every n cost more than the fit.
enum class StartStatistics { ALL, RANKING };

/// The result of a start's fit (acceleratedFit's or polishFit's, which
/// hold the log likelihood alone) with the statistics asked for (of a score
/// table always all of them).
Outcome<FitResult> startResultAt(const TrialsTable& table, const ModelFit& fit,
                                 StartStatistics asked) {
    if (table.scores || asked == StartStatistics::ALL) {
        return fitResultAt(table, fit.design, fit.fit.estimates, fit.fit.evaluations, fit.fit.stop);
    }
    Outcome<FitResult> outcome;
    FitResult& r = outcome.value;
    r.estimates = fit.fit.estimates;
    r.evaluations = fit.fit.evaluations;
    r.passes = static_cast<float>(std::min(fit.fit.evaluations, PASS_COUNTER_LIMIT));
    r.stop = fit.fit.stop;
    r.statistics.logLikelihood = fit.fit.statistics.logLikelihood;
    r.statistics.degreesOfFreedom = cellDegreesOfFreedom(table, fit.design);
    r.previousLogLikelihood = fit.fit.statistics.logLikelihood;
    return outcome;
}

/// The log likelihood of estimates as the accelerated fit's pass takes it:
/// of a score table its statistics' kernel, of cells the cells' (to the bit
/// what their statistics sum).
double passLogLikelihood(const TrialsTable& table, const ClassDesign& design,
                         const Estimates& estimates) {
    if (table.scores) {
        const ModelProbabilities probabilities =
            modelProbabilities(*table.scores, classCount(design), estimates);
        return fitStatistics(*table.scores, design, probabilities).value.logLikelihood;
    }
    return trialsLogLikelihood(table, classCount(design), estimates).value;
}

/// The statistics a start's fit holds are the ranking's alone: of cells,
/// when asked so.
bool rankingOnlyOf(const TrialsTable& table, StartStatistics statistics) {
    return !table.scores && statistics == StartStatistics::RANKING;
}

/// The fit of one start as the accelerated fit (or the polish) left it,
/// with the statistics asked for; its evaluations are the fit's.
Outcome<ModelFit> withStatistics(const TrialsTable& table, const Outcome<ModelFit>& fit,
                                 StartStatistics statistics = StartStatistics::ALL) {
    Outcome<ModelFit> m = fit;
    m.value.convergence.evaluations = fit.value.fit.evaluations;
    m.value.rankingOnly = false;
    if (!fit.ok()) {
        return m;
    }
    const Outcome<FitResult> result = startResultAt(table, fit.value, statistics);
    m.value.fit = result.value;
    m.failure = result.failure;
    m.value.rankingOnly = rankingOnlyOf(table, statistics);
    return m;
}

/// The free prevalences of classes 1..c - 1 of `design`, summed.
double freePrevalenceOf(const ClassDesign& design, const Estimates& estimates, int c) {
    double sum = 0;
    // Classes are numbered from 1, and class c is left out because it is the one about to be
    // added.
    for (int j = 1; j < c; ++j) {
        if (!design.prevalenceFixed[j]) {
            sum += estimates.prevalence[j];
        }
    }
    return sum;
}

/// Estimates of C - 1 classes as C: class C and beyond cleared.
Estimates fewerClassesOf(const Estimates& fewer, int c) {
    Estimates e = fewer;
    // The bound includes MAX_CLASSES since index 0 is not used for a class. Clearing everything
    // from c on keeps leftover values of unused classes out of the new starts.
    for (int j = c; j <= MAX_CLASSES; ++j) {
        e.prevalence[j] = 0;
        e.positiveProbability[j] = 0;
    }
    return e;
}

/// The ends of the scale: no trial positive (k = 0), every trial positive
/// (k = n).
enum class ScaleEnd { LOW, HIGH };

/// What the cases at one end of the scale have beyond what a fit of fewer
/// classes expects there, as a share of all cases: of cells, over every n.
double excessAtEnd(const TrialsTable& table, const ModelFit& fewer, ScaleEnd end) {
    if (table.scores) {
        const ScoreTable& scores = *table.scores;
        const int k = end == ScaleEnd::LOW ? 0 : trialCount(scores);
        return scores.observedProportion[k] - fewer.fit.probabilities.expectedProportion[k];
    }
    if (!(table.totalCases > 0)) {
        return 0;
    }
    const std::vector<CasesCell> grid = cellGrid(table);
    const std::vector<double> expected =
        expectedCellCases(table, classCount(fewer.design), fewer.fit.estimates);
    double excess = 0;
    for (const TrialsGroup& group : table.groups) {
        const long at = group.firstGridCell + (end == ScaleEnd::LOW ? 0 : group.trials);
        excess += grid[static_cast<std::size_t>(at)].cases - expected[static_cast<std::size_t>(at)];
    }
    return excess / table.totalCases;
}

/// The statistics of a fit that the interactive program's refuse only
/// because an observed score is expected below the range of a double: the
/// Pearson chi-square beyond it, left infinite, and the LR chi-square taken
/// in logarithms (lrChiSquareInLogs). The interactive program stops there;
/// the accelerated method reports the finite figures.
Outcome<FitStatistics> statisticsBeyondOverflow(const ScoreTable& table,
                                                const ModelProbabilities& probabilities,
                                                Outcome<FitStatistics> statistics) {
    FitStatistics& s = statistics.value;
    if (statistics.failure.kind != FailureKind::OVERFLOW || !std::isfinite(s.logLikelihood)) {
        return statistics;
    }
    if (std::isinf(s.lrChiSquare)) {
        s.lrChiSquare = lrChiSquareInLogs(table, probabilities);
    }
    if (std::isfinite(s.lrChiSquare)) {
        statistics.failure = {};
    }
    return statistics;
}

/// fitResultAt of a score table.
Outcome<FitResult> scoreFitResultAt(const ScoreTable& table, const ClassDesign& design,
                                    const Estimates& estimates, long evaluations, FitStop stop) {
    Outcome<FitResult> outcome;
    FitResult& r = outcome.value;
    r.estimates = estimates;
    r.evaluations = evaluations;
    r.passes = static_cast<float>(std::min(evaluations, PASS_COUNTER_LIMIT));
    r.stop = stop;
    r.probabilities = modelProbabilities(table, classCount(design), estimates);
    const Outcome<FitStatistics> statistics = statisticsBeyondOverflow(
        table, r.probabilities, fitStatistics(table, design, r.probabilities));
    r.statistics = statistics.value;
    r.logLikelihoodChange = 0;
    r.previousLogLikelihood = statistics.value.logLikelihood;
    if (!statistics.ok()) {
        outcome.failure = statistics.failure;
        outcome.failure.step = FailureStep::FINAL_STATISTICS;
    }
    return outcome;
}

}  // namespace

Outcome<FitResult> fitResultAt(const TrialsTable& table, const ClassDesign& design,
                               const Estimates& estimates, long evaluations, FitStop stop) {
    if (table.scores) {
        return scoreFitResultAt(*table.scores, design, estimates, evaluations, stop);
    }
    Outcome<FitResult> outcome;
    FitResult& r = outcome.value;
    r.estimates = estimates;
    r.evaluations = evaluations;
    r.passes = static_cast<float>(std::min(evaluations, PASS_COUNTER_LIMIT));
    r.stop = stop;
    const Outcome<FitStatistics> statistics = cellFitStatistics(table, design, estimates);
    r.statistics = statistics.value;
    r.logLikelihoodChange = 0;
    r.previousLogLikelihood = statistics.value.logLikelihood;
    if (!statistics.ok()) {
        outcome.failure = statistics.failure;
        outcome.failure.step = FailureStep::FINAL_STATISTICS;
    }
    return outcome;
}

Outcome<ModelFit> polishedFit(const TrialsTable& table, const Outcome<ModelFit>& fit,
                              const PolishOptions& options) {
    if (!converged(fit)) {
        return fit;
    }
    const ModelFit& from = fit.value;
    const Outcome<ModelFit> polish = polishFit(table, from.design, from.fit.estimates, options);
    if (!polish.ok()) {
        return fit;
    }
    const Outcome<FitResult> result =
        fitResultAt(table, from.design, polish.value.fit.estimates,
                    from.fit.evaluations + polish.value.fit.evaluations, FitStop::CRITERION);
    if (!result.ok()) {
        return fit;
    }
    // The polish's ending, gradient and steps, with the statistics at its
    // end and the evaluations of both.
    Outcome<ModelFit> polished = polish;
    polished.value.fit = result.value;
    polished.value.convergence.emPasses = from.convergence.emPasses;
    polished.value.convergence.evaluations = result.value.evaluations;
    polished.value.rankingOnly = false;
    return polished;
}

std::vector<DesignedStart> startsFromFewerClasses(const TrialsTable& table,
                                                  const ClassDesign& design,
                                                  const Outcome<ModelFit>& fewer) {
    std::vector<DesignedStart> starts;
    if (!fewer.ok() || !givesStartsTo(fewer.value.design, design)) {
        return starts;
    }
    const int c = classCount(design);
    const Estimates e = fewerClassesOf(fewer.value.fit.estimates, c);
    for (double spread : SPLIT_SPREADS) {
        for (int j = 1; j < c; ++j) {
            if (design.prevalenceFixed[j] || !(e.prevalence[j] > 0)) {
                continue;
            }
            Estimates split = e;
            const double p = e.positiveProbability[j];
            split.prevalence[j] = e.prevalence[j] / 2;
            split.prevalence[c] = e.prevalence[j] / 2;
            if (!design.probabilityFixed[j]) {
                split.positiveProbability[j] = p * (1 - spread);
            }
            split.positiveProbability[c] = p + (1 - p) * spread;
            starts.push_back({design, split});
        }
    }
    // A class at each end takes what the fewer classes leave unexplained
    // there (at least LEAST_END_SHARE), from the free prevalences in
    // proportion.
    const double free = freePrevalenceOf(design, e, c);
    for (ScaleEnd atEnd : {ScaleEnd::LOW, ScaleEnd::HIGH}) {
        const double share =
            std::min(std::max(excessAtEnd(table, fewer.value, atEnd), LEAST_END_SHARE), free / 2);
        if (!(share > 0)) {
            continue;
        }
        Estimates end = e;
        for (int j = 1; j < c; ++j) {
            if (!design.prevalenceFixed[j]) {
                end.prevalence[j] = e.prevalence[j] * ((free - share) / free);
            }
        }
        end.prevalence[c] = share;
        end.positiveProbability[c] =
            atEnd == ScaleEnd::LOW ? LOW_END_PROBABILITY : HIGH_END_PROBABILITY;
        starts.push_back({design, end});
    }
    return starts;
}

Outcome<ModelFit> fewerClassesFit(const TrialsTable& table, const ClassDesign& design,
                                  const Outcome<ModelFit>& fewer) {
    const ModelFit& from = fewer.value;
    const int c = classCount(design);
    Estimates e = fewerClassesOf(from.fit.estimates, c);
    e.positiveProbability[c] = EMPTY_CLASS_PROBABILITY;
    const Outcome<FitResult> result =
        fitResultAt(table, design, e, from.fit.evaluations, FitStop::CRITERION);
    Outcome<ModelFit> m;
    m.failure = result.failure;
    m.value.design = design;
    m.value.fit = result.value;
    m.value.convergence = from.convergence;
    m.value.convergence.method = FitMethod::ACCELERATED;
    m.value.convergence.evaluations = from.fit.evaluations;
    m.value.convergence.largestGradient = largestGradientAt(table, design, e);
    m.value.convergence.ending = FitEnding::FEWER_CLASSES;
    return m;
}

Outcome<ModelFit> notBelowFewer(const TrialsTable& table, const ClassDesign& design,
                                const Outcome<ModelFit>& best, const Outcome<ModelFit>* fewer) {
    if (fewer == nullptr || !converged(*fewer) || !givesStartsTo(fewer->value.design, design)) {
        return best;
    }
    // A fit that failed stays a failure: its design may not hold a fit.
    const double floor = fewer->value.fit.statistics.logLikelihood;
    if (!best.ok() || best.value.fit.statistics.logLikelihood >= floor) {
        return best;
    }
    const Outcome<ModelFit> embedded = fewerClassesFit(table, design, *fewer);
    if (!embedded.ok()) {
        return best;
    }
    // The polish may yet move cases into the empty class.
    const Outcome<ModelFit> polished = polishedFit(table, embedded, PolishOptions{});
    return polished.value.fit.statistics.logLikelihood > floor ? polished : embedded;
}

Outcome<ModelFit> continuedStartFit(const TrialsTable& table, const Outcome<ModelFit>& cut,
                                    const AcceleratedFitOptions& options) {
    const ModelFit& from = cut.value;
    if (!cut.ok() || from.convergence.ending != FitEnding::EVALUATION_LIMIT ||
        from.fit.evaluations >= options.maxEvaluations) {
        return cut;
    }
    // A run still short of its end after many evaluations crawls along a
    // ridge or towards a bound, where Newton's steps go in a few what EM
    // takes thousands for; where the polish does not reach a maximum, EM
    // goes on from where it left the fit.
    Outcome<ModelFit> polish = polishFit(table, from.design, from.fit.estimates);
    const long polished = polish.ok() ? polish.value.fit.evaluations : 0;
    if (polish.ok() && polish.value.convergence.ending == FitEnding::GRADIENT) {
        // Ranked by log L as the accelerated fit's pass takes it.
        polish.value.fit.statistics.logLikelihood =
            passLogLikelihood(table, from.design, polish.value.fit.estimates);
        polish.value.fit.evaluations = from.fit.evaluations + polished;
        return withStatistics(table, polish, StartStatistics::RANKING);
    }
    AcceleratedFitOptions rest = options;
    rest.maxEvaluations = std::max(1L, options.maxEvaluations - from.fit.evaluations - polished);
    Outcome<ModelFit> on = acceleratedFit(
        table, from.design, polish.ok() ? polish.value.fit.estimates : from.fit.estimates, rest);
    if (!on.ok()) {
        return cut;
    }
    on.value.fit.evaluations += from.fit.evaluations + polished;
    return withStatistics(table, on, StartStatistics::RANKING);
}

Outcome<ModelFit> bestFitOfStarts(const TrialsTable& table,
                                  const std::vector<DesignedStart>& starts,
                                  const AcceleratedFitOptions& options, const StartSearch& search) {
    const bool shortRuns = search.shortRun > 0 && search.shortRun < options.maxEvaluations;
    AcceleratedFitOptions first = options;
    if (shortRuns) {
        first.maxEvaluations = search.shortRun;
    }
    std::vector<Outcome<ModelFit>> runs;
    runs.reserve(starts.size());
    for (const DesignedStart& start : starts) {
        runs.push_back(acceleratedFit(table, start.design, start.values, first));
    }
    const auto logLikelihoodOf = [&runs](std::size_t i) {
        return runs[i].value.fit.statistics.logLikelihood;
    };
    // The best of the short runs, ties to the earlier, on to their end.
    std::vector<std::size_t> order(runs.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const bool aOk = runs[a].ok();
        const bool bOk = runs[b].ok();
        return aOk != bOk ? aOk : aOk && logLikelihoodOf(a) > logLikelihoodOf(b);
    });
    const std::size_t takenOn =
        shortRuns ? std::min(order.size(), static_cast<std::size_t>(search.takenOn)) : 0;
    for (std::size_t i = 0; i < takenOn; ++i) {
        Outcome<ModelFit>& run = runs[order[i]];
        if (!run.ok() || run.value.convergence.ending != FitEnding::EVALUATION_LIMIT) {
            continue;
        }
        AcceleratedFitOptions rest = options;
        rest.maxEvaluations = options.maxEvaluations - run.value.fit.evaluations;
        Outcome<ModelFit> on =
            acceleratedFit(table, starts[order[i]].design, run.value.fit.estimates, rest);
        if (on.ok()) {
            on.value.fit.evaluations += run.value.fit.evaluations;
            run = std::move(on);
        }
    }
    std::size_t best = 0;
    for (std::size_t i = 1; i < runs.size(); ++i) {
        if (runs[i].ok() && (!runs[best].ok() || logLikelihoodOf(i) > logLikelihoodOf(best))) {
            best = i;
        }
    }
    return polishedFit(table, withStatistics(table, runs[best]), PolishOptions{});
}

Outcome<ModelFit> bestFitNotBelowFewer(const TrialsTable& table, const ClassDesign& design,
                                       std::vector<DesignedStart> starts,
                                       const Outcome<ModelFit>* fewer, bool withFewerStarts,
                                       const AcceleratedFitOptions& options,
                                       const StartSearch& search) {
    if (fewer != nullptr && withFewerStarts) {
        for (const DesignedStart& start : startsFromFewerClasses(table, design, *fewer)) {
            starts.push_back(start);
        }
    }
    return notBelowFewer(table, design, bestFitOfStarts(table, starts, options, search), fewer);
}

// The bootstrap uses the same nesting test to decide whether two models can be compared, so a
// change to nestedDesigns affects both.
bool givesStartsTo(const ClassDesign& fewer, const ClassDesign& design) {
    return nestedDesigns(fewer, design);
}

bool sameDesign(const ClassDesign& a, const ClassDesign& b) {
    if (a.classes != b.classes || a.constraintsInUse != b.constraintsInUse ||
        a.fixedPrevalenceCount != b.fixedPrevalenceCount ||
        a.fixedProbabilityCount != b.fixedProbabilityCount ||
        a.freeParameterCount != b.freeParameterCount) {
        return false;
    }
    for (int j = 1; j <= classCount(a); ++j) {
        if (a.prevalenceFixed[j] != b.prevalenceFixed[j] ||
            a.probabilityFixed[j] != b.probabilityFixed[j] ||
            (a.prevalenceFixed[j] && a.prevalenceConstraint[j] != b.prevalenceConstraint[j]) ||
            (a.probabilityFixed[j] && a.probabilityConstraint[j] != b.probabilityConstraint[j])) {
            return false;
        }
    }
    return true;
}

std::optional<ClassDesign> fewerClassesDesign(const ClassDesign& design) {
    const int c = classCount(design);
    if (c < 2) {
        return std::nullopt;
    }
    if (!design.constraintsInUse) {
        return unconstrainedDesign(c - 1);
    }
    double prevalences[MAX_CLASSES] = {};
    double probabilities[MAX_CLASSES] = {};
    for (int j = 1; j < c; ++j) {
        prevalences[j - 1] = design.prevalenceFixed[j] ? design.prevalenceConstraint[j] : -1;
        probabilities[j - 1] = design.probabilityFixed[j] ? design.probabilityConstraint[j] : -1;
    }
    const Outcome<ClassDesign> fewer =
        constrainedDesign(c - 1, std::span<const double>(prevalences, c - 1),
                          std::span<const double>(probabilities, c - 1));
    if (!fewer.ok() || !givesStartsTo(fewer.value, design)) {
        return std::nullopt;
    }
    return fewer.value;
}

// Every function of a table, of its score table or of its cells: one
// algorithm.

Outcome<ModelFit> acceleratedStartFit(const TrialsTable& table, const DesignedStart& start,
                                      const AcceleratedFitOptions& options) {
    return withStatistics(table, acceleratedFit(table, start.design, start.values, options),
                          StartStatistics::RANKING);
}

Outcome<ModelFit> completedFit(const TrialsTable& table, const Outcome<ModelFit>& fit) {
    if (!fit.ok() || !fit.value.rankingOnly) {
        return fit;
    }
    const ModelFit& from = fit.value;
    Outcome<ModelFit> completed = fit;
    const Outcome<FitResult> result =
        fitResultAt(table, from.design, from.fit.estimates, from.fit.evaluations, from.fit.stop);
    completed.value.fit = result.value;
    completed.failure = result.failure;
    completed.value.rankingOnly = false;
    return completed;
}

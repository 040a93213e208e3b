#include "analysis/many_starts.h"

#include <algorithm>
#include <numeric>

#include "analysis/accelerated_starts.h"
#include "analysis/solution_checks.h"
#include "analysis/task_runner.h"
#include "estimation/model_setup.h"
#include "statistics/random_draws.h"

namespace {

/// The fit counts towards the best: it succeeded and, when only converged
/// fits count, the stop criterion ended it.
bool counts(const BestOfFits& kept, const Outcome<FitResult>& fit) {
    return fit.ok() && (!kept.convergedOnly || fit.value.stop == FitStop::CRITERION);
}

double logLikelihoodOf(const Outcome<FitResult>& fit) {
    return fit.value.statistics.logLikelihood;
}

/// The kept fit lies at most SAME_MAXIMUM below the best, and a fit that
/// reached it at most SAME_MAXIMUM below the kept one: a log likelihood
/// further than this below the best can never count as reaching it.
constexpr double NEAR_BEST = 3 * SAME_MAXIMUM;

/// Drops the log likelihoods that the best has left too far behind.
void dropFarFromBest(BestOfFits& kept) {
    const double floor = logLikelihoodOf(kept.best) - NEAR_BEST;
    std::erase_if(kept.nearBest, [floor](double logLikelihood) { return logLikelihood < floor; });
}

/// A better best: a higher log likelihood, or the same from a lower index.
bool beatsBest(const BestOfFits& kept, long index, const Outcome<FitResult>& fit) {
    if (kept.bestIndex < 0) {
        return true;
    }
    const double candidate = logLikelihoodOf(fit);
    const double best = logLikelihoodOf(kept.best);
    return candidate > best || (candidate == best && index < kept.bestIndex);
}

/// Takes a fit that counts as a candidate for the best and as one near it.
void keepCounting(BestOfFits& kept, long index, const Outcome<FitResult>& fit) {
    if (kept.bestIndex >= 0 && logLikelihoodOf(fit) < logLikelihoodOf(kept.best) - NEAR_BEST) {
        return;
    }
    kept.nearBest.push_back(logLikelihoodOf(fit));
    if (beatsBest(kept, index, fit)) {
        const bool rises = kept.bestIndex < 0 || logLikelihoodOf(fit) > logLikelihoodOf(kept.best);
        kept.bestIndex = index;
        kept.best = fit;
        if (rises) {
            dropFarFromBest(kept);
        }
    }
}

/// The usual start's fit is the one kept: it counts and lies within
/// SAME_MAXIMUM of the best (the first among equals).
bool usualIsKept(const BestOfFits& kept) {
    return kept.usual && counts(kept, *kept.usual) &&
           (kept.bestIndex <= 0 ||
            logLikelihoodOf(*kept.usual) >= logLikelihoodOf(kept.best) - SAME_MAXIMUM);
}

}  // namespace

void keepFit(BestOfFits& kept, std::size_t index, const Outcome<FitResult>& fit) {
    if (index == 0) {
        kept.usual = fit;
    }
    if (counts(kept, fit)) {
        keepCounting(kept, static_cast<long>(index), fit);
    }
}

void mergeKeptFits(BestOfFits& into, const BestOfFits& from) {
    if (from.usual) {
        into.usual = from.usual;
    }
    if (from.bestIndex >= 0 && beatsBest(into, from.bestIndex, from.best)) {
        into.bestIndex = from.bestIndex;
        into.best = from.best;
    }
    into.nearBest.insert(into.nearBest.end(), from.nearBest.begin(), from.nearBest.end());
    if (into.bestIndex >= 0) {
        dropFarFromBest(into);
    }
}

const Outcome<FitResult>& keptFit(const BestOfFits& kept) {
    if (usualIsKept(kept) || kept.bestIndex < 0) {
        return *kept.usual;
    }
    return kept.best;
}

StartsSummary startsSummary(const BestOfFits& kept, int randomStarts) {
    StartsSummary starts;
    starts.random = randomStarts;
    starts.standardStartLogLikelihood = logLikelihoodOf(*kept.usual);
    starts.bestLogLikelihood = logLikelihoodOf(keptFit(kept));
    if (kept.bestIndex >= 0) {
        const double floor = starts.bestLogLikelihood - SAME_MAXIMUM;
        starts.reachedBest = static_cast<int>(std::count_if(
            kept.nearBest.begin(), kept.nearBest.end(), [floor](double l) { return l >= floor; }));
    }
    starts.standardStartIsBest = kept.bestIndex < 0 || usualIsKept(kept);
    return starts;
}

namespace {

/// Puts the classes of the design and the estimates in ascending order of
/// probability, and with `joint` (the E-step table of a score table) its
/// columns too.
void orderClasses(ClassDesign& design, Estimates& estimates,
                  double (*joint)[MAX_CLASSES + 1] = nullptr) {
    const int classes = classCount(design);
    int order[MAX_CLASSES + 1];
    std::iota(order, order + classes + 1, 0);
    std::stable_sort(order + 1, order + classes + 1, [&](int a, int b) {
        return estimates.positiveProbability[a] < estimates.positiveProbability[b];
    });
    const ClassDesign givenDesign = design;
    const Estimates given = estimates;
    double givenJoint[MAX_TRIALS + 1][MAX_CLASSES + 1] = {};
    for (int k = 0; joint != nullptr && k <= MAX_TRIALS; ++k) {
        std::copy(joint[k], joint[k] + MAX_CLASSES + 1, givenJoint[k]);
    }
    for (int j = 1; j <= classes; ++j) {
        const int from = order[j];
        estimates.prevalence[j] = given.prevalence[from];
        estimates.positiveProbability[j] = given.positiveProbability[from];
        for (int k = 0; joint != nullptr && k <= MAX_TRIALS; ++k) {
            joint[k][j] = givenJoint[k][from];
        }
        design.prevalenceConstraint[j] = givenDesign.prevalenceConstraint[from];
        design.probabilityConstraint[j] = givenDesign.probabilityConstraint[from];
        design.prevalenceFixed[j] = givenDesign.prevalenceFixed[from];
        design.probabilityFixed[j] = givenDesign.probabilityFixed[from];
    }
}

/// The classes of a fit in order: of a score table with its E-step table,
/// of cells (which have none) the estimates alone.
void orderClassesOf(const ScoreTable&, ClassDesign& design, FitResult& fit) {
    orderClasses(design, fit.estimates, fit.probabilities.joint);
}

void orderClassesOf(const TrialsTable&, ClassDesign& design, FitResult& fit) {
    orderClasses(design, fit.estimates);
}

}  // namespace

void orderClassesByProbability(ClassDesign& design, FitResult& fit) {
    orderClasses(design, fit.estimates, fit.probabilities.joint);
}

namespace {

/// The progress of the starts' tasks as they finish, told to `progress`
/// (when there is one) in `shown`; false when the caller asks the analysis
/// to stop.
auto startsProgress(const ProgressCallback& progress, AnalysisProgress& shown,
                    const AnalysisOptions& options) {
    return [&progress, &shown, &options](std::size_t done) {
        if (progress) {
            shown.done = done;
            progress(shown);
        }
        return goesOn(options);
    };
}

/// Start `start` of a design: 0 its usual start values, 1..K random ones,
/// each from a generator of its own.
Estimates startOf(const ClassDesign& design, std::size_t start, const AnalysisOptions& options) {
    if (start == 0) {
        return startValues(design);
    }
    RandomEngine engine(taskSeed(options.seed, classCount(design), RANDOM_START_STREAM, start));
    return drawRandomStart(engine, design);
}

/// The record of one design's kept fit, its classes ordered when asked.
FitRecord recordOfStarts(const ScoreTable& table, const ClassDesign& design, const BestOfFits& kept,
                         const AnalysisOptions& options) {
    ClassDesign shown = design;
    Outcome<FitResult> fit = keptFit(kept);
    if (options.orderClasses && fit.ok()) {
        orderClassesByProbability(shown, fit.value);
    }
    FitRecord record = fitRecord(table, shown, fit);
    record.convergence.emPasses = usualStartPasses(*kept.usual);
    if (options.randomStarts > 0 && record.fitted()) {
        record.starts = startsSummary(kept, options.randomStarts);
        StartsSummary& starts = *record.starts;
        starts.standardStartDistance =
            std::max(0.0, starts.bestLogLikelihood - starts.standardStartLogLikelihood);
        starts.explainedDistance = SAME_MAXIMUM;
        if (!starts.standardStartIsBest && kept.usual->ok()) {
            // Both fits stopped short of their maxima by what their slow
            // rises leave; only a distance beyond both is another maximum.
            starts.explainedDistance =
                std::max(SAME_MAXIMUM, convergenceSlack(table, design, kept.usual->value) +
                                           convergenceSlack(table, design, kept.best.value));
            starts.standardStartFallsShort =
                starts.standardStartDistance > starts.explainedDistance;
        }
    }
    return record;
}

}  // namespace

std::optional<long> usualStartPasses(const Outcome<FitResult>& usual) {
    if (!usual.ok() || usual.value.stop != FitStop::CRITERION) {
        return std::nullopt;
    }
    return usual.value.evaluations;
}

namespace {

/// The EM passes from the usual start values to the interactive loop's stop
/// criterion, made on the fast pass; none when the evaluation limit came
/// first or the fit failed.
template <class Table>
std::optional<long> emPassesOfUsualStart(const Table& table, const ClassDesign& design,
                                         const AnalysisOptions& options) {
    PlainEmOptions em;
    em.stopCriterion = options.fit.stopCriterion;
    em.maxPasses = options.accelerated.maxEvaluations;
    const Outcome<AcceleratedFit> fit = plainEmFit(table, design, startValues(design), em);
    if (!fit.ok() || fit.value.end != FitEnd::CONVERGED) {
        return std::nullopt;
    }
    return fit.value.cycles;
}

/// What one thread keeps of the accelerated starts: per design the best of
/// its fits and, from the thread that made them, the EM passes of its usual
/// start.
struct AcceleratedStarts {
    std::vector<BestOfFits> kept;               ///< per design
    std::vector<bool> counted;                  ///< per design: emPasses made here
    std::vector<std::optional<long>> emPasses;  ///< per design, where counted
    explicit AcceleratedStarts(std::size_t designs)
        : kept(designs), counted(designs, false), emPasses(designs) {}
};

/// The index of the last design before position `upTo` of `order` with one
/// class fewer than design m; -1 when there is none.
int fewerClassesIndex(const std::vector<ClassDesign>& designs,
                      const std::vector<std::size_t>& order, std::size_t upTo, std::size_t m) {
    int found = -1;
    for (std::size_t i = 0; i < upTo; ++i) {
        if (classCount(designs[order[i]]) == classCount(designs[m]) - 1) {
            found = static_cast<int>(order[i]);
        }
    }
    return found;
}

/// The fit as the accelerated method reports it before its polish.
template <class Table>
ModelFit acceleratedKept(const Table& table, const ClassDesign& design,
                         const Outcome<FitResult>& fit) {
    ModelFit m;
    m.design = design;
    m.fit = fit;
    m.convergence.method = FitMethod::ACCELERATED;
    m.convergence.evaluations = fit.value.evaluations;
    m.convergence.ending =
        fit.value.stop == FitStop::PASS_LIMIT ? FitEnding::EVALUATION_LIMIT : FitEnding::GRADIENT;
    if (fit.ok()) {
        m.convergence.largestGradient = largestGradientAt(table, design, fit.value.estimates);
    }
    return m;
}

/// The record of a design fitted by the accelerated method: the reported
/// fit, its classes ordered when asked, and with K > 0 how its starts went,
/// against the usual start's fit taken to its own maximum.
template <class Table>
FitRecord acceleratedRecord(const Table& table, const ClassDesign& design, const ModelFit& reported,
                            const BestOfFits& kept, std::optional<long> emPasses,
                            std::size_t fromFewer, const AnalysisOptions& options) {
    ClassDesign shown = reported.design;
    Outcome<FitResult> fit = reported.fit;
    if (options.orderClasses && fit.ok()) {
        orderClassesOf(table, shown, fit.value);
    }
    FitRecord record = fitRecord(table, shown, fit);
    record.convergence = reported.convergence;
    record.convergence.emPasses = emPasses;
    if (options.randomStarts <= 0 || !record.fitted()) {
        return record;
    }
    record.starts = startsSummary(kept, options.randomStarts);
    StartsSummary& starts = *record.starts;
    starts.fromFewerClasses = static_cast<int>(fromFewer);
    starts.bestLogLikelihood = reported.fit.value.statistics.logLikelihood;
    starts.explainedDistance = SAME_MAXIMUM;
    if (!kept.usual->ok()) {
        // The usual start failed: no distance to tell.
        starts.standardStartIsBest = false;
        return record;
    }
    if (starts.standardStartIsBest && reported.convergence.ending != FitEnding::FEWER_CLASSES) {
        starts.standardStartLogLikelihood = starts.bestLogLikelihood;
    } else {
        const ModelFit usual = polishedFit(table, acceleratedKept(table, design, *kept.usual));
        starts.standardStartLogLikelihood = usual.fit.value.statistics.logLikelihood;
    }
    starts.standardStartDistance =
        std::max(0.0, starts.bestLogLikelihood - starts.standardStartLogLikelihood);
    // Both fits are at their maxima: only the same maximum lies within it.
    starts.standardStartIsBest = starts.standardStartDistance <= SAME_MAXIMUM;
    starts.standardStartFallsShort = !starts.standardStartIsBest;
    return record;
}

/// fitFromManyStarts by the accelerated method. The usual and the random
/// starts of every design are tasks on the threads, beside one task per
/// design that counts its usual start's EM passes; then, the designs of
/// fewest classes first, each takes the starts from its fit of one class
/// fewer (with K > 0), its best fit is polished and kept not below that
/// fit.
template <class Table>
Outcome<std::vector<FitRecord>> acceleratedManyStarts(const Table& table,
                                                      const std::vector<ClassDesign>& designs,
                                                      const AnalysisOptions& options,
                                                      const ProgressCallback& progress) {
    const std::size_t startsPerModel = static_cast<std::size_t>(options.randomStarts) + 1;
    const std::size_t perModel = startsPerModel + 1;
    AnalysisProgress shown;
    shown.phase = AnalysisPhase::STARTS;
    shown.total = designs.size() * perModel;
    shown.startsPerModel = static_cast<int>(startsPerModel);
    if (progress) {
        progress(shown);
    }
    // Task t is start t % perModel of design t / perModel; the last of a
    // design counts the EM passes.
    const Outcome<std::vector<AcceleratedStarts>> parts = foldTasks(
        shown.total, options.threads, AcceleratedStarts(designs.size()),
        [&](AcceleratedStarts& own, std::size_t t) {
            const std::size_t m = t / perModel;
            const std::size_t start = t % perModel;
            if (start == startsPerModel) {
                own.counted[m] = true;
                own.emPasses[m] = emPassesOfUsualStart(table, designs[m], options);
                return;
            }
            const DesignedStart from{designs[m], startOf(designs[m], start, options)};
            keepFit(own.kept[m], start, acceleratedStartFit(table, from, options.accelerated).fit);
        },
        startsProgress(progress, shown, options));
    Outcome<std::vector<FitRecord>> outcome;
    outcome.failure = parts.failure;
    if (!parts.ok()) {
        return outcome;
    }
    std::vector<BestOfFits> kept(designs.size());
    std::vector<std::optional<long>> emPasses(designs.size());
    for (const AcceleratedStarts& part : parts.value) {
        for (std::size_t m = 0; m < designs.size(); ++m) {
            mergeKeptFits(kept[m], part.kept[m]);
            if (part.counted[m]) {
                emPasses[m] = part.emPasses[m];
            }
        }
    }
    std::vector<std::size_t> order(designs.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return classCount(designs[a]) < classCount(designs[b]);
    });
    std::vector<ModelFit> reported(designs.size());
    outcome.value.resize(designs.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::size_t m = order[i];
        const int f = fewerClassesIndex(designs, order, i, m);
        const ModelFit* fewer = f >= 0 ? &reported[static_cast<std::size_t>(f)] : nullptr;
        std::vector<DesignedStart> more;
        if (fewer != nullptr && options.randomStarts > 0) {
            more = startsFromFewerClasses(table, designs[m], *fewer);
            const Outcome<std::vector<ModelFit>> fits =
                runTasks<ModelFit>(more.size(), options.threads, [&](std::size_t s) {
                    return acceleratedStartFit(table, more[s], options.accelerated);
                });
            if (!fits.ok()) {
                outcome.failure = fits.failure;
                return outcome;
            }
            for (std::size_t s = 0; s < fits.value.size(); ++s) {
                keepFit(kept[m], startsPerModel + s, fits.value[s].fit);
            }
        }
        const ModelFit best =
            polishedFit(table, acceleratedKept(table, designs[m], keptFit(kept[m])));
        reported[m] = notBelowFewer(table, designs[m], best, fewer);
        outcome.value[m] = acceleratedRecord(table, designs[m], reported[m], kept[m], emPasses[m],
                                             more.size(), options);
    }
    return outcome;
}

}  // namespace

Outcome<std::vector<FitRecord>> fitFromManyStarts(const ScoreTable& table,
                                                  const std::vector<ClassDesign>& designs,
                                                  const AnalysisOptions& options,
                                                  const ProgressCallback& progress) {
    if (options.method == FitMethod::ACCELERATED) {
        return acceleratedManyStarts(table, designs, options, progress);
    }
    const std::size_t perModel = static_cast<std::size_t>(options.randomStarts) + 1;
    const std::size_t tasks = designs.size() * perModel;
    AnalysisProgress shown;
    shown.phase = AnalysisPhase::STARTS;
    shown.total = tasks;
    shown.startsPerModel = static_cast<int>(perModel);
    if (progress) {
        progress(shown);
    }
    // Task t is start t % perModel of design t / perModel; start 0 is the
    // usual one. Each thread keeps the best of every design's fits it made.
    const Outcome<std::vector<std::vector<BestOfFits>>> kept = foldTasks(
        tasks, options.threads, std::vector<BestOfFits>(designs.size()),
        [&](std::vector<BestOfFits>& own, std::size_t t) {
            const ClassDesign& design = designs[t / perModel];
            const std::size_t start = t % perModel;
            keepFit(own[t / perModel], start,
                    fitModel(table, design, startOf(design, start, options), options.fit));
        },
        startsProgress(progress, shown, options));
    Outcome<std::vector<FitRecord>> outcome;
    outcome.failure = kept.failure;
    if (!kept.ok()) {
        return outcome;
    }
    for (std::size_t m = 0; m < designs.size(); ++m) {
        BestOfFits all;
        for (const std::vector<BestOfFits>& part : kept.value) {
            mergeKeptFits(all, part[m]);
        }
        outcome.value.push_back(recordOfStarts(table, designs[m], all, options));
    }
    return outcome;
}

Outcome<std::vector<FitRecord>> fitFromManyStarts(const TrialsTable& table,
                                                  const std::vector<ClassDesign>& designs,
                                                  const AnalysisOptions& options,
                                                  const ProgressCallback& progress) {
    return acceleratedManyStarts(table, designs, options, progress);
}

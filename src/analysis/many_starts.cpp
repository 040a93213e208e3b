#include "analysis/many_starts.h"

#include <algorithm>
#include <cmath>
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
void orderClassesOf(const TrialsTable& table, ModelFit& fit) {
    if (table.scores) {
        orderClasses(fit.design, fit.fit.estimates, fit.fit.probabilities.joint);
    } else {
        orderClasses(fit.design, fit.fit.estimates);
    }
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
FitRecord recordOfStarts(const TrialsTable& table, const ClassDesign& design,
                         const BestOfFits& kept, const AnalysisOptions& options) {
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

/// The best ended fits of a design that are polished before one is
/// reported, each at a maximum of its own (more than SAME_MAXIMUM apart): a
/// fit that ended at a saddle (two classes of one probability) may lie
/// above one that ended short of a higher maximum, which its polish
/// reaches. They are chosen from the CANDIDATE_POOL best ended fits, so
/// that the choice never depends on how the starts were parted among the
/// threads.
constexpr std::size_t POLISHED_CANDIDATES = 3;
constexpr std::size_t CANDIDATE_POOL = 16;

/// What the starts of one design left: the best of the fits that ended
/// (kept, with the usual start's fit and the best one as they came), the
/// CANDIDATE_POOL best of those (by log L, then start), and the runs that
/// their short evaluation limit stopped, to be taken on when among the
/// best.
struct DesignStarts {
    BestOfFits kept;
    std::optional<Outcome<ModelFit>> usual;  ///< the fit of start 0, once it came
    Outcome<ModelFit> best;                  ///< the fit of kept.bestIndex
    std::vector<std::pair<std::size_t, Outcome<ModelFit>>> candidates;
    std::vector<std::pair<std::size_t, Outcome<ModelFit>>> cut;
};

double logLikelihoodOf(const Outcome<ModelFit>& fit) {
    return fit.value.fit.statistics.logLikelihood;
}

/// The order of candidates and of cut runs: the higher log L first, of
/// equals the earlier start.
bool ranksBefore(const std::pair<std::size_t, Outcome<ModelFit>>& a,
                 const std::pair<std::size_t, Outcome<ModelFit>>& b) {
    const double la = logLikelihoodOf(a.second);
    const double lb = logLikelihoodOf(b.second);
    return la > lb || (la == lb && a.first < b.first);
}

/// Takes an ended fit into the pool of candidates, which keeps the best
/// CANDIDATE_POOL in rank order.
void addCandidate(DesignStarts& own, std::size_t index, const Outcome<ModelFit>& fit) {
    auto& pool = own.candidates;
    const std::pair<std::size_t, Outcome<ModelFit>> entry{index, fit};
    pool.insert(std::upper_bound(pool.begin(), pool.end(), entry, ranksBefore), entry);
    if (pool.size() > CANDIDATE_POOL) {
        pool.pop_back();
    }
}

/// Takes the fit of start `index` of a design.
void takeStart(DesignStarts& own, std::size_t index, const Outcome<ModelFit>& fit) {
    if (index == 0) {
        own.usual = fit;
    }
    keepFit(own.kept, index, Outcome<FitResult>{fit.value.fit, fit.failure});
    if (own.kept.bestIndex == static_cast<long>(index)) {
        own.best = fit;
    }
    if (converged(fit)) {
        addCandidate(own, index, fit);
    } else if (fit.ok() && endedAtLimit(fit.value.convergence.ending)) {
        own.cut.emplace_back(index, fit);
    }
}

/// Takes what another thread's starts of the same design left.
void mergeStarts(DesignStarts& into, const DesignStarts& from) {
    if (from.usual) {
        into.usual = from.usual;
    }
    mergeKeptFits(into.kept, from.kept);
    if (from.kept.bestIndex >= 0 && into.kept.bestIndex == from.kept.bestIndex) {
        into.best = from.best;
    }
    for (const auto& [index, fit] : from.candidates) {
        addCandidate(into, index, fit);
    }
    into.cut.insert(into.cut.end(), from.cut.begin(), from.cut.end());
}

/// The fit kept of a design's starts (keptFit), as it came.
const Outcome<ModelFit>& keptModelFit(const DesignStarts& starts) {
    return &keptFit(starts.kept) == &*starts.kept.usual ? *starts.usual : starts.best;
}

/// The record of a design fitted by the accelerated method: the reported
/// fit, its classes ordered when asked, and with K > 0 how its starts went,
/// against the usual start's fit taken to its own maximum.
FitRecord acceleratedRecord(const TrialsTable& table, const Outcome<ModelFit>& reported,
                            const DesignStarts& own, std::size_t fromFewer,
                            const AnalysisOptions& options) {
    Outcome<ModelFit> shown = reported;
    shown.value.convergence.emPasses = usualStartPasses(*own.kept.usual);
    if (options.orderClasses && shown.ok()) {
        orderClassesOf(table, shown.value);
    }
    FitRecord record = completedRecord(table, shown, StandardErrorMethod::ANALYTIC);
    if (options.randomStarts <= 0 || !record.fitted()) {
        return record;
    }
    record.starts = startsSummary(own.kept, options.randomStarts);
    StartsSummary& starts = *record.starts;
    starts.fromFewerClasses = static_cast<int>(fromFewer);
    starts.bestLogLikelihood = reported.value.fit.statistics.logLikelihood;
    starts.explainedDistance = SAME_MAXIMUM;
    if (!own.usual->ok()) {
        // The usual start failed: no distance to tell.
        starts.standardStartIsBest = false;
        return record;
    }
    if (starts.standardStartIsBest &&
        reported.value.convergence.ending != FitEnding::FEWER_CLASSES) {
        starts.standardStartLogLikelihood = starts.bestLogLikelihood;
    } else {
        starts.standardStartLogLikelihood = logLikelihoodOf(polishedFit(table, *own.usual));
    }
    starts.standardStartDistance =
        std::max(0.0, starts.bestLogLikelihood - starts.standardStartLogLikelihood);
    // Both fits are at their maxima: only the same maximum lies within it.
    starts.standardStartIsBest = starts.standardStartDistance <= SAME_MAXIMUM;
    starts.standardStartFallsShort = !starts.standardStartIsBest;
    return record;
}

/// The reported fit of a design from its starts: of the fit kept
/// (keptFit) and the candidates at other maxima, each polished, the first
/// unless another rises above it by more than SAME_MAXIMUM.
Outcome<ModelFit> bestPolished(const TrialsTable& table, const DesignStarts& starts) {
    const Outcome<ModelFit>& kept = keptModelFit(starts);
    Outcome<ModelFit> best = polishedFit(table, kept);
    // In rank order, one candidate per maximum, POLISHED_CANDIDATES of them
    // besides the kept fit's.
    std::vector<double> maxima = {logLikelihoodOf(kept)};
    for (const auto& [index, candidate] : starts.candidates) {
        if (maxima.size() > POLISHED_CANDIDATES) {
            break;
        }
        const double at = logLikelihoodOf(candidate);
        if (std::any_of(maxima.begin(), maxima.end(),
                        [at](double m) { return std::fabs(m - at) <= SAME_MAXIMUM; })) {
            continue;
        }
        maxima.push_back(at);
        const Outcome<ModelFit> polished = polishedFit(table, candidate);
        if (polished.ok() &&
            (!best.ok() || logLikelihoodOf(polished) > logLikelihoodOf(best) + SAME_MAXIMUM)) {
            best = polished;
        }
    }
    return best;
}

/// The designs an analysis fits: those asked and, with random starts, the
/// design of one class fewer of each (fewerClassesDesign), down to one
/// class, where the list has none the same; `fewerOf` the index of each
/// one's, -1 for none. Without random starts no design is added, and a
/// design's fewer is the last asked one of one class fewer.
std::vector<ClassDesign> designsFitted(const std::vector<ClassDesign>& designs, bool withStarts,
                                       std::vector<int>& fewerOf) {
    std::vector<ClassDesign> fitted = designs;
    fewerOf.assign(designs.size(), -1);
    for (std::size_t m = 0; m < fitted.size(); ++m) {
        if (!withStarts) {
            for (std::size_t f = 0; f < designs.size(); ++f) {
                if (classCount(designs[f]) == classCount(designs[m]) - 1) {
                    fewerOf[m] = static_cast<int>(f);
                }
            }
            continue;
        }
        const std::optional<ClassDesign> fewer = fewerClassesDesign(fitted[m]);
        if (!fewer) {
            continue;
        }
        std::size_t f = 0;
        while (f < fitted.size() && !sameDesign(fitted[f], *fewer)) {
            ++f;
        }
        if (f == fitted.size()) {
            fitted.push_back(*fewer);
            fewerOf.push_back(-1);
        }
        fewerOf[m] = static_cast<int>(f);
    }
    return fitted;
}

/// fitFromManyStarts by the accelerated method. The designs fitted are
/// those asked and, with K > 0, the design of one class fewer of each
/// (designsFitted), so that a design's starts are the same whatever else
/// is asked. The usual and the random starts of every design are tasks on
/// the threads, the usual start to its end and the random ones in short
/// runs (ANALYSIS_START_SEARCH); then, the designs of fewest classes first,
/// each takes the starts from its fit of one class fewer (with K > 0, in
/// short runs too), the best of its runs still short of their end are
/// taken on, its best fits are polished and the best kept, not below that
/// fit of one class fewer. The EM passes are those of the usual start's
/// run.
Outcome<std::vector<FitRecord>> acceleratedManyStarts(const TrialsTable& table,
                                                      const std::vector<ClassDesign>& designs,
                                                      const AnalysisOptions& options,
                                                      const ProgressCallback& progress) {
    const bool withStarts = options.randomStarts > 0;
    std::vector<int> fewerOf;
    const std::vector<ClassDesign> fitted = designsFitted(designs, withStarts, fewerOf);
    const std::size_t startsPerModel = static_cast<std::size_t>(options.randomStarts) + 1;
    const StartSearch search = ANALYSIS_START_SEARCH;
    AcceleratedFitOptions shortRun = options.accelerated;
    shortRun.maxEvaluations = std::min(shortRun.maxEvaluations, search.shortRun);
    AnalysisProgress shown;
    shown.phase = AnalysisPhase::STARTS;
    shown.total = fitted.size() * startsPerModel;
    shown.startsPerModel = static_cast<int>(startsPerModel);
    if (progress) {
        progress(shown);
    }
    // Task t is start t % startsPerModel of design t / startsPerModel.
    const Outcome<std::vector<std::vector<DesignStarts>>> parts = foldTasks(
        shown.total, options.threads, std::vector<DesignStarts>(fitted.size()),
        [&](std::vector<DesignStarts>& own, std::size_t t) {
            const std::size_t m = t / startsPerModel;
            const std::size_t start = t % startsPerModel;
            const DesignedStart from{fitted[m], startOf(fitted[m], start, options)};
            takeStart(
                own[m], start,
                acceleratedStartFit(table, from, start == 0 ? options.accelerated : shortRun));
        },
        startsProgress(progress, shown, options));
    Outcome<std::vector<FitRecord>> outcome;
    outcome.failure = parts.failure;
    if (!parts.ok()) {
        return outcome;
    }
    std::vector<DesignStarts> starts(fitted.size());
    for (const std::vector<DesignStarts>& part : parts.value) {
        for (std::size_t m = 0; m < fitted.size(); ++m) {
            mergeStarts(starts[m], part[m]);
        }
    }
    std::vector<std::size_t> order(fitted.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return classCount(fitted[a]) < classCount(fitted[b]);
    });
    std::vector<Outcome<ModelFit>> reported(fitted.size());
    outcome.value.resize(designs.size());
    for (const std::size_t m : order) {
        DesignStarts& own = starts[m];
        const Outcome<ModelFit>* fewer =
            fewerOf[m] >= 0 ? &reported[static_cast<std::size_t>(fewerOf[m])] : nullptr;
        std::vector<DesignedStart> more;
        if (fewer != nullptr && withStarts) {
            more = startsFromFewerClasses(table, fitted[m], *fewer);
            const Outcome<std::vector<Outcome<ModelFit>>> fits = runTasks<Outcome<ModelFit>>(
                more.size(), options.threads,
                [&](std::size_t s) { return acceleratedStartFit(table, more[s], shortRun); });
            if (!fits.ok()) {
                outcome.failure = fits.failure;
                return outcome;
            }
            for (std::size_t s = 0; s < fits.value.size(); ++s) {
                takeStart(own, startsPerModel + s, fits.value[s]);
            }
        }
        // The best of the runs cut short, on to their end.
        std::vector<std::pair<std::size_t, Outcome<ModelFit>>> cut = std::move(own.cut);
        std::stable_sort(cut.begin(), cut.end(), ranksBefore);
        cut.resize(std::min(cut.size(), static_cast<std::size_t>(search.takenOn)));
        const Outcome<std::vector<Outcome<ModelFit>>> taken =
            runTasks<Outcome<ModelFit>>(cut.size(), options.threads, [&](std::size_t s) {
                return continuedStartFit(table, cut[s].second, options.accelerated);
            });
        if (!taken.ok()) {
            outcome.failure = taken.failure;
            return outcome;
        }
        for (std::size_t s = 0; s < cut.size(); ++s) {
            takeStart(own, cut[s].first, taken.value[s]);
        }
        reported[m] = notBelowFewer(table, fitted[m], bestPolished(table, own), fewer);
        if (m < designs.size()) {
            // A design made only to give starts needs no more than its
            // ranking's statistics.
            reported[m] = completedFit(table, reported[m]);
            outcome.value[m] = acceleratedRecord(table, reported[m], own, more.size(), options);
        }
    }
    return outcome;
}

}  // namespace

Outcome<std::vector<FitRecord>> fitFromManyStarts(const TrialsTable& table,
                                                  const std::vector<ClassDesign>& designs,
                                                  const AnalysisOptions& options,
                                                  const ProgressCallback& progress) {
    if (!table.scores || options.method == FitMethod::ACCELERATED) {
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
                    fitModel(*table.scores, design, startOf(design, start, options), options.fit));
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

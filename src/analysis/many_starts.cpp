#include "analysis/many_starts.h"

#include <algorithm>
#include <numeric>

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

void orderClassesByProbability(ClassDesign& design, FitResult& fit) {
    const int classes = classCount(design);
    int order[MAX_LATENT_CLASSES + 1];
    std::iota(order, order + classes + 1, 0);
    std::stable_sort(order + 1, order + classes + 1, [&](int a, int b) {
        return fit.estimates.positiveProbability[a] < fit.estimates.positiveProbability[b];
    });
    const ClassDesign givenDesign = design;
    const FitResult given = fit;
    for (int j = 1; j <= classes; ++j) {
        const int from = order[j];
        fit.estimates.prevalence[j] = given.estimates.prevalence[from];
        fit.estimates.positiveProbability[j] = given.estimates.positiveProbability[from];
        for (int k = 0; k <= MAX_TRIALS; ++k) {
            fit.probabilities.joint[k][j] = given.probabilities.joint[k][from];
        }
        design.prevalenceConstraint[j] = givenDesign.prevalenceConstraint[from];
        design.probabilityConstraint[j] = givenDesign.probabilityConstraint[from];
        design.prevalenceFixed[j] = givenDesign.prevalenceFixed[from];
        design.probabilityFixed[j] = givenDesign.probabilityFixed[from];
    }
}

namespace {

/// The record of one design's kept fit, its classes ordered when asked.
FitRecord recordOfStarts(const ScoreTable& table, const ClassDesign& design, const BestOfFits& kept,
                         const AnalysisOptions& options) {
    ClassDesign shown = design;
    Outcome<FitResult> fit = keptFit(kept);
    if (options.orderClasses && fit.ok()) {
        orderClassesByProbability(shown, fit.value);
    }
    FitRecord record = fitRecord(table, shown, fit);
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

Outcome<std::vector<FitRecord>> fitFromManyStarts(const ScoreTable& table,
                                                  const std::vector<ClassDesign>& designs,
                                                  const AnalysisOptions& options,
                                                  const ProgressCallback& progress) {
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
            Estimates from = startValues(design);
            if (start > 0) {
                RandomEngine engine(
                    taskSeed(options.seed, classCount(design), RANDOM_START_STREAM, start));
                from = drawRandomStart(engine, design);
            }
            keepFit(own[t / perModel], start, fitModel(table, design, from, options.fit));
        },
        [&](std::size_t done) {
            if (progress) {
                shown.done = done;
                progress(shown);
            }
            return !(options.stopRequested && options.stopRequested());
        });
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

#include "cli/repeated_fits.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <span>
#include <string>

#include "cli/task_runner.h"
#include "console/progress_line.h"
#include "estimation/model_setup.h"
#include "statistics/random_draws.h"

namespace {

/// The index of the fit with the highest log likelihood among those that
/// succeeded (with `convergedOnly`, those the criterion ended); the first one
/// is kept when it is within SAME_MAXIMUM of the highest. -1 when none counts.
int bestIndex(std::span<const Outcome<FitResult>> fits, bool convergedOnly) {
    const auto counts = [&](const Outcome<FitResult>& fit) {
        return fit.ok() && (!convergedOnly || fit.value.stop == FitStop::CRITERION);
    };
    int best = -1;
    for (std::size_t i = 0; i < fits.size(); ++i) {
        if (counts(fits[i]) && (best < 0 || fits[i].value.statistics.logLikelihood >
                                                fits[best].value.statistics.logLikelihood)) {
            best = static_cast<int>(i);
        }
    }
    if (best > 0 && counts(fits[0]) &&
        fits[0].value.statistics.logLikelihood >=
            fits[best].value.statistics.logLikelihood - SAME_MAXIMUM) {
        best = 0;
    }
    return best;
}

/// The best fit of one replicate table: from the usual start, from `known`
/// (the generating values, or the data's fit), then from K random starts
/// drawn from the replicate's generator.
Outcome<FitResult> bestRefit(const ScoreTable& table, const ClassDesign& design,
                             const ClassDesign& usualDesign, const Estimates& known,
                             RandomEngine& engine, const RepeatedFitSettings& settings) {
    std::vector<Outcome<FitResult>> fits;
    fits.reserve(static_cast<std::size_t>(settings.randomStarts) + 2);
    // The usual start is the one of the design as given; its log likelihood
    // does not depend on the order of the classes.
    fits.push_back(fitModel(table, usualDesign, startValues(usualDesign), settings.fit));
    fits.push_back(fitModel(table, design, known, settings.fit));
    for (int s = 0; s < settings.randomStarts; ++s) {
        fits.push_back(fitModel(table, design, drawRandomStart(engine, design), settings.fit));
    }
    const int best = bestIndex(fits, false);
    return best >= 0 ? fits[best] : fits[0];
}

/// What one bootstrap replicate gives.
struct ReplicateResult {
    bool fitted = false;          ///< the refit of the generating model succeeded
    double lrChiSquare = 0;       ///< its LR chi-square
    bool comparedFitted = false;  ///< the refit with one class more succeeded too
    double blrtStatistic = 0;     ///< 2 (log L with C + 1 - log L with C)
};

/// (r + 1) / (n + 1): the share of replicates at least as extreme, the data
/// counted as one of them, so that the p value is never 0.
double bootstrapP(int atLeast, int replicates) {
    return (atLeast + 1.0) / (replicates + 1.0);
}

}  // namespace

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

std::vector<BestFit> fitFromManyStarts(const ScoreTable& table,
                                       const std::vector<ClassDesign>& designs,
                                       const RepeatedFitSettings& settings,
                                       ProgressLine* progress) {
    const std::size_t perModel = static_cast<std::size_t>(settings.randomStarts) + 1;
    const std::size_t tasks = designs.size() * perModel;
    if (progress != nullptr) {
        progress->startPhase("fits from " + std::to_string(perModel) + " starts", tasks);
    }
    // Task t is start t % perModel of design t / perModel; start 0 is the usual one.
    const std::vector<Outcome<FitResult>> fits = runTasks<Outcome<FitResult>>(
        tasks, settings.threads,
        [&](std::size_t t) {
            const ClassDesign& design = designs[t / perModel];
            const std::size_t start = t % perModel;
            if (start == 0) {
                return fitModel(table, design, startValues(design), settings.fit);
            }
            RandomEngine engine(
                taskSeed(settings.seed, classCount(design), RANDOM_START_STREAM, start));
            return fitModel(table, design, drawRandomStart(engine, design), settings.fit);
        },
        [&](std::size_t done) {
            if (progress != nullptr) {
                progress->update(done);
            }
        });
    std::vector<BestFit> result;
    for (std::size_t m = 0; m < designs.size(); ++m) {
        const std::span<const Outcome<FitResult>> own(fits.data() + m * perModel, perModel);
        const int best = bestIndex(own, true);
        BestFit kept;
        kept.design = designs[m];
        kept.fit = own[best >= 0 ? best : 0];
        kept.starts.random = settings.randomStarts;
        kept.starts.standardStartLogLikelihood = own[0].value.statistics.logLikelihood;
        kept.starts.bestLogLikelihood = kept.fit.value.statistics.logLikelihood;
        for (const Outcome<FitResult>& fit : own) {
            if (best >= 0 && fit.ok() && fit.value.stop == FitStop::CRITERION &&
                fit.value.statistics.logLikelihood >=
                    kept.starts.bestLogLikelihood - SAME_MAXIMUM) {
                kept.starts.reachedBest += 1;
            }
        }
        kept.starts.standardStartIsBest = best <= 0;
        if (settings.orderClasses && kept.fit.ok()) {
            orderClassesByProbability(kept.design, kept.fit.value);
        }
        result.push_back(kept);
    }
    return result;
}

namespace {

/// The fit kept ended by the stop criterion: it has figures to bootstrap.
bool converged(const BestFit& fit) {
    return fit.fit.ok() && fit.fit.value.stop == FitStop::CRITERION;
}

/// The index of the converged fit of `classes` classes, or -1.
int keptFitOf(const std::vector<BestFit>& fits, int classes) {
    for (std::size_t i = 0; i < fits.size(); ++i) {
        if (classCount(fits[i].design) == classes && converged(fits[i])) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

/// The design of a kept fit as it was given, before its classes were ordered.
ClassDesign usualDesignOf(const BestFit& fit, const std::vector<ClassDesign>& given) {
    for (const ClassDesign& design : given) {
        if (classCount(design) == classCount(fit.design)) {
            return design;
        }
    }
    return fit.design;
}

}  // namespace

namespace {

/// What the replicates of one model need: the model and the one with a
/// class more, each with the design its usual start belongs to.
struct BootstrapPlan {
    std::size_t model = 0;         ///< index of the model in the fits
    int larger = -1;               ///< index of the converged C + 1 class fit, or -1
    ClassDesign usual;             ///< the model's design as given
    ClassDesign largerUsual;       ///< the larger model's design as given
    std::vector<double> expected;  ///< the model's expected proportions of 0..N
};

/// One replicate of a plan: a table drawn from the model, refitted with its
/// classes and with one class more.
ReplicateResult runReplicate(const ScoreTable& table, const std::vector<BestFit>& fits,
                             const BootstrapPlan& plan, long cases, std::size_t b,
                             const RepeatedFitSettings& settings) {
    const BestFit& model = fits[plan.model];
    RandomEngine engine(taskSeed(settings.seed, classCount(model.design), BOOTSTRAP_STREAM, b));
    const std::vector<double> counts = drawMultinomial(engine, cases, plan.expected);
    const ScoreTable drawn = makeScoreTable(trialCount(table), counts);
    ReplicateResult r;
    const Outcome<FitResult> own =
        bestRefit(drawn, model.design, plan.usual, model.fit.value.estimates, engine, settings);
    r.fitted = own.ok();
    r.lrChiSquare = own.value.statistics.lrChiSquare;
    if (plan.larger >= 0) {
        const BestFit& larger = fits[plan.larger];
        const Outcome<FitResult> more = bestRefit(drawn, larger.design, plan.largerUsual,
                                                  larger.fit.value.estimates, engine, settings);
        r.comparedFitted = r.fitted && more.ok();
        r.blrtStatistic =
            2 * (more.value.statistics.logLikelihood - own.value.statistics.logLikelihood);
    }
    return r;
}

/// The p values of one plan from its replicates.
void summarise(const std::vector<BestFit>& fits, const BootstrapPlan& plan,
               std::span<const ReplicateResult> replicates,
               std::vector<BootstrapSummary>& summaries) {
    const int count = static_cast<int>(replicates.size());
    const FitStatistics& observed = fits[plan.model].fit.value.statistics;
    int fitted = 0, atLeast = 0;
    for (const ReplicateResult& r : replicates) {
        fitted += r.fitted ? 1 : 0;
        atLeast += r.fitted && r.lrChiSquare >= observed.lrChiSquare ? 1 : 0;
    }
    BootstrapSummary& own = summaries[plan.model];
    own.failedReplicates = count - fitted;
    if (observed.degreesOfFreedom > 0) {
        own.lrP = bootstrapP(atLeast, fitted);
    }
    if (plan.larger >= 0) {
        const double statistic =
            2 * (fits[plan.larger].fit.value.statistics.logLikelihood - observed.logLikelihood);
        int compared = 0, atLeastBlrt = 0;
        for (const ReplicateResult& r : replicates) {
            compared += r.comparedFitted ? 1 : 0;
            atLeastBlrt += r.comparedFitted && r.blrtStatistic >= statistic ? 1 : 0;
        }
        BootstrapSummary& larger = summaries[plan.larger];
        larger.blrtStatistic = statistic;
        larger.failedBlrtReplicates = count - compared;
        larger.blrtP = bootstrapP(atLeastBlrt, compared);
    }
}

}  // namespace

std::vector<BootstrapSummary> bootstrapModels(const ScoreTable& table,
                                              const std::vector<BestFit>& fits,
                                              const std::vector<ClassDesign>& given,
                                              const RepeatedFitSettings& settings,
                                              ProgressLine* progress) {
    std::vector<BootstrapSummary> summaries(fits.size());
    const long cases = std::lround(table.totalCases);
    for (BootstrapSummary& summary : summaries) {
        summary.replicates = settings.replicates;
        summary.cases = cases;
        summary.casesRounded = static_cast<double>(cases) != table.totalCases;
    }
    if (settings.replicates <= 0 || cases < 1) {
        return summaries;
    }
    std::vector<BootstrapPlan> plans;
    for (std::size_t i = 0; i < fits.size(); ++i) {
        if (!converged(fits[i])) {
            continue;
        }
        BootstrapPlan plan;
        plan.model = i;
        plan.larger = keptFitOf(fits, classCount(fits[i].design) + 1);
        plan.usual = usualDesignOf(fits[i], given);
        if (plan.larger >= 0) {
            plan.largerUsual = usualDesignOf(fits[plan.larger], given);
        }
        const double* expected = fits[i].fit.value.probabilities.expectedProportion;
        plan.expected.assign(expected, expected + trialCount(table) + 1);
        plans.push_back(plan);
    }
    // Every replicate of every model is one task, model after model, so that
    // no thread waits at the end of one model while another still runs.
    const std::size_t perModel = static_cast<std::size_t>(settings.replicates);
    const std::size_t tasks = plans.size() * perModel;
    if (progress != nullptr) {
        progress->startPhase("bootstrap", tasks);
    }
    const std::vector<ReplicateResult> replicates = runTasks<ReplicateResult>(
        tasks, settings.threads,
        [&](std::size_t t) {
            return runReplicate(table, fits, plans[t / perModel], cases, t % perModel, settings);
        },
        [&](std::size_t done) {
            if (progress != nullptr) {
                // Tasks are handed out in order: the model the next one belongs to.
                const std::size_t plan = std::min(done / perModel, plans.size() - 1);
                const int classes = classCount(fits[plans[plan].model].design);
                progress->update(done, "C = " + std::to_string(classes) + " bootstrap",
                                 done - plan * perModel, perModel);
            }
        });
    for (std::size_t p = 0; p < plans.size(); ++p) {
        summarise(fits, plans[p],
                  std::span<const ReplicateResult>(replicates.data() + p * perModel, perModel),
                  summaries);
    }
    return summaries;
}

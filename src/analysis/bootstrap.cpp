#include "analysis/bootstrap.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "analysis/accelerated_starts.h"
#include "analysis/many_starts.h"
#include "analysis/task_runner.h"
#include "estimation/case_cells.h"
#include "estimation/model_setup.h"
#include "statistics/random_draws.h"

namespace {

/// The fit of a record ended on its own (not stopped by the user): it has
/// figures to bootstrap.
bool converged(const FitRecord& record) {
    return record.fitted() && record.convergence.ending != FitEnding::STOPPED_BY_USER;
}

/// The index of the converged record of `classes` classes, or -1.
int convergedRecordOf(const std::vector<FitRecord>& records, int classes) {
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].classes() == classes && converged(records[i])) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

/// The design of a record as it was given, before its classes were ordered.
ClassDesign usualDesignOf(const FitRecord& record, const std::vector<ClassDesign>& given) {
    for (const ClassDesign& design : given) {
        if (classCount(design) == record.classes()) {
            return design;
        }
    }
    return record.design;
}

/// What the replicates of one model need: the model and the one with a
/// class more, each with the design its usual start belongs to.
struct BootstrapPlan {
    std::size_t model = 0;    ///< index of the model in the records
    int larger = -1;          ///< index of the converged C + 1 class record, or -1
    ClassDesign usual;        ///< the model's design as given
    ClassDesign largerUsual;  ///< the larger model's design as given
    /// What the model expects: of a score table the proportions of 0..N, of
    /// a trials table the cases of every cell of the grid.
    std::vector<double> expected;
    double observedLr = 0;    ///< the data's LR chi-square of the model
    double observedBlrt = 0;  ///< 2 (log L of C + 1 - log L of C) on the data
};

/// The replicates of one plan that count towards its p values.
struct PlanCounts {
    int fitted = 0;       ///< refits of the model that succeeded
    int atLeast = 0;      ///< of them, with an LR chi-square at least the data's
    int compared = 0;     ///< replicates whose two refits both succeeded
    int atLeastBlrt = 0;  ///< of them, with a BLRT statistic at least the data's
    /// The estimates of the model's refits that succeeded, by replicate.
    std::vector<std::pair<std::size_t, Estimates>> refits;
};

/// The best refit of one replicate table: from the usual start, from `known`
/// (the generating values, or the data's fit), then from K random starts
/// drawn from the replicate's generator; every fit that succeeded counts.
Outcome<FitResult> bestRefit(const ScoreTable& table, const ClassDesign& design,
                             const ClassDesign& usualDesign, const Estimates& known,
                             RandomEngine& engine, const AnalysisOptions& options) {
    BestOfFits kept;
    kept.convergedOnly = false;
    // The usual start is the one of the design as given; its log likelihood
    // does not depend on the order of the classes.
    keepFit(kept, 0, fitModel(table, usualDesign, startValues(usualDesign), options.fit));
    keepFit(kept, 1, fitModel(table, design, known, options.fit));
    for (int s = 0; s < options.randomStarts; ++s) {
        keepFit(kept, static_cast<std::size_t>(s) + 2,
                fitModel(table, design, drawRandomStart(engine, design), options.fit));
    }
    return keptFit(kept);
}

/// The accelerated refit of one replicate table: from the usual start, from
/// `known`, from K random starts of the replicate's generator and, given
/// the replicate's fit of one class fewer, from the starts that fit makes
/// (with K > 0); never below that fit.
Outcome<ModelFit> acceleratedRefit(const TrialsTable& table, const ClassDesign& design,
                                   const ClassDesign& usualDesign, const Estimates& known,
                                   RandomEngine& engine, const AnalysisOptions& options,
                                   const Outcome<ModelFit>* fewer) {
    std::vector<DesignedStart> starts = {{usualDesign, startValues(usualDesign)}, {design, known}};
    for (int s = 0; s < options.randomStarts; ++s) {
        starts.push_back({design, drawRandomStart(engine, design)});
    }
    return bestFitNotBelowFewer(table, design, starts, fewer, options.randomStarts > 0,
                                options.accelerated, BOOTSTRAP_REFIT_SEARCH);
}

/// One replicate of a plan by the accelerated method: the larger model's
/// refit is never below the model's own.
void runAcceleratedReplicate(const TrialsTable& drawn, const std::vector<FitRecord>& records,
                             const BootstrapPlan& plan, std::size_t b, RandomEngine& engine,
                             const AnalysisOptions& options, PlanCounts& counts) {
    const FitRecord& model = records[plan.model];
    const Outcome<ModelFit> own = acceleratedRefit(drawn, model.design, plan.usual,
                                                   model.fit.estimates, engine, options, nullptr);
    if (own.ok()) {
        counts.fitted += 1;
        counts.atLeast += own.value.fit.statistics.lrChiSquare >= plan.observedLr ? 1 : 0;
        counts.refits.emplace_back(b, own.value.fit.estimates);
    }
    if (plan.larger >= 0) {
        const FitRecord& larger = records[static_cast<std::size_t>(plan.larger)];
        const Outcome<ModelFit> more =
            acceleratedRefit(drawn, larger.design, plan.largerUsual, larger.fit.estimates, engine,
                             options, own.ok() ? &own : nullptr);
        if (own.ok() && more.ok()) {
            const double statistic = 2 * (more.value.fit.statistics.logLikelihood -
                                          own.value.fit.statistics.logLikelihood);
            counts.compared += 1;
            counts.atLeastBlrt += statistic >= plan.observedBlrt ? 1 : 0;
        }
    }
}

/// The cases every replicate table holds, and whether rounding made them:
/// of a score table its total rounded, of a trials table the cases of each
/// number of trials rounded, so that each n keeps its cases.
struct ReplicateCases {
    long cases = 0;
    bool rounded = false;
};

ReplicateCases replicateCases(const TrialsTable& table) {
    if (table.scores) {
        const long cases = std::lround(table.scores->totalCases);
        return {cases, static_cast<double>(cases) != table.scores->totalCases};
    }
    ReplicateCases total;
    for (const TrialsGroup& group : table.groups) {
        const long cases = std::lround(group.cases);
        total.cases += cases;
        total.rounded = total.rounded || static_cast<double>(cases) != group.cases;
    }
    return total;
}

/// What the plan of a record expects.
std::vector<double> expectedOf(const TrialsTable& table, const FitRecord& record) {
    if (table.scores) {
        const double* expected = record.fit.probabilities.expectedProportion;
        return std::vector<double>(expected, expected + trialCount(*table.scores) + 1);
    }
    return record.cells ? record.cells->expected : std::vector<double>{};
}

/// The classic refits of one replicate score table, with the record's
/// classes and with one class more; its counts go to `counts`.
void classicReplicate(const ScoreTable& drawn, const std::vector<FitRecord>& records,
                      const BootstrapPlan& plan, std::size_t b, RandomEngine& engine,
                      const AnalysisOptions& options, PlanCounts& counts) {
    const FitRecord& model = records[plan.model];
    const Outcome<FitResult> own =
        bestRefit(drawn, model.design, plan.usual, model.fit.estimates, engine, options);
    if (own.ok()) {
        counts.fitted += 1;
        counts.atLeast += own.value.statistics.lrChiSquare >= plan.observedLr ? 1 : 0;
        counts.refits.emplace_back(b, own.value.estimates);
    }
    if (plan.larger >= 0) {
        const FitRecord& larger = records[static_cast<std::size_t>(plan.larger)];
        const Outcome<FitResult> more = bestRefit(drawn, larger.design, plan.largerUsual,
                                                  larger.fit.estimates, engine, options);
        if (own.ok() && more.ok()) {
            const double statistic =
                2 * (more.value.statistics.logLikelihood - own.value.statistics.logLikelihood);
            counts.compared += 1;
            counts.atLeastBlrt += statistic >= plan.observedBlrt ? 1 : 0;
        }
    }
}

/// One replicate of a plan: a table drawn from the model, refitted with its
/// classes and with one class more; its counts go to `counts`. Of a score
/// table `cases` cases over its scores, refitted by the options' method; of
/// cells a replicate of cells (replicateOfCells), refitted by the
/// accelerated method alone.
void runReplicate(const TrialsTable& table, const std::vector<FitRecord>& records,
                  const BootstrapPlan& plan, long cases, std::size_t b,
                  const AnalysisOptions& options, PlanCounts& counts) {
    RandomEngine engine(taskSeed(options.seed, records[plan.model].classes(), BOOTSTRAP_STREAM, b));
    if (!table.scores) {
        runAcceleratedReplicate(replicateOfCells(table, plan.expected, engine), records, plan, b,
                                engine, options, counts);
        return;
    }
    const ScoreTable drawn =
        makeScoreTable(trialCount(*table.scores), drawMultinomial(engine, cases, plan.expected));
    if (options.method == FitMethod::ACCELERATED) {
        runAcceleratedReplicate(trialsTableOfScores(drawn), records, plan, b, engine, options,
                                counts);
        return;
    }
    classicReplicate(drawn, records, plan, b, engine, options, counts);
}

/// (r + 1) / (n + 1): the share of replicates at least as extreme, the data
/// counted as one of them, so that the p value is never 0.
double bootstrapP(int atLeast, int replicates) {
    return (atLeast + 1.0) / (replicates + 1.0);
}

/// The plans of the converged records.
std::vector<BootstrapPlan> plansOf(const TrialsTable& table, const std::vector<FitRecord>& records,
                                   const std::vector<ClassDesign>& given) {
    std::vector<BootstrapPlan> plans;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (!converged(records[i])) {
            continue;
        }
        BootstrapPlan plan;
        plan.model = i;
        plan.larger = convergedRecordOf(records, records[i].classes() + 1);
        plan.usual = usualDesignOf(records[i], given);
        const FitStatistics& observed = records[i].fit.statistics;
        plan.observedLr = observed.lrChiSquare;
        if (plan.larger >= 0 &&
            !nestedDesigns(plan.usual,
                           usualDesignOf(records[static_cast<std::size_t>(plan.larger)], given))) {
            plan.larger = -1;  // no BLRT: the note is made with the summaries
        }
        if (plan.larger >= 0) {
            const FitRecord& larger = records[static_cast<std::size_t>(plan.larger)];
            plan.largerUsual = usualDesignOf(larger, given);
            plan.observedBlrt = 2 * (larger.fit.statistics.logLikelihood - observed.logLikelihood);
        }
        plan.expected = expectedOf(table, records[i]);
        plans.push_back(plan);
    }
    return plans;
}

/// The p values of one plan from the counts of its B replicates.
void summarise(const BootstrapPlan& plan, const PlanCounts& counts, int replicates,
               std::vector<FitRecord>& records) {
    FitRecord& model = records[plan.model];
    BootstrapSummary& own = *model.bootstrap;
    own.failedReplicates = replicates - counts.fitted;
    // The refits in the order of their replicates, whichever thread made them.
    std::vector<std::pair<std::size_t, Estimates>> refits = counts.refits;
    std::sort(refits.begin(), refits.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& refit : refits) {
        own.refits.push_back(refit.second);
    }
    if (model.fit.statistics.degreesOfFreedom > 0) {
        own.lrP = bootstrapP(counts.atLeast, counts.fitted);
    }
    if (plan.larger >= 0) {
        BootstrapSummary& larger = *records[static_cast<std::size_t>(plan.larger)].bootstrap;
        larger.blrtStatistic = plan.observedBlrt;
        larger.failedBlrtReplicates = replicates - counts.compared;
        larger.blrtP = bootstrapP(counts.atLeastBlrt, counts.compared);
    }
}

/// Why a record has no BLRT p value.
std::string blrtNoteOf(const std::vector<FitRecord>& records, const FitRecord& record,
                       const std::vector<ClassDesign>& given) {
    const int fewer = convergedRecordOf(records, record.classes() - 1);
    if (record.classes() == 1) {
        return "no model of fewer classes";
    }
    if (fewer < 0) {
        return "no converged model of " + std::to_string(record.classes() - 1) +
               (record.classes() == 2 ? " class" : " classes");
    }
    if (!nestedDesigns(usualDesignOf(records[static_cast<std::size_t>(fewer)], given),
                       usualDesignOf(record, given))) {
        return "the model of " + std::to_string(record.classes() - 1) +
               (record.classes() == 2 ? " class" : " classes") +
               " is not nested in this one (their fixed values differ)";
    }
    return "";
}

/// Every record with a bootstrap but no BLRT p value gets its reason.
void addBlrtNotes(std::vector<FitRecord>& records, const std::vector<ClassDesign>& given) {
    for (FitRecord& record : records) {
        if (record.bootstrap && !record.bootstrap->blrtP) {
            record.bootstrap->blrtNote = record.bootstrap->possible
                                             ? blrtNoteOf(records, record, given)
                                             : "no bootstrap is possible";
        }
    }
}

}  // namespace

TrialsTable replicateOfCells(const TrialsTable& table, const std::vector<double>& expected,
                             RandomEngine& engine) {
    std::vector<CasesCell> cells;
    for (const TrialsGroup& group : table.groups) {
        const long cases = std::lround(group.cases);
        if (cases < 1) {
            continue;
        }
        const auto first = expected.begin() + group.firstGridCell;
        const std::vector<double> drawn =
            drawMultinomial(engine, cases, std::vector<double>(first, first + group.trials + 1));
        for (int k = 0; k <= group.trials; ++k) {
            if (drawn[static_cast<std::size_t>(k)] > 0) {
                cells.push_back({group.trials, k, drawn[static_cast<std::size_t>(k)]});
            }
        }
    }
    // The cells drawn are valid by construction: the table cannot fail.
    return trialsTableOf(cells).value;
}

bool nestedDesigns(const ClassDesign& fewer, const ClassDesign& more) {
    const int c = classCount(fewer);
    if (classCount(more) != c + 1) {
        return false;
    }
    if (!fewer.constraintsInUse && !more.constraintsInUse) {
        return true;
    }
    for (int j = 1; j <= c; ++j) {
        if (fewer.prevalenceFixed[j] != more.prevalenceFixed[j] ||
            fewer.probabilityFixed[j] != more.probabilityFixed[j]) {
            return false;
        }
        if ((fewer.prevalenceFixed[j] &&
             fewer.prevalenceConstraint[j] != more.prevalenceConstraint[j]) ||
            (fewer.probabilityFixed[j] &&
             fewer.probabilityConstraint[j] != more.probabilityConstraint[j])) {
            return false;
        }
    }
    return !more.prevalenceFixed[c + 1] && !more.probabilityFixed[c + 1] &&
           freeParameterTotal(more) > freeParameterTotal(fewer);
}

Outcome<std::vector<FitRecord>> bootstrapModels(const TrialsTable& table,
                                                std::vector<FitRecord> records,
                                                const std::vector<ClassDesign>& given,
                                                const AnalysisOptions& options,
                                                const ProgressCallback& progress) {
    Outcome<std::vector<FitRecord>> outcome;
    if (options.replicates <= 0) {
        outcome.value = std::move(records);
        return outcome;
    }
    const ReplicateCases drawn = replicateCases(table);
    const long cases = drawn.cases;
    BootstrapSummary summary;
    summary.replicates = options.replicates;
    summary.cases = cases;
    summary.casesRounded = drawn.rounded;
    // A table of no cases has no statistics to refer the data's to.
    summary.possible = cases >= 1;
    for (FitRecord& record : records) {
        if (record.fitted()) {
            record.bootstrap = summary;
        }
    }
    if (!summary.possible) {
        addBlrtNotes(records, given);
        outcome.value = std::move(records);
        return outcome;
    }
    const std::vector<BootstrapPlan> plans = plansOf(table, records, given);
    // Every replicate of every model is one task, model after model, so that
    // no thread waits at the end of one model while another still runs.
    const std::size_t perModel = static_cast<std::size_t>(options.replicates);
    AnalysisProgress shown;
    shown.phase = AnalysisPhase::BOOTSTRAP;
    shown.total = plans.size() * perModel;
    shown.modelTotal = perModel;
    if (progress) {
        progress(shown);
    }
    const Outcome<std::vector<std::vector<PlanCounts>>> counted = foldTasks(
        shown.total, options.threads, std::vector<PlanCounts>(plans.size()),
        [&](std::vector<PlanCounts>& own, std::size_t t) {
            runReplicate(table, records, plans[t / perModel], cases, t % perModel, options,
                         own[t / perModel]);
        },
        [&](std::size_t done) {
            if (progress) {
                // Tasks are handed out in order: the model the next one belongs to.
                const std::size_t plan = std::min(done / perModel, plans.size() - 1);
                shown.done = done;
                shown.classes = records[plans[plan].model].classes();
                shown.modelDone = done - plan * perModel;
                progress(shown);
            }
            return goesOn(options);
        });
    outcome.failure = counted.failure;
    if (!counted.ok()) {
        return outcome;
    }
    for (std::size_t p = 0; p < plans.size(); ++p) {
        PlanCounts total;
        for (const std::vector<PlanCounts>& part : counted.value) {
            total.fitted += part[p].fitted;
            total.atLeast += part[p].atLeast;
            total.compared += part[p].compared;
            total.atLeastBlrt += part[p].atLeastBlrt;
            total.refits.insert(total.refits.end(), part[p].refits.begin(), part[p].refits.end());
        }
        summarise(plans[p], total, options.replicates, records);
    }
    addBlrtNotes(records, given);
    outcome.value = std::move(records);
    return outcome;
}

#include "api/data_set_record.h"

#include <algorithm>
#include <utility>

#include "analysis/cells_analysis.h"
#include "analysis/task_runner.h"
#include "estimation/model_setup.h"
#include "report/failure_message.h"

std::string outcomeMessage(const AnalysisOutcome& outcome) {
    if (!outcome.refusal.ok()) {
        return refusalText(outcome.refusal);
    }
    return outcome.failure.kind == FailureKind::NONE ? "" : failureMessage(outcome.failure);
}

AnalysisOptions analysisOptionsOf(const AnalysisRequest& request) {
    AnalysisOptions options;
    options.method = request.method;
    options.randomStarts = requestedStarts(request);
    options.seed = request.seed;
    options.replicates = request.bootstrap;
    options.threads = request.threads > 0 ? request.threads : availableProcessors();
    // The classic fits count their passes in single precision: the checks
    // keep their limit within PASS_COUNTER_LIMIT.
    options.fit.maxPasses = static_cast<int>(std::min(request.maxIterations, PASS_COUNTER_LIMIT));
    options.accelerated.maxEvaluations = request.maxIterations;
    // With random starts the classes of different runs come out in any
    // order; ordered by probability, runs compare.
    options.orderClasses = options.randomStarts > 0;
    options.stopRequested = request.stopRequested;
    options.accuracy.positiveClasses = request.positiveClasses;
    if (request.prevalence) {
        options.accuracy.prevalence = *request.prevalence;
    }
    return options;
}

AnalysisOutcome analyse(const AnalysisRequest& request, const OptionNames& names) {
    AnalysisOutcome outcome;
    outcome.refusal = checkRequest(request, names);
    if (!outcome.refusal.ok()) {
        return outcome;
    }
    DataSetRecord& record = outcome.record;
    record.form = request.data.form;
    record.cells = request.data.cells;
    record.cases = request.data.cases;
    record.casesWithoutRating = request.data.casesWithoutRating;
    // The cells hold no information on more parameters than the trials of
    // their largest number of trials.
    const int trials = largestObservedTrials(request.data.cells);
    std::vector<ClassDesign> designs;
    for (int classes : request.classes) {
        const auto fixed = std::find_if(
            request.constraints.begin(), request.constraints.end(),
            [classes](const ClassDesign& design) { return design.classes == classes; });
        if (fixed != request.constraints.end()) {
            designs.push_back(*fixed);
        } else if (!needsConstraints(trials, classes)) {
            designs.push_back(unconstrainedDesign(classes));
        }
    }
    Outcome<CellsAnalysis> analysis =
        analyseCells(request.data.cells, designs, analysisOptionsOf(request), request.progress);
    if (!analysis.ok()) {
        outcome.failure = analysis.failure;
        return outcome;
    }
    record.kappa = analysis.value.kappa;
    if (analysis.value.scoreTable) {
        record.table = *analysis.value.scoreTable;
    } else {
        record.trials = std::move(analysis.value.trials);
    }
    const std::vector<FitRecord>& records = analysis.value.models;
    std::size_t next = 0;
    for (int classes : request.classes) {
        if (next < records.size() && records[next].classes() == classes) {
            record.models.push_back(records[next]);
            ++next;
        } else {
            record.models.push_back(recordNeedingConstraints(classes));
        }
    }
    return outcome;
}

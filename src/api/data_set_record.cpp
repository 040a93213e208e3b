/*
 * Takes a request through its checks and fits to a record of the data and its models, one per
 * number of classes, or two when both families are asked for. analyse checks first, copies the
 * data, picks a design for each number of classes and fits the equal-accuracy models, the
 * rater-specific ones, or both. In the last case the order matters: addRaterModels reads the
 * equal-accuracy fits in the record as starts and then weaves its own models between them. The
 * reported values are worked out from the stored fit on request and never written back.
 */
#include "api/data_set_record.h"

#include <algorithm>
#include <utility>

#include "analysis/cells_analysis.h"
#include "analysis/rater_analysis.h"
#include "analysis/task_runner.h"
#include "estimation/model_setup.h"
#include "report/failure_message.h"

// A refused request returns from analyse before anything is fitted, so its outcomes carry the
// refusal or the analysis's failure, not both.
std::string outcomeMessage(const AnalysisOutcome& outcome) {
    if (outcome.failure.refusal.failed()) {
        return refusalText(outcome.failure.refusal);
    }
    return outcome.failure.analysis.failed() ? failureMessage(outcome.failure.analysis) : "";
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

// An equal-accuracy fit to ratings is moved by the offset that analyse takes from
// ratingsLogCoefficients, which puts it on the scale of the rater-specific fits: a log likelihood
// of -100 with an offset of 12 is reported as -112. Rater-specific fits are reported as stored.
double reportedLogLikelihood(const FitRecord& record, const DataSetRecord& data) {
    const double logL = record.fit.statistics.logLikelihood;
    return record.model == ClassModel::EQUAL ? logL - data.patternLogOffset : logL;
}

// Must use the same offset as reportedLogLikelihood, with the sign turned by the factor -2: an
// offset of 12 lowers log L by 12 and raises each criterion by 24. The penalties do not change.
InformationCriteria reportedCriteria(const FitRecord& record, const DataSetRecord& data) {
    InformationCriteria criteria = record.criteria;
    if (record.model == ClassModel::EQUAL) {
        // Each criterion is -2 log L plus its penalty.
        criteria.aic += 2 * data.patternLogOffset;
        criteria.sbc += 2 * data.patternLogOffset;
        criteria.abic += 2 * data.patternLogOffset;
        criteria.caic += 2 * data.patternLogOffset;
    }
    return criteria;
}

namespace {

/// The rater-specific models of the request, each after the equal-accuracy
/// model of its number of classes when both are asked for.
Failure addRaterModels(const AnalysisRequest& request, const AnalysisOptions& options,
                       DataSetRecord& record) {
    const RequestData& data = request.data;
    // Twelve ratings of 3 raters are 4 rows; the max keeps a request without raters from dividing
    // by 0.
    const long rows = static_cast<long>(data.ratings.size()) / std::max(data.raters, 1);
    record.patterns = raterPatternsOf(data.ratings.data(), rows, data.raters, data.raters, 1);
    // designs and tiedStarts run in parallel, one entry per number of classes in the order of the
    // request.
    std::vector<RaterDesign> designs;
    std::vector<std::optional<RaterEstimates>> tiedStarts;
    for (int classes : request.classes) {
        const auto fixed = std::find_if(
            request.raterConstraints.begin(), request.raterConstraints.end(),
            [classes](const RaterDesign& design) { return design.classes == classes; });
        designs.push_back(
            fixed != request.raterConstraints.end() ? *fixed : raterDesign(classes, data.raters));
        // Stays empty when there is no fitted equal-accuracy model of this number of classes: with
        // RATERS the record holds no models yet, and with BOTH the model may have lacked the
        // constraints it needs. Otherwise the equal-accuracy estimates are spread over the raters.
        std::optional<RaterEstimates> start;
        for (const FitRecord& equal : record.models) {
            if (equal.classes() == classes && equal.fitted()) {
                start = spreadEstimates(equal.fit.estimates, classes, data.raters);
            }
        }
        tiedStarts.push_back(start);
    }
    const bool both = request.family == ModelFamily::BOTH;
    const Outcome<std::vector<RaterRecord>> raters =
        analyseRaters(*record.patterns, designs, options, both, tiedStarts);
    // Returning here leaves the equal-accuracy models in the record untouched, as none has been
    // moved yet.
    if (!raters.ok()) {
        return raters.failure;
    }
    std::vector<FitRecord> models;
    // Pairs by position: classes 1 and 2 with both families give equal 1, raters 1, equal 2,
    // raters 2. This relies on record.models holding one entry per number of classes, in the order
    // of the request, fitted or not.
    for (std::size_t i = 0; i < raters.value.size(); ++i) {
        if (both && i < record.models.size()) {
            models.push_back(std::move(record.models[i]));
        }
        models.push_back(fitRecordOfRaters(raters.value[i], options.randomStarts));
    }
    // Replaces the old list, whose entries were moved from when both families were asked for.
    record.models = std::move(models);
    return {};
}

}  // namespace

AnalysisOutcome analyse(const AnalysisRequest& request, const OptionNames& names) {
    AnalysisOutcome outcome;
    // Comes before any use of the request, since the code below takes its limits as kept.
    outcome.failure.refusal = checkRequest(request, names);
    if (outcome.failure.refusal.failed()) {
        return outcome;
    }
    DataSetRecord& record = outcome.value;
    record.form = request.data.form;
    record.cells = request.data.cells;
    record.cases = request.data.cases;
    record.casesWithoutRating = request.data.casesWithoutRating;
    // The cells hold no information on more parameters than the trials of
    // their largest number of trials.
    const int trials = largestObservedTrials(request.data.cells);
    std::vector<ClassDesign> designs;
    // Fixed values given for a number of classes win. Without them a free design is made only if
    // the data can support it; otherwise no design is added, so designs can be shorter than
    // classes.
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
    if (request.data.form == DataForm::RATINGS) {
        record.patternLogOffset = ratingsLogCoefficients(request.data.cases);
        record.raterNames = request.data.raterNames;
        // Columns beyond the given names are named by their number from 1: the one name A for
        // three raters gives A, 2, 3.
        for (int r = static_cast<int>(record.raterNames.size()); r < request.data.raters; ++r) {
            record.raterNames.push_back(std::to_string(r + 1));
        }
    }
    const AnalysisOptions options = analysisOptionsOf(request);
    // This family returns before analyseCells, which otherwise supplies the tables, so they are
    // made here from the cells.
    if (request.family == ModelFamily::RATERS) {
        // The data as every output shows them: their table of scores, or
        // their cells.
        if (const std::optional<ScoreTable> table = scoreTableOfCells(request.data.cells)) {
            record.table = *table;
        } else if (Outcome<TrialsTable> cells = trialsTableOf(request.data.cells); cells.ok()) {
            record.trials = std::move(cells.value);
        }
        if (const Failure failure = addRaterModels(request, options, record);
            failure.kind != FailureKind::NONE) {
            outcome.failure.analysis = failure;
        }
        return outcome;
    }
    Outcome<CellsAnalysis> analysis =
        analyseCells(request.data.cells, designs, options, request.progress);
    if (!analysis.ok()) {
        outcome.failure.analysis = analysis.failure;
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
    // Walks the results beside the requested classes, which are ascending and without repeats, so
    // one index is enough. If 1, 2 and 3 are asked for and 3 had no design, the records of 1 and 2
    // are taken in turn and 3 gets a record saying that it needs constraints.
    for (int classes : request.classes) {
        if (next < records.size() && records[next].classes() == classes) {
            record.models.push_back(records[next]);
            ++next;
        } else {
            record.models.push_back(recordNeedingConstraints(classes));
        }
    }
    // Runs only once the list above is complete, since the rater-specific models take their starts
    // and their places from it.
    if (request.family == ModelFamily::BOTH) {
        if (const Failure failure = addRaterModels(request, options, record);
            failure.kind != FailureKind::NONE) {
            // The equal-accuracy models stay in the value beside this failure.
            outcome.failure.analysis = failure;
        }
    }
    return outcome;
}

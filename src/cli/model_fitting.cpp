#include "cli/model_fitting.h"

#include "analysis/model_fit.h"
#include "console/run_time_error.h"
#include "estimation/model_setup.h"
#include "estimation/parameter_errors.h"
#include "report/fit_failure.h"
#include "statistics/chi_square_tail.h"
#include "statistics/class_membership.h"
#include "statistics/goodness_of_fit.h"

std::string failureText(const Failure& failure) {
    if (const std::optional<CaughtError> error = fitFailureError(failure)) {
        return runTimeErrorLine(error->error, error->context);
    }
    switch (failure.kind) {
        case FailureKind::CONSTRAINT_ABOVE_ONE:
            return runTimeErrorLine(RunTimeError::CONSTRAINT_ABOVE_ONE, ErrorContext{});
        case FailureKind::FIXED_PREVALENCES_ABOVE_ONE:
            return runTimeErrorLine(RunTimeError::FIXED_PREVALENCES_ABOVE_ONE, ErrorContext{});
        default:
            return "";
    }
}

namespace {

/// Estimates, expected frequencies and classification of a finished fit.
void fillTables(ModelFit& fit, const ScoreTable& table) {
    ModelResult& result = fit.result;
    const FitRecord& record = fit.record;
    const int c = record.classes();
    for (int j = 1; j <= c; ++j) {
        ClassEstimate estimate;
        estimate.prevalence = record.fit.estimates.prevalence[j];
        estimate.prevalenceFixed =
            record.design.constraintsInUse && record.design.prevalenceFixed[j];
        estimate.probability = record.fit.estimates.positiveProbability[j];
        estimate.probabilityFixed =
            record.design.constraintsInUse && record.design.probabilityFixed[j];
        estimate.prevalenceAtBoundary = record.errors.prevalenceOnBoundary[j];
        estimate.probabilityAtBoundary = record.errors.probabilityOnBoundary[j];
        if (!record.errors.failed) {
            if (!estimate.prevalenceFixed && !estimate.prevalenceAtBoundary) {
                estimate.prevalenceSe = record.errors.prevalence[j];
            }
            if (!estimate.probabilityFixed && !estimate.probabilityAtBoundary) {
                estimate.probabilitySe = record.errors.probability[j];
            }
        }
        result.estimates.push_back(estimate);
    }
    for (int k = 0; k <= trialCount(table); ++k) {
        // As the report computes its expected frequencies.
        result.expected.push_back(record.fit.probabilities.expectedProportion[k] *
                                  table.totalCases);
        std::vector<double> row;
        for (int j = 1; j <= c; ++j) {
            row.push_back(record.classification.probability[k][j]);
        }
        result.classification.push_back(row);
    }
}

}  // namespace

ClassDesign designFor(int classes, const ConstraintValues* constraints) {
    ClassDesign design = unconstrainedDesign(classes);
    if (constraints == nullptr) {
        return design;
    }
    design.constraintsInUse = true;
    for (int j = 1; j <= classes; ++j) {
        design.prevalenceConstraint[j] = constraints->prevalence[j];
        design.probabilityConstraint[j] = constraints->probability[j];
        design.prevalenceFixed[j] = constraints->prevalenceFixed[j];
        design.probabilityFixed[j] = constraints->probabilityFixed[j];
    }
    design.fixedPrevalenceCount = constraints->fixedPrevalenceCount;
    design.fixedProbabilityCount = constraints->fixedProbabilityCount;
    design.freeParameterCount = parametersLeftFree(design);
    return design;
}

ScoreTable scoreTableOf(const FrequencyData& data) {
    return makeScoreTable(data.trials, std::span<const double>(
                                           data.count, static_cast<std::size_t>(data.trials) + 1));
}

ModelFit modelFitOf(const ScoreTable& table, const FitRecord& record) {
    ModelFit fit;
    fit.record = record;
    ModelResult& result = fit.result;
    result.classes = record.classes();
    result.parameters = modelParameterCount(record.classes());
    result.freeParameters = freeParameterTotal(record.design);
    result.iterations = static_cast<long>(record.fit.passes);
    result.status = record.status;
    if (record.status == ModelStatus::FAILED) {
        result.errorText = failureText(record.failure);
    }
    if (!record.fitted()) {
        return fit;
    }
    const FitStatistics& statistics = record.fit.statistics;
    result.logLikelihood = statistics.logLikelihood;
    result.degreesOfFreedom = statistics.degreesOfFreedom;
    result.pearsonChiSquare = statistics.pearsonChiSquare;
    result.pearsonP = fitTailProbability(statistics.pearsonChiSquare, statistics.degreesOfFreedom);
    result.lrChiSquare = statistics.lrChiSquare;
    result.lrP = fitTailProbability(statistics.lrChiSquare, statistics.degreesOfFreedom);
    result.nullLrChiSquare = record.null.nullLrChiSquare;
    result.normedFitIndex = record.null.normedFitIndex;
    result.aic = record.criteria.aic;
    result.sbc = record.criteria.sbc;
    result.abic = record.criteria.abic;
    result.caic = record.criteria.caic;
    result.standardErrorsOk = !record.errors.failed;
    fillTables(fit, table);
    result.entropyR2 = record.entropyR2;
    if (record.starts) {
        const StartsSummary& starts = *record.starts;
        result.starts = StartsResult{starts.random, starts.bestLogLikelihood, starts.reachedBest,
                                     starts.standardStartLogLikelihood, starts.standardStartIsBest};
    }
    if (record.bootstrap) {
        const BootstrapSummary& summary = *record.bootstrap;
        BootstrapResult& bootstrap = result.bootstrap.emplace();
        bootstrap.replicates = summary.replicates;
        bootstrap.cases = summary.cases;
        bootstrap.casesRounded = summary.casesRounded;
        bootstrap.failedReplicates = summary.failedRefits();
        bootstrap.lrP = summary.lrP;
        bootstrap.blrtP = summary.blrtP;
    }
    return fit;
}

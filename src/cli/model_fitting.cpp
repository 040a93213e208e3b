#include "cli/model_fitting.h"

#include "analysis/model_fit.h"
#include "console/run_time_error.h"
#include "estimation/model_setup.h"
#include "estimation/parameter_errors.h"
#include "report/fit_failure.h"
#include "statistics/chi_square_tail.h"
#include "statistics/class_membership.h"
#include "statistics/goodness_of_fit.h"

namespace {

/// The interactive run's message for a failure of the core: the same text
/// its error stop shows (`Observed score impossible under the fixed values:
/// "score 3"`).
std::string failureText(const Failure& failure) {
    if (const std::optional<CaughtError> error = fitFailureError(failure)) {
        return runTimeErrorLine(error->error, error->context);
    }
    switch (failure.kind) {
        case FailureKind::SINGULAR_MATRIX:
            return "Singular matrix";
        case FailureKind::CONSTRAINT_ABOVE_ONE:
            return runTimeErrorLine(RunTimeError::CONSTRAINT_ABOVE_ONE, ErrorContext{});
        case FailureKind::FIXED_PREVALENCES_ABOVE_ONE:
            return runTimeErrorLine(RunTimeError::FIXED_PREVALENCES_ABOVE_ONE, ErrorContext{});
        default:
            return "";
    }
}

std::optional<double> tailProbability(double chiSquare, double df) {
    if (df > 0) {
        return chiSquareTailProbability(chiSquare, df);
    }
    return std::nullopt;
}

/// Estimates, expected frequencies and classification of a finished fit.
void fillTables(ModelFit& fit, const ScoreTable& table) {
    ModelResult& result = fit.result;
    const int c = classCount(fit.design);
    for (int j = 1; j <= c; ++j) {
        ClassEstimate estimate;
        estimate.prevalence = fit.estimates.prevalence[j];
        estimate.prevalenceFixed = fit.design.constraintsInUse && fit.design.prevalenceFixed[j];
        estimate.probability = fit.estimates.positiveProbability[j];
        estimate.probabilityFixed = fit.design.constraintsInUse && fit.design.probabilityFixed[j];
        estimate.prevalenceAtBoundary = fit.onBoundary[0][j];
        estimate.probabilityAtBoundary = fit.onBoundary[1][j];
        if (!fit.standardErrorsFailed) {
            if (!estimate.prevalenceFixed && !estimate.prevalenceAtBoundary) {
                estimate.prevalenceSe = fit.standardError[0][j];
            }
            if (!estimate.probabilityFixed && !estimate.probabilityAtBoundary) {
                estimate.probabilitySe = fit.standardError[1][j];
            }
        }
        result.estimates.push_back(estimate);
    }
    const Classification classification = classify(trialCount(table), c, fit.probabilities);
    for (int k = 0; k <= trialCount(table); ++k) {
        // As the report computes its expected frequencies.
        result.expected.push_back(fit.probabilities.expectedProportion[k] * table.totalCases);
        std::vector<double> row;
        for (int j = 1; j <= c; ++j) {
            row.push_back(classification.probability[k][j]);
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

ModelFit fitDesign(const ScoreTable& table, const ClassDesign& design, long maxPasses) {
    FitOptions options;
    options.maxPasses = static_cast<int>(maxPasses);
    return modelFitOf(table, design, fitModel(table, design, startValues(design), options));
}

ModelFit modelFitOf(const ScoreTable& table, const ClassDesign& design,
                    const Outcome<FitResult>& outcome) {
    ModelFit fit;
    fit.design = design;
    ModelResult& result = fit.result;
    result.classes = classCount(design);
    result.parameters = modelParameterCount(classCount(design));
    result.freeParameters = freeParameterTotal(design);
    result.iterations = static_cast<long>(outcome.value.passes);
    if (!outcome.ok()) {
        result.status = ModelStatus::FAILED;
        result.errorText = failureText(outcome.failure);
        return fit;
    }
    const FitResult& fitted = outcome.value;
    if (fitted.stop == FitStop::PASS_LIMIT) {
        result.status = ModelStatus::STOPPED;
        return fit;
    }
    const Outcome<NullModel> null = nullModel(table, fitted.statistics.lrChiSquare);
    if (!null.ok()) {
        result.status = ModelStatus::FAILED;
        result.errorText = failureText(null.failure);
        return fit;
    }
    fit.estimates = fitted.estimates;
    fit.probabilities = fitted.probabilities;
    const FitStatistics& statistics = fitted.statistics;
    result.status =
        statistics.degreesOfFreedom < 0 ? ModelStatus::NOT_IDENTIFIED : ModelStatus::CONVERGED;
    result.logLikelihood = statistics.logLikelihood;
    result.degreesOfFreedom = statistics.degreesOfFreedom;
    result.pearsonChiSquare = statistics.pearsonChiSquare;
    result.pearsonP = tailProbability(statistics.pearsonChiSquare, statistics.degreesOfFreedom);
    result.lrChiSquare = statistics.lrChiSquare;
    result.lrP = tailProbability(statistics.lrChiSquare, statistics.degreesOfFreedom);
    fit.pooledProbability = null.value.pooledProbability;
    fit.nullLrChiSquare = null.value.nullLrChiSquare;
    result.nullLrChiSquare = null.value.nullLrChiSquare;
    result.normedFitIndex = null.value.normedFitIndex;
    const InformationCriteria criteria =
        informationCriteria(statistics.logLikelihood, freeParameterTotal(design), table.totalCases);
    result.aic = criteria.aic;
    result.sbc = criteria.sbc;
    computeAdjustedCriteria(result, table.totalCases);
    const StandardErrors errors = standardErrors(table, design, fitted.estimates);
    fit.standardErrorsFailed = errors.failed;
    result.standardErrorsOk = !errors.failed;
    for (int j = 1; j <= classCount(design); ++j) {
        fit.standardError[0][j] = errors.prevalence[j];
        fit.standardError[1][j] = errors.probability[j];
        fit.onBoundary[0][j] = errors.prevalenceOnBoundary[j];
        fit.onBoundary[1][j] = errors.probabilityOnBoundary[j];
    }
    fillTables(fit, table);
    std::vector<double> counts(table.count, table.count + trialCount(table) + 1);
    result.entropyR2 = classificationEntropyR2(result.classification, counts, table.totalCases,
                                               classCount(design));
    return fit;
}

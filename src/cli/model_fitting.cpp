#include "cli/model_fitting.h"

#include "console/run_time_error.h"
#include "estimation/model_setup.h"
#include "report/fit_failure.h"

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

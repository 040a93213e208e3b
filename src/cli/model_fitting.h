#pragma once

// One model fitted to one data file through the estimation core, exactly as
// the interactive run fits it: the same start values, stop criterion, final
// statistics, null model, standard errors and classification.

#include "analysis/fit_record.h"
#include "cli/model_results.h"
#include "input/file_values.h"

/// The design of C classes: unconstrained, or with the constraint file's
/// fixed values.
ClassDesign designFor(int classes, const ConstraintValues* constraints);

/// The interactive run's message for a failure of the core: the same text
/// its error stop shows (`Observed score impossible under the fixed values:
/// "score 3"`).
std::string failureText(const Failure& failure);

/// The score table of a data file.
ScoreTable scoreTableOf(const FrequencyData& data);

/// A model's record and the figures the outputs show of it.
struct ModelFit {
    ModelResult result;  ///< the figures as the outputs show them
    FitRecord record;    ///< everything known about the model
};

/// The figures of a model's record.
ModelFit modelFitOf(const ScoreTable& table, const FitRecord& record);

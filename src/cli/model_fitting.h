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

/// The score table of a data file.
ScoreTable scoreTableOf(const FrequencyData& data);

/// A model's record and the figures the outputs show of it.
struct ModelFit {
    ModelResult result;  ///< the figures as the outputs show them
    FitRecord record;    ///< everything known about the model
};
/// Fits the design from its usual start values (at most maxPasses passes)
/// and fills every figure of the model.
ModelFit fitDesign(const ScoreTable& table, const ClassDesign& design, long maxPasses);

/// The figures of a fit made elsewhere (the best of many starts): the same
/// as fitDesign from the core's outcome of the fit of `design`.
ModelFit modelFitOf(const ScoreTable& table, const ClassDesign& design,
                    const Outcome<FitResult>& outcome);

#pragma once

// One model fitted to one data file through the estimation core, exactly as
// the interactive run fits it: the same start values, stop criterion, final
// statistics, null model, standard errors and classification.

#include "analysis/model_fit.h"
#include "cli/model_results.h"
#include "input/file_values.h"

/// The design of C classes: unconstrained, or with the constraint file's
/// fixed values.
ClassDesign designFor(int classes, const ConstraintValues* constraints);

/// The score table of a data file.
ScoreTable scoreTableOf(const FrequencyData& data);

/// Fits the design and fills every figure of the model; the status tells
/// how it came out (CONVERGED, NOT_IDENTIFIED, STOPPED after maxPasses, or
/// FAILED with the core's message). The estimates, probabilities and
/// standard errors the report needs are kept in `fit`.
struct ModelFit {
    ModelResult result;                                    ///< the figures as the outputs show them
    ClassDesign design;                                    ///< the design fitted
    Estimates estimates;                                   ///< the final estimates
    ModelProbabilities probabilities;                      ///< their E-step table
    double standardError[2][MAX_LATENT_CLASSES + 1] = {};  ///< [0] prevalences, [1] probabilities
    bool standardErrorsFailed = false;                     ///< no standard errors
    /// At 0 or 1, so without a standard error: [0] prevalences, [1] probabilities.
    bool onBoundary[2][MAX_LATENT_CLASSES + 1] = {};
    double pooledProbability = 0;  ///< the null model's p0
    float nullLrChiSquare = 0;     ///< the null model's LR chi-square, as summed
};
ModelFit fitDesign(const ScoreTable& table, const ClassDesign& design, long maxPasses);

/// The figures of a fit made elsewhere (the best of many starts): the same
/// as fitDesign from the core's outcome of the fit of `design`.
ModelFit modelFitOf(const ScoreTable& table, const ClassDesign& design,
                    const Outcome<FitResult>& outcome);

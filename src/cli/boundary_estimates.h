#pragma once

// Which estimates of a fit lie on the boundary of their interval, where the
// numerical derivatives of the standard errors step outside it and a
// standard error has no meaning.

#include "estimation/model_values.h"

/// Within this of 0 or 1 an estimate is on the boundary: the forward
/// differences of the standard errors reach two difference steps from it.
inline constexpr double BOUNDARY_MARGIN = 2 * STANDARD_ERROR_DIFFERENCE_STEP;

/// Per class j = 1..C: the estimate is free (not fixed, not derived) and on
/// the boundary.
struct BoundaryEstimates {
    bool prevalence[MAX_LATENT_CLASSES + 1] = {};   ///< prevalence of class j on the boundary
    bool probability[MAX_LATENT_CLASSES + 1] = {};  ///< probability of class j on the boundary
};

/// The free estimates within BOUNDARY_MARGIN of 0 or 1. The prevalence of a
/// single class is 1 by definition and is never on the boundary.
BoundaryEstimates boundaryEstimates(const ClassDesign& design, const Estimates& estimates);

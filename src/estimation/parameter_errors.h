#pragma once

// Standard errors of the estimates from the negative inverse of the numerical
// second derivatives of the log likelihood at the final estimates.

#include "estimation/likelihood_derivatives.h"

/// Standard errors of every parameter; 0 for a fixed one.
struct StandardErrors {
    double prevalence[MAX_LATENT_CLASSES + 1] = {};   ///< of the prevalence of class j
    double probability[MAX_LATENT_CLASSES + 1] = {};  ///< of the probability of class j
    /// A variance of a free parameter was negative, infinite or not a number
    /// (not at a maximum, or singular derivatives): no standard errors
    /// (FIDELITY 23).
    bool failed = false;
    FreeVector variance;  ///< the variance of each free parameter, entries 1..K
    bool prevalenceOnBoundary[MAX_LATENT_CLASSES + 1] = {};   ///< at 0 or 1: no standard error
    bool probabilityOnBoundary[MAX_LATENT_CLASSES + 1] = {};  ///< at 0 or 1: no standard error
};

/// The standard errors at the estimates (difference step
/// STANDARD_ERROR_DIFFERENCE_STEP). The dependent prevalence's variance is the
/// sum of the prevalence block of the covariance matrix; a negative one is
/// left as it is, not rooted. A free estimate within 2h of 0 or 1 is held
/// fixed at its value for the second derivatives and marked on the boundary;
/// it gets no standard error, and the variances are those of the remaining
/// free parameters (entries of the layout with it held). FIDELITY 23, 24, 25
StandardErrors standardErrors(const ScoreTable& table, const ClassDesign& design,
                              const Estimates& estimates);

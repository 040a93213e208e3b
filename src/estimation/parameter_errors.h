#pragma once

// Standard errors of the estimates from the negative inverse of the numerical
// second derivatives of the log likelihood at the final estimates.

#include "estimation/likelihood_derivatives.h"

/// Standard errors of every parameter; 0 for a fixed one.
struct StandardErrors {
    double prevalence[MAX_LATENT_CLASSES + 1] = {};   ///< of the prevalence of class j
    double probability[MAX_LATENT_CLASSES + 1] = {};  ///< of the probability of class j
    /// A variance of a free parameter was negative, infinite or not a number
    /// (not at a maximum, or singular derivatives): no standard errors.
    bool failed = false;
    FreeVector variance;  ///< the variance of each free parameter, entries 1..K
};

/// The standard errors at the estimates (difference step
/// STANDARD_ERROR_DIFFERENCE_STEP). The dependent prevalence's variance is the
/// sum of the prevalence block of the covariance matrix; a negative one is
/// left as it is, not rooted.
StandardErrors standardErrors(const ScoreTable& table, const ClassDesign& design,
                              const Estimates& estimates);

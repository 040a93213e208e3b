#pragma once

#include "estimation/free_parameter_likelihood.h"

/// Variance of each free parameter (entries 1..K), the negated diagonal of
/// inverseHessian, left by computeStandardErrors.
extern double parameterVariance[MAX_FREE_PARAMETERS + 1];

/// Standard errors of every estimate from the negative inverse of the
/// numerical second derivatives at the final estimates; sets stdErrorFailed
/// when a variance of a free parameter is negative, infinite or not a number.
/// A free estimate within 1e-5 of 0 or 1 is held fixed at its value for the
/// second derivatives and marked on the boundary; it gets no standard error.
void computeStandardErrors();

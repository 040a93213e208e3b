#pragma once

/// Standard errors of every estimate from the negative inverse of the
/// numerical second derivatives at the final estimates; sets stdErrorFailed
/// when a variance of a free parameter is negative or not a number.
void computeStandardErrors();

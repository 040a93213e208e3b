#pragma once

// Chi-square tail probabilities to full double precision, for the outputs
// that scripts read: the regularized upper incomplete gamma function
// Q(df/2, x/2), accurate down to the smallest positive double. (The
// interactive report prints its own series: chi_square_tail.h.)

#include <optional>

/// P(chi-square with df degrees of freedom > x) for df > 0: 1 for x <= 0, and
/// 0 only where the true value lies below the smallest positive double. Not a
/// number for df <= 0 or an argument that is not a number.
double exactChiSquareTail(double x, double df);

/// The exact tail of a fit's chi-square on its degrees of freedom; none when
/// there are none (df <= 0).
std::optional<double> exactFitTail(double chiSquare, double degreesOfFreedom);

#pragma once

#include <optional>

/// P(chi-square with df degrees of freedom > x), for df > 0, by the power
/// series of the lower incomplete gamma function.
double chiSquareTailProbability(double x, double df);

/// The tail probability of a fit's chi-square on its degrees of freedom;
/// none when there are none (df <= 0): such a chi-square tests nothing.
std::optional<double> fitTailProbability(double chiSquare, double degreesOfFreedom);

#pragma once

/// P(chi-square with df degrees of freedom > x), for df > 0, by the power
/// series of the lower incomplete gamma function.
double chiSquareTailProbability(double x, double df);

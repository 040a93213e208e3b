#include "statistics/chi_square_tail.h"

#include <cmath>

namespace {

/// Gamma(df/2) for a whole df: (df/2 - 1)(df/2 - 2)... down to 1 (even df)
/// or to 1/2 times the square root of pi (odd df). FIDELITY 16
double halfDegreesGamma(double df) {
    double a = df / 2 - 1;
    double g = 1;
    const long factors = static_cast<long>(std::floor(df / 2 - 0.5));
    for (long i = 1; i <= factors; ++i) {
        g = g * a;
        a = a - 1;
    }
    if (static_cast<long>(df) % 2 == 1) {
        g = g * 1.77245374942627;  // sqrt(pi) = Gamma(1/2), as stored (FIDELITY 16)
    }
    return g;
}

/// 1 + x/(df+2) + x^2/((df+2)(df+4)) + ..., until a term is at most
/// double(1e-30f) (FIDELITY 3, 16): the series of the lower incomplete gamma
/// function after its leading factor. Terms shrink once df + 2i exceeds x.
double incompleteGammaSeries(double x, double df) {
    double s = 1;
    double t = 1;
    double d = df + 2;
    do {
        t = t * x / d;
        s = s + t;
        d = d + 2;
    } while (t > 9.999999091315288e-31);
    return s;
}

}  // namespace

double chiSquareTailProbability(double x, double df) {
    // No chi-square variable lies below 0, so its tail there is whole. Only
    // rounding makes a chi-square negative, the prevalences summing to 1
    // (FIDELITY 6); (x/2)^(df/2) would have no value.
    if (x <= 0) {
        return 1;
    }
    // Beyond these points the tail is below what the report shows, and the
    // series would need e^(x/2) past the range of a double (FIDELITY 16).
    if (x > 708 || (x >= 31 && df <= 2)) {
        return 0;
    }
    const double g = halfDegreesGamma(df);
    // (x/2)^(df/2) e^(-x/2) / Gamma(df/2 + 1), with Gamma(df/2 + 1) = df/2 Gamma(df/2).
    const double c = (std::pow(x / 2, df / 2) * 2) / ((std::exp(x / 2) * df) * g);
    double p = 1 - c * incompleteGammaSeries(x, df);
    // For large x, c times the series can round just above 1 (FIDELITY 16).
    if (p < 0) {
        p = 0;
    }
    return p;
}

std::optional<double> fitTailProbability(double chiSquare, double degreesOfFreedom) {
    if (degreesOfFreedom > 0) {
        return chiSquareTailProbability(chiSquare, degreesOfFreedom);
    }
    return std::nullopt;
}

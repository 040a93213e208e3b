#include "statistics/agreement.h"

#include <cmath>

#include "estimation/analytic_derivatives.h"

namespace {

/// The three per-case quantities whose means make the kappa.
struct CaseMeans {
    double disagreement = 0;  ///< x (n - x) / n
    double positives = 0;     ///< x
    double trials = 0;        ///< n
};

CaseMeans caseValues(const CasesCell& cell) {
    const double n = cell.trials;
    const double x = cell.positives;
    return {x * (n - x) / n, x, n};
}

}  // namespace

FleissKappa fleissKappa(const std::vector<CasesCell>& cells) {
    FleissKappa result;
    double cases = 0;
    CaseMeans mean;
    for (const CasesCell& cell : cells) {
        if (cell.trials < 1 || cell.cases < 0) {
            return result;
        }
        const CaseMeans v = caseValues(cell);
        cases += cell.cases;
        mean.disagreement += cell.cases * v.disagreement;
        mean.positives += cell.cases * v.positives;
        mean.trials += cell.cases * v.trials;
    }
    if (!(cases >= 2)) {
        return result;
    }
    mean.disagreement /= cases;
    mean.positives /= cases;
    mean.trials /= cases;
    // kappa = 1 - R with R = a nbar^2 / ((nbar - 1) xbar (nbar - xbar)), a
    // the mean disagreement and xbar the mean positives, since pbar = xbar / nbar.
    const double a = mean.disagreement;
    const double x = mean.positives;
    const double n = mean.trials;
    const double denominator = (n - 1) * x * (n - x);
    if (!(n > 1) || !(x > 0) || !(n - x > 0)) {
        return result;
    }
    const double r = a * n * n / denominator;
    result.available = true;
    result.kappa = 1 - r;
    // The gradient of kappa in the three means (from ln R), and the delta
    // method over the cases: var = sum w (g . (u - ubar))^2 / M^2.
    const double ga = -n * n / denominator;
    const double gx = -r * (-1 / x + 1 / (n - x));
    const double gn = -r * (2 / n - 1 / (n - 1) - 1 / (n - x));
    double sum = 0;
    for (const CasesCell& cell : cells) {
        const CaseMeans v = caseValues(cell);
        const double d = ga * (v.disagreement - a) + gx * (v.positives - x) + gn * (v.trials - n);
        sum += cell.cases * d * d;
    }
    result.standardError = std::sqrt(sum) / cases;
    return result;
}

ModelKappa modelKappa(int classes, const Estimates& estimates) {
    ModelKappa result;
    double p = 0;
    for (int c = 1; c <= classes; ++c) {
        p += estimates.prevalence[c] * estimates.positiveProbability[c];
    }
    double between = 0;
    for (int c = 1; c <= classes; ++c) {
        const double d = estimates.positiveProbability[c] - p;
        between += estimates.prevalence[c] * d * d;
    }
    const double spread = p * (1 - p);
    result.kappa = spread > 0 ? between / spread : std::nan("");
    if (!(spread > 0)) {
        return result;
    }
    // On the prevalences' simplex sum pi (p_c - p)^2 = sum pi p_c^2 - p^2;
    // the chart's directions keep to it, so the derivatives of this form are
    // the kappa's along them: dk = (dV - k (1 - 2p) dp) / (p (1 - p)).
    for (int c = 1; c <= classes; ++c) {
        const double pc = estimates.positiveProbability[c];
        const double pi = estimates.prevalence[c];
        const double dVdPi = pc * pc - 2 * p * pc;
        const double dVdP = 2 * pi * (pc - p);
        result.gradient.entry[prevalenceIndex(c)] =
            (dVdPi - result.kappa * (1 - 2 * p) * pc) / spread;
        result.gradient.entry[probabilityIndex(c)] =
            (dVdP - result.kappa * (1 - 2 * p) * pi) / spread;
    }
    return result;
}

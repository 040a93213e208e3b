#include "estimation/likelihood_derivatives.h"

#include <cmath>
#include <limits>

FreeParameterLayout freeParameterLayout(const ClassDesign& design) {
    FreeParameterLayout layout;
    const int c = classCount(design);
    for (int j = 1; j <= c; ++j) {
        if (!design.prevalenceFixed[j]) {
            layout.dependentClass = j;
            break;
        }
    }
    layout.prevalenceParameters = c - 1 - fixedPrevalenceTotal(design);
    layout.total = freeParameterTotal(design);
    for (int j = 1; j <= c; ++j) {
        if (design.prevalenceFixed[j]) {
            layout.fixedPrevalenceSum = layout.fixedPrevalenceSum + design.prevalenceConstraint[j];
            layout.anyPrevalenceFixed = true;
        }
    }
    // The prevalences that are neither fixed nor dependent, then the free
    // probabilities; the counts of the design say how many (FIDELITY 17).
    int i = 0;
    for (int j = 1; j <= c && i < MAX_FREE_PARAMETERS; ++j) {
        if (!design.prevalenceFixed[j] && j != layout.dependentClass) {
            layout.slot[++i] = FreeParameterSlot{true, j};
        }
    }
    for (int j = 1; j <= c && i < MAX_FREE_PARAMETERS; ++j) {
        if (!design.probabilityFixed[j]) {
            layout.slot[++i] = FreeParameterSlot{false, j};
        }
    }
    return layout;
}

double dependentPrevalence(const FreeParameterLayout& layout, const FreeVector& point) {
    // The prevalence parameters are entries 1..P, in class order.
    double sum = 0;
    for (int i = 1; i <= layout.prevalenceParameters; ++i) {
        sum = sum + point.value[i];
    }
    // Without a fixed prevalence this is exactly 1 - sum (FIDELITY 17).
    return layout.anyPrevalenceFixed ? (1 - layout.fixedPrevalenceSum) - sum : 1 - sum;
}

FreeVector packFreeParameters(const ClassDesign& design, const Estimates& estimates) {
    const FreeParameterLayout layout = freeParameterLayout(design);
    FreeVector point;
    for (int i = 1; i <= layout.total; ++i) {
        const FreeParameterSlot& s = layout.slot[i];
        point.value[i] = s.isPrevalence ? estimates.prevalence[s.classNumber]
                                        : estimates.positiveProbability[s.classNumber];
    }
    return point;
}

namespace {

/// The model of a point. The fixed parameters take their constraint values;
/// the dependent class takes what the fixed prevalences and the other free
/// ones leave (each summed in class order), so all the prevalences sum to 1.
/// FIDELITY 17
Estimates unpackFreeParameters(const ClassDesign& design, const FreeParameterLayout& layout,
                               const FreeVector& point) {
    Estimates model;
    for (int j = 1; j <= classCount(design); ++j) {
        if (design.prevalenceFixed[j]) {
            model.prevalence[j] = design.prevalenceConstraint[j];
        }
        if (design.probabilityFixed[j]) {
            model.positiveProbability[j] = design.probabilityConstraint[j];
        }
    }
    for (int i = 1; i <= layout.total; ++i) {
        const FreeParameterSlot& s = layout.slot[i];
        if (s.isPrevalence) {
            model.prevalence[s.classNumber] = point.value[i];
        } else {
            model.positiveProbability[s.classNumber] = point.value[i];
        }
    }
    if (layout.dependentClass != NO_DEPENDENT_CLASS) {
        model.prevalence[layout.dependentClass] = dependentPrevalence(layout, point);
    }
    return model;
}

/// Unpacks and evaluates a point: the coefficient multiplies the sum over
/// the classes (not each term, as in the E-step); a score the model makes
/// impossible (or a non-number) adds nothing instead of -infinity. FIDELITY 18
WorkingModel evaluate(const ScoreTable& table, const ClassDesign& design,
                      const FreeParameterLayout& layout, const FreeVector& point) {
    WorkingModel w;
    w.estimates = unpackFreeParameters(design, layout, point);
    const int n = trialCount(table);
    for (int k = 0; k <= n; ++k) {
        double sum = 0;
        for (int j = 1; j <= classCount(design); ++j) {
            const double p = w.estimates.positiveProbability[j];
            sum = sum + (w.estimates.prevalence[j] * std::pow(p, static_cast<double>(k))) *
                            std::pow(1 - p, static_cast<double>(n - k));
        }
        w.expectedProportion[k] = sum * table.binomialCoefficient[k];
    }
    double logLikelihood = 0;
    for (int k = 0; k <= n; ++k) {
        if (w.expectedProportion[k] > 0) {
            logLikelihood = logLikelihood + table.count[k] * std::log(w.expectedProportion[k]);
        }
    }
    w.logLikelihood = logLikelihood;
    return w;
}

/// Forward differences from entry `first` on, at the point as it stands.
Gradient gradientAt(const ScoreTable& table, const ClassDesign& design,
                    const FreeParameterLayout& layout, FreeVector point, int first, double h) {
    Gradient g;
    g.lastEvaluation = evaluate(table, design, layout, point);
    const double base = g.lastEvaluation.logLikelihood;
    for (int m = first; m <= layout.total; ++m) {
        // Restored by subtraction, x + h - h not necessarily x (FIDELITY 19).
        point.value[m] = point.value[m] + h;
        g.lastEvaluation = evaluate(table, design, layout, point);
        point.value[m] = point.value[m] - h;
        g.gradient.value[m] = (g.lastEvaluation.logLikelihood - base) / h;
    }
    g.point = point;
    return g;
}

}  // namespace

WorkingModel evaluateFreeParameters(const ScoreTable& table, const ClassDesign& design,
                                    const FreeVector& point) {
    return evaluate(table, design, freeParameterLayout(design), point);
}

Gradient forwardGradient(const ScoreTable& table, const ClassDesign& design, FreeVector point,
                         int first, double h) {
    return gradientAt(table, design, freeParameterLayout(design), point, first, h);
}

SecondDerivatives secondDerivatives(const ScoreTable& table, const ClassDesign& design,
                                    const FreeVector& point, double h) {
    const FreeParameterLayout layout = freeParameterLayout(design);
    const int size = layout.total;
    const Gradient atPoint = gradientAt(table, design, layout, point, 1, h);
    SecondDerivatives d;
    d.gradient = atPoint.gradient;
    d.point = atPoint.point;
    d.lastEvaluation = atPoint.lastEvaluation;
    // Row k: the gradient at x + h e_k minus the gradient at x, over h; only
    // the upper triangle is differenced, the lower one mirrors it. FIDELITY 19
    for (int k = 1; k <= size; ++k) {
        d.point.value[k] = d.point.value[k] + h;
        const Gradient shifted = gradientAt(table, design, layout, d.point, k, h);
        d.point = shifted.point;
        d.point.value[k] = d.point.value[k] - h;
        d.lastEvaluation = shifted.lastEvaluation;
        for (int m = k; m <= size; ++m) {
            d.hessian.entry[k][m] = (shifted.gradient.value[m] - d.gradient.value[m]) / h;
        }
    }
    for (int r = 2; r <= size; ++r) {
        for (int s = 1; s < r; ++s) {
            d.hessian.entry[r][s] = d.hessian.entry[s][r];
        }
    }
    return d;
}

namespace {

/// Divides row p of both matrices by the pivot, then removes column p from
/// every other row.
void eliminateColumn(FreeMatrix& work, FreeMatrix& inverse, int p, int size) {
    const double d = work.entry[p][p];
    for (int c = 1; c <= size; ++c) {
        work.entry[p][c] = work.entry[p][c] / d;
        inverse.entry[p][c] = inverse.entry[p][c] / d;
    }
    for (int r = 1; r <= size; ++r) {
        if (r == p) {
            continue;
        }
        const double f = work.entry[r][p];
        for (int c = 1; c <= size; ++c) {
            work.entry[r][c] = work.entry[r][c] - work.entry[p][c] * f;
            inverse.entry[r][c] = inverse.entry[r][c] - inverse.entry[p][c] * f;
        }
    }
}

}  // namespace

MatrixInverse invertMatrix(const FreeMatrix& matrix, int size) {
    MatrixInverse result;
    FreeMatrix work = matrix;
    for (int r = 1; r <= size; ++r) {
        result.inverse.entry[r][r] = 1.0;
    }
    // Gauss-Jordan without row exchanges. A pivot of 0 (or a non-number)
    // would spread infinities whose signs can pass a variance test, so the
    // whole inverse is declared undefined instead. FIDELITY 20
    for (int p = 1; p <= size; ++p) {
        const double d = work.entry[p][p];
        if (d == 0 || !std::isfinite(d)) {
            for (int r = 1; r <= size; ++r) {
                for (int c = 1; c <= size; ++c) {
                    result.inverse.entry[r][c] = std::numeric_limits<double>::quiet_NaN();
                }
            }
            result.singular = true;
            return result;
        }
        eliminateColumn(work, result.inverse, p, size);
    }
    return result;
}

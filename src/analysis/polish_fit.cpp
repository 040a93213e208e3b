#include "analysis/polish_fit.h"

#include <cfloat>
#include <cmath>

#include "estimation/analytic_derivatives.h"
#include "estimation/parameter_errors.h"
#include "estimation/trials_model.h"

namespace {

/// A likelihood the polish climbs: of a table (its score table's or its
/// cells'), with the design and the analytic derivatives.
struct Likelihood {
    const TrialsTable& table;
    const ClassDesign& design;

    double cases() const { return table.totalCases; }
    Outcome<ModelDerivatives> derivatives(const Estimates& x) const {
        return modelDerivatives(table, classCount(design), x, true);
    }
};

/// The model parameter of an index (prevalenceIndex / probabilityIndex).
double& parameter(Estimates& e, int index) {
    return index <= MAX_CLASSES ? e.prevalence[index] : e.positiveProbability[index - MAX_CLASSES];
}

/// The slope of free prevalence j against the reference class.
double prevalenceSlope(const ModelDerivatives& d, int j, int reference) {
    return d.gradient[prevalenceIndex(j)] - d.gradient[prevalenceIndex(reference)];
}

/// Free prevalence j (not the reference) on its bound 0.
bool prevalenceHeld(const ClassDesign& design, const Estimates& x, const ModelDerivatives& d, int j,
                    int reference, double boundGain) {
    return !design.prevalenceFixed[j] && j != reference &&
           onItsBound(prevalenceSlope(d, j, reference), x.prevalence[j], boundGain, false);
}

/// Free probability j on its bound 0 or 1.
bool probabilityHeld(const ClassDesign& design, const Estimates& x, const ModelDerivatives& d,
                     int j, double boundGain) {
    return !design.probabilityFixed[j] &&
           onItsBound(d.gradient[probabilityIndex(j)], x.positiveProbability[j], boundGain, true);
}

/// The chart of one step: the free prevalences against the reference class,
/// then the free probabilities, each unless it is held on its bound; the
/// probability of a class whose prevalence is 0 or held at 0 is left out
/// too (nothing depends on it).
ParameterChart stepChart(const ClassDesign& design, const Estimates& x, const ModelDerivatives& d,
                         int reference, double boundGain) {
    ParameterChart chart;
    const auto add = [&chart](int raised, int lowered) {
        ++chart.size;
        chart.raised[chart.size] = raised;
        chart.lowered[chart.size] = lowered;
    };
    for (int j = 1; j <= classCount(design); ++j) {
        if (!design.prevalenceFixed[j] && j != reference &&
            !prevalenceHeld(design, x, d, j, reference, boundGain)) {
            add(prevalenceIndex(j), prevalenceIndex(reference));
        }
    }
    for (int j = 1; j <= classCount(design); ++j) {
        const bool emptyClass =
            x.prevalence[j] == 0 || prevalenceHeld(design, x, d, j, reference, boundGain);
        if (!design.probabilityFixed[j] && !emptyClass &&
            !probabilityHeld(design, x, d, j, boundGain)) {
            add(probabilityIndex(j), 0);
        }
    }
    return chart;
}

/// The eigenvalues and eigenvectors of a symmetric matrix.
struct Eigensystem {
    double value[MAX_FREE_PARAMETERS + 1] = {};  ///< entries 1..n
    FreeMatrix vector;                           ///< column i belongs to value i
};

/// Sweeps of the cyclic Jacobi method at most; a 9 x 9 matrix needs some 10.
constexpr int JACOBI_SWEEPS = 60;

/// The eigensystem by cyclic Jacobi rotations, until the off-diagonal
/// entries are below 1e-30 of the squared size of the matrix (or zero).
Eigensystem symmetricEigensystem(FreeMatrix a, int n) {
    Eigensystem e;
    double size = 0;
    for (int r = 1; r <= n; ++r) {
        e.vector.entry[r][r] = 1;
        for (int c = 1; c <= n; ++c) {
            size += a.entry[r][c] * a.entry[r][c];
        }
    }
    for (int sweep = 0; sweep < JACOBI_SWEEPS; ++sweep) {
        double off = 0;
        for (int p = 1; p <= n; ++p) {
            for (int q = p + 1; q <= n; ++q) {
                off += a.entry[p][q] * a.entry[p][q];
            }
        }
        if (!(off > 1e-30 * size)) {
            break;
        }
        for (int p = 1; p <= n; ++p) {
            for (int q = p + 1; q <= n; ++q) {
                if (a.entry[p][q] != 0) {
                    jacobiRotation(a, &e.vector, p, q, n);
                }
            }
        }
    }
    for (int i = 1; i <= n; ++i) {
        e.value[i] = a.entry[i][i];
    }
    return e;
}

/// Curvatures below this fraction of the largest are taken as this much:
/// a direction the likelihood is flat in (two classes of one probability)
/// gets a bounded step instead of a division by rounding.
constexpr double LEAST_CURVATURE = 1e-10;

/// The Newton step d = (-H)^-1 g in the eigenvectors of -H, each curvature
/// taken by its size: where -H is positive definite (near a maximum) this
/// is the Newton step itself; along a direction of negative curvature (a
/// saddle) it climbs instead of descending. Not a number anywhere: no step.
FreeVector ascentStep(const FreeMatrix& hessian, int n, const FreeVector& gradient) {
    FreeMatrix negative;
    for (int r = 1; r <= n; ++r) {
        for (int c = 1; c <= n; ++c) {
            negative.entry[r][c] = -hessian.entry[r][c];
        }
    }
    const Eigensystem e = symmetricEigensystem(negative, n);
    double largest = 0;
    for (int i = 1; i <= n; ++i) {
        largest = std::fmax(largest, std::fabs(e.value[i]));
    }
    const double least = largest > 0 ? LEAST_CURVATURE * largest : 1;
    FreeVector step;
    for (int i = 1; i <= n; ++i) {
        double along = 0;
        for (int k = 1; k <= n; ++k) {
            along += e.vector.entry[k][i] * gradient.value[k];
        }
        along /= std::fmax(std::fabs(e.value[i]), least);
        for (int k = 1; k <= n; ++k) {
            step.value[k] += along * e.vector.entry[k][i];
        }
    }
    return step;
}

/// x moved by t along the step in the chart, each parameter that crosses a
/// bound put on it; the reference prevalence takes what the free ones
/// leave of their total, so the prevalences keep their sum. False when the
/// reference prevalence would fall below 0 or a value is not a number.
bool movedPoint(const ClassDesign& design, const Estimates& x, const ParameterChart& chart,
                const FreeVector& step, double t, int reference, Estimates& moved) {
    moved = x;
    for (int i = 1; i <= chart.size; ++i) {
        const double change = t * step.value[i];
        parameter(moved, chart.raised[i]) += change;
    }
    double freeTotal = 0;
    double others = 0;
    for (int j = 1; j <= classCount(design); ++j) {
        double& p = moved.positiveProbability[j];
        p = p < 0 ? 0 : (p > 1 ? 1 : p);
        if (design.prevalenceFixed[j]) {
            continue;
        }
        freeTotal += x.prevalence[j];
        if (j != reference) {
            moved.prevalence[j] = moved.prevalence[j] < 0 ? 0 : moved.prevalence[j];
            others += moved.prevalence[j];
        }
    }
    if (reference != 0) {
        moved.prevalence[reference] = freeTotal - others;
    }
    for (int j = 1; j <= classCount(design); ++j) {
        if (!(moved.prevalence[j] >= 0) || std::isnan(moved.positiveProbability[j])) {
            return false;
        }
    }
    return true;
}

/// The state of a polish.
struct Polish {
    Estimates x;
    ModelDerivatives derivatives;   ///< at x, with the second derivatives
    double gradient = 0;            ///< largestFreeGradient at x
    double startLogLikelihood = 0;  ///< of the start: never to be gone below
    int steps = 0;                  ///< Newton steps taken
    int evaluations = 0;            ///< evaluations of the log likelihood and its derivatives
};

/// The log likelihood and derivatives at a point, counted.
template <class Source>
Outcome<ModelDerivatives> evaluated(const Source& source, const Estimates& x, Polish& p) {
    ++p.evaluations;
    return source.derivatives(x);
}

/// A step is taken when it raises the log likelihood; or, near the maximum
/// where a Newton step gains less than the rounding of log L (so that the
/// comparison of two log likelihoods says nothing), when log L stays within
/// that rounding and not below the start, and the gradient falls.
bool improves(const Polish& p, double logLikelihood, double gradient) {
    const double current = p.derivatives.logLikelihood;
    if (logLikelihood > current) {
        return true;
    }
    const double rounding = 16 * DBL_EPSILON * std::fabs(current);
    return logLikelihood >= current - rounding && logLikelihood >= p.startLogLikelihood &&
           gradient < p.gradient;
}

/// One Newton step from p.x, halved until it improves the fit; false when
/// no halving does (p is then unchanged).
template <class Source>
bool newtonStep(const Source& source, const PolishOptions& options, double boundGain, Polish& p) {
    const ClassDesign& design = source.design;
    const int reference = largestFreePrevalence(design, p.x);
    const ParameterChart chart = stepChart(design, p.x, p.derivatives, reference, boundGain);
    const FreeVector step = ascentStep(chartHessian(chart, p.derivatives), chart.size,
                                       chartGradient(chart, p.derivatives));
    double t = 1;
    for (int halving = 0; halving <= options.maxHalvings; ++halving, t /= 2) {
        Estimates moved;
        if (!movedPoint(design, p.x, chart, step, t, reference, moved)) {
            continue;
        }
        const Outcome<ModelDerivatives> d = evaluated(source, moved, p);
        if (!d.ok()) {
            continue;
        }
        const double gradient = largestFreeGradient(design, moved, d.value, boundGain);
        if (improves(p, d.value.logLikelihood, gradient)) {
            p.x = moved;
            p.derivatives = d.value;
            p.gradient = gradient;
            return true;
        }
    }
    return false;
}

/// x with every held parameter put exactly on its bound, a held
/// prevalence's share given to the reference class; false when none needs
/// to move.
bool onBounds(const ClassDesign& design, const Estimates& x, const ModelDerivatives& d,
              int reference, double boundGain, Estimates& snapped) {
    snapped = x;
    bool moved = false;
    for (int j = 1; j <= classCount(design); ++j) {
        if (x.prevalence[j] != 0 && prevalenceHeld(design, x, d, j, reference, boundGain)) {
            snapped.prevalence[reference] += snapped.prevalence[j];
            snapped.prevalence[j] = 0;
            moved = true;
        }
        const double p = x.positiveProbability[j];
        if (p != 0 && p != 1 && probabilityHeld(design, x, d, j, boundGain)) {
            snapped.positiveProbability[j] = p < 0.5 ? 0 : 1;
            moved = true;
        }
    }
    return moved;
}

/// Puts the held parameters on their bounds when that does not lower the
/// log likelihood: near a bound a parameter leaves up to the bound gain of
/// log L unclaimed, which the figures of a maximum on a bound should not
/// lack.
template <class Source>
void snapOntoBounds(const Source& source, double boundGain, Polish& p) {
    const ClassDesign& design = source.design;
    const int reference = largestFreePrevalence(design, p.x);
    Estimates snapped;
    if (!onBounds(design, p.x, p.derivatives, reference, boundGain, snapped)) {
        return;
    }
    const Outcome<ModelDerivatives> d = evaluated(source, snapped, p);
    if (d.ok() && d.value.logLikelihood >= p.derivatives.logLikelihood) {
        p.x = snapped;
        p.derivatives = d.value;
        p.gradient = largestFreeGradient(design, snapped, d.value, boundGain);
    }
}

/// The fit as it stands at `x` (with log L and the gradient as given),
/// ended as `ending` says (acceleratedFitOf).
template <class Source>
Outcome<ModelFit> fitOfPolish(const Source& source, const Polish& p, const Estimates& x,
                              double logLikelihood, double largestGradient, FitEnding ending,
                              Failure failure = {}) {
    return acceleratedFitOf(source.design, x, logLikelihood, p.evaluations, p.steps,
                            largestGradient, ending, failure);
}

/// The fit as it stands, ended as `ending` says.
template <class Source>
Outcome<ModelFit> finished(const Source& source, const Polish& p, FitEnding ending) {
    return fitOfPolish(source, p, p.x, p.derivatives.logLikelihood, p.gradient, ending);
}

/// The polish of `start` on a likelihood (see the header).
template <class Source>
Outcome<ModelFit> polish(const Source& source, const Estimates& start,
                         const PolishOptions& options) {
    Polish p;
    p.x = start;
    const Outcome<ModelDerivatives> first = evaluated(source, start, p);
    if (!first.ok()) {
        return fitOfPolish(source, p, start, 0, 0, FitEnding::GRADIENT, first.failure);
    }
    p.derivatives = first.value;
    p.startLogLikelihood = first.value.logLikelihood;
    const double boundGain = options.boundTolerance * source.cases();
    p.gradient = largestFreeGradient(source.design, start, first.value, boundGain);
    snapOntoBounds(source, boundGain, p);
    const double limit = options.gradientTolerance * source.cases();
    for (;;) {
        if (p.gradient <= limit) {
            return finished(source, p, FitEnding::GRADIENT);
        }
        if (p.steps >= options.maxSteps) {
            return finished(source, p, FitEnding::STEP_LIMIT);
        }
        if (!newtonStep(source, options, boundGain, p)) {
            return finished(source, p, FitEnding::FLAT);
        }
        ++p.steps;
    }
}

}  // namespace

Outcome<ModelFit> polishFit(const TrialsTable& table, const ClassDesign& design,
                            const Estimates& start, const PolishOptions& options) {
    return polish(Likelihood{table, design}, start, options);
}

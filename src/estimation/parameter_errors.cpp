#include "estimation/parameter_errors.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "estimation/analytic_derivatives.h"
#include "estimation/model_setup.h"

namespace {

/// The covariance matrix is minus the inverse of the second derivatives; a
/// variance that is negative, infinite or not a number means the estimates
/// are not at a maximum or the derivatives are too poor (or singular).
/// FIDELITY 23
bool takeVariances(const FreeMatrix& inverse, int size, FreeVector& variance) {
    bool usable = true;
    for (int k = 1; k <= size; ++k) {
        variance.value[k] = inverse.entry[k][k] * (-1.0);
        if (!(variance.value[k] >= 0) || std::isinf(variance.value[k])) {
            usable = false;
        }
    }
    return usable;
}

/// The dependent prevalence is 1 minus the P prevalence parameters, so its
/// variance is the sum of every entry of their covariance block (FIDELITY 24).
double dependentVariance(const FreeMatrix& inverse, int prevalenceParameters) {
    double variance = 0;
    for (int a = 1; a <= prevalenceParameters; ++a) {
        for (int b = 1; b <= prevalenceParameters; ++b) {
            variance = variance - inverse.entry[a][b];
        }
    }
    return variance;
}

/// A variance to its standard error; a negative one (only the dependent
/// class's can be) is left as it is (FIDELITY 24).
double rooted(double variance) {
    return variance >= 0 ? std::pow(variance, 0.5) : variance;
}

/// The forward differences of the second derivatives step up to two
/// difference steps from an estimate; within that of 0 or 1 they leave the
/// interval where the likelihood has a meaning. FIDELITY 25
constexpr double BOUNDARY_MARGIN = 2 * STANDARD_ERROR_DIFFERENCE_STEP;

bool onBoundary(double estimate) {
    return estimate <= BOUNDARY_MARGIN || 1 - estimate <= BOUNDARY_MARGIN;
}

/// The design with the free estimates on the boundary held fixed at their
/// values, as a constraint file would, and the marks of those held. The
/// prevalence of a single class is 1 by definition and is no estimate.
/// FIDELITY 25
ClassDesign holdBoundaryEstimates(const ClassDesign& design, const Estimates& estimates,
                                  StandardErrors& errors) {
    ClassDesign held = design;
    const int c = classCount(design);
    bool any = false;
    for (int j = 1; j <= c; ++j) {
        if (c > 1 && !held.prevalenceFixed[j] && onBoundary(estimates.prevalence[j])) {
            errors.prevalenceOnBoundary[j] = true;
            held.prevalenceFixed[j] = true;
            held.prevalenceConstraint[j] = estimates.prevalence[j];
            any = true;
        }
        if (!held.probabilityFixed[j] && onBoundary(estimates.positiveProbability[j])) {
            errors.probabilityOnBoundary[j] = true;
            held.probabilityFixed[j] = true;
            held.probabilityConstraint[j] = estimates.positiveProbability[j];
            any = true;
        }
    }
    if (!any) {
        return held;
    }
    // The counts as the constraint file sets them: at most C - 1 fixed
    // prevalences, since C of them hold only C - 1 independent values
    // (FIDELITY 7, 25).
    int fixedPrevalences = 0;
    int fixedProbabilities = 0;
    for (int j = 1; j <= c; ++j) {
        fixedPrevalences += held.prevalenceFixed[j] ? 1 : 0;
        fixedProbabilities += held.probabilityFixed[j] ? 1 : 0;
    }
    if (fixedPrevalences > c - 1) {
        fixedPrevalences = c - 1;
    }
    held.fixedPrevalenceCount = fixedPrevalences;
    held.fixedProbabilityCount = fixedProbabilities;
    held.freeParameterCount = parametersLeftFree(held);
    return held;
}

/// Definiteness and condition number of the matrix of second derivatives.
void describeMatrix(const FreeMatrix& hessian, int size, StandardErrors& errors) {
    errors.parameters = size;
    bool finite = true;
    for (int r = 1; r <= size; ++r) {
        for (int c = 1; c <= size; ++c) {
            finite = finite && std::isfinite(hessian.entry[r][c]);
        }
    }
    if (!finite || size == 0) {
        errors.negativeDefinite = false;
        errors.conditionNumber = finite ? 1 : std::numeric_limits<double>::infinity();
        return;
    }
    const FreeVector eigenvalues = symmetricEigenvalues(hessian, size);
    double largest = 0;
    double smallest = std::numeric_limits<double>::infinity();
    bool negative = true;
    for (int k = 1; k <= size; ++k) {
        const double magnitude = std::fabs(eigenvalues.value[k]);
        largest = std::max(largest, magnitude);
        smallest = std::min(smallest, magnitude);
        negative = negative && eigenvalues.value[k] < 0;
    }
    errors.negativeDefinite = negative;
    errors.conditionNumber =
        smallest > 0 ? largest / smallest : std::numeric_limits<double>::infinity();
}

/// The first free parameter whose variance is negative, infinite or not a
/// number, or 0.
int firstUnusableVariance(const FreeVector& variance, int size) {
    for (int k = 1; k <= size; ++k) {
        if (!(variance.value[k] >= 0) || std::isinf(variance.value[k])) {
            return k;
        }
    }
    return 0;
}

}  // namespace

bool standardErrorsUnreliable(const StandardErrors& errors) {
    return !errors.failed && errors.parameters > 0 &&
           (!errors.negativeDefinite || !(errors.conditionNumber < UNRELIABLE_CONDITION_NUMBER));
}

void jacobiRotation(FreeMatrix& a, FreeMatrix* vectors, int p, int q, int size) {
    const double theta = (a.entry[q][q] - a.entry[p][p]) / (2 * a.entry[p][q]);
    // The smaller root of t^2 + 2 theta t - 1 = 0, the rotation of at most
    // 45 degrees; for a huge theta theta^2 would overflow, and t is 1/(2 theta).
    const double t =
        std::fabs(theta) > 1e150
            ? 1 / (2 * theta)
            : (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
    const double c = 1 / std::sqrt(t * t + 1);
    const double s = t * c;
    for (int k = 1; k <= size; ++k) {
        const double kp = a.entry[k][p];
        const double kq = a.entry[k][q];
        a.entry[k][p] = c * kp - s * kq;
        a.entry[k][q] = s * kp + c * kq;
    }
    for (int k = 1; k <= size; ++k) {
        const double pk = a.entry[p][k];
        const double qk = a.entry[q][k];
        a.entry[p][k] = c * pk - s * qk;
        a.entry[q][k] = s * pk + c * qk;
    }
    if (vectors != nullptr) {
        for (int k = 1; k <= size; ++k) {
            const double vp = vectors->entry[k][p];
            const double vq = vectors->entry[k][q];
            vectors->entry[k][p] = c * vp - s * vq;
            vectors->entry[k][q] = s * vp + c * vq;
        }
    }
}

FreeVector symmetricEigenvalues(const FreeMatrix& matrix, int size) {
    FreeMatrix a = matrix;
    for (int sweep = 0; sweep < 100; ++sweep) {
        double off = 0;
        double total = 0;
        for (int p = 1; p <= size; ++p) {
            for (int q = 1; q <= size; ++q) {
                total += a.entry[p][q] * a.entry[p][q];
                off += p != q ? a.entry[p][q] * a.entry[p][q] : 0;
            }
        }
        if (off <= total * 1e-32 || off == 0) {
            break;
        }
        for (int p = 1; p < size; ++p) {
            for (int q = p + 1; q <= size; ++q) {
                if (a.entry[p][q] == 0) {
                    continue;
                }
                jacobiRotation(a, nullptr, p, q, size);
            }
        }
    }
    FreeVector eigenvalues;
    for (int k = 1; k <= size; ++k) {
        eigenvalues.value[k] = a.entry[k][k];
    }
    return eigenvalues;
}

namespace {

/// The standard errors of a design (its boundary estimates held) from the
/// second derivatives of the log likelihood in its free parameters.
void errorsOfHessian(const ClassDesign& design, const FreeMatrix& hessian, StandardErrors& errors) {
    const FreeParameterLayout layout = freeParameterLayout(design);
    const MatrixInverse inverse = invertMatrix(hessian, layout.total);
    errors.failed = !takeVariances(inverse.inverse, layout.total, errors.variance);
    errors.layout = layout;
    for (int a = 1; a <= layout.total; ++a) {
        for (int b = 1; b <= layout.total; ++b) {
            errors.covariance.entry[a][b] = inverse.inverse.entry[a][b] * (-1.0);
        }
    }
    errors.singular = inverse.singular;
    describeMatrix(hessian, layout.total, errors);
    if (errors.failed) {
        if (!errors.singular) {
            errors.failedParameter = firstUnusableVariance(errors.variance, layout.total);
            if (errors.failedParameter > 0) {
                errors.failedSlot = layout.slot[errors.failedParameter];
                errors.failedCurvatureNotNegative =
                    !(hessian.entry[errors.failedParameter][errors.failedParameter] < 0);
            }
        }
        return;
    }
    for (int i = 1; i <= layout.total; ++i) {
        const FreeParameterSlot& s = layout.slot[i];
        (s.isPrevalence ? errors.prevalence : errors.probability)[s.classNumber] =
            errors.variance.value[i];
    }
    if (layout.dependentClass != NO_DEPENDENT_CLASS) {
        errors.prevalence[layout.dependentClass] =
            dependentVariance(inverse.inverse, layout.prevalenceParameters);
        errors.prevalenceDerived[layout.dependentClass] =
            classCount(design) > 1 && layout.prevalenceParameters == 0;
    }
    for (int j = 1; j <= classCount(design); ++j) {
        errors.prevalence[j] = rooted(errors.prevalence[j]);
        errors.probability[j] = rooted(errors.probability[j]);
    }
}

/// The standard errors from the numerical second derivatives of a score
/// table, as the interactive program takes them.
StandardErrors numericalErrors(const ScoreTable& table, const ClassDesign& estimated,
                               const Estimates& estimates) {
    StandardErrors errors;
    const ClassDesign design = holdBoundaryEstimates(estimated, estimates, errors);
    const FreeVector point = packFreeParameters(design, estimates);
    const SecondDerivatives d =
        secondDerivatives(table, design, point, STANDARD_ERROR_DIFFERENCE_STEP);
    errorsOfHessian(design, d.hessian, errors);
    return errors;
}

/// The standard errors from the analytic observed information of a table.
StandardErrors analyticErrors(const TrialsTable& table, const ClassDesign& estimated,
                              const Estimates& estimates) {
    StandardErrors errors;
    errors.method = StandardErrorMethod::ANALYTIC;
    const ClassDesign design = holdBoundaryEstimates(estimated, estimates, errors);
    const FreeParameterLayout layout = freeParameterLayout(design);
    const Outcome<ModelDerivatives> d =
        modelDerivatives(table, classCount(design), estimates, true);
    FreeMatrix hessian;
    if (d.ok()) {
        hessian = freeHessian(layout, d.value);
    } else {
        // An impossible observed cell: no curvature, no inverse.
        for (int r = 1; r <= layout.total; ++r) {
            for (int c = 1; c <= layout.total; ++c) {
                hessian.entry[r][c] = std::numeric_limits<double>::quiet_NaN();
            }
        }
    }
    errorsOfHessian(design, hessian, errors);
    return errors;
}

}  // namespace

StandardErrors standardErrors(const TrialsTable& table, const ClassDesign& design,
                              const Estimates& estimates, StandardErrorMethod method) {
    if (table.scores && method == StandardErrorMethod::NUMERICAL) {
        return numericalErrors(*table.scores, design, estimates);
    }
    return analyticErrors(table, design, estimates);
}

bool dependentVarianceNegative(const StandardErrors& errors, int j) {
    return !errors.failed && errors.layout.dependentClass == j && errors.prevalence[j] < 0;
}

ParameterCovariance parameterCovariance(const StandardErrors& errors, int classes) {
    ParameterCovariance all;
    const double none = std::numeric_limits<double>::quiet_NaN();
    const FreeParameterLayout& layout = errors.layout;
    // The place of a free parameter among all of them.
    const auto place = [&](int k) {
        const FreeParameterSlot& s = layout.slot[k];
        return s.isPrevalence ? s.classNumber : classes + s.classNumber;
    };
    // The inverse is symmetric but for its rounding: each pair of entries
    // becomes their mean, so that the matrix is symmetric to the bit.
    const auto covariance = [&](int a, int b) {
        return a == b ? errors.covariance.entry[a][a]
                      : (errors.covariance.entry[a][b] + errors.covariance.entry[b][a]) / 2;
    };
    for (int a = 1; a <= layout.total; ++a) {
        for (int b = 1; b <= layout.total; ++b) {
            all.entry[place(a)][place(b)] = covariance(a, b);
        }
    }
    // The dependent prevalence is 1 minus the P prevalence parameters (and
    // the fixed ones): its covariance with a parameter is minus the sum of
    // theirs, its variance the sum of their block, in the order of its
    // standard error's sum (which subtracts the inverse's entries: the same
    // bits).
    const int d = layout.dependentClass;
    if (d != NO_DEPENDENT_CLASS) {
        double variance = 0;
        for (int a = 1; a <= layout.prevalenceParameters; ++a) {
            for (int b = 1; b <= layout.prevalenceParameters; ++b) {
                variance += errors.covariance.entry[a][b];
            }
        }
        all.entry[d][d] = variance;
        for (int k = 1; k <= layout.total; ++k) {
            double sum = 0;
            for (int a = 1; a <= layout.prevalenceParameters; ++a) {
                sum += covariance(a, k);
            }
            all.entry[d][place(k)] = -sum;
            all.entry[place(k)][d] = -sum;
        }
    }
    for (int j = 1; j <= classes; ++j) {
        const int places[] = {j, classes + j};
        const bool held[] = {errors.prevalenceOnBoundary[j], errors.probabilityOnBoundary[j]};
        for (int i = 0; i < 2; ++i) {
            if (!errors.failed && !held[i]) {
                continue;
            }
            for (int other = 1; other <= 2 * classes; ++other) {
                all.entry[places[i]][other] = none;
                all.entry[other][places[i]] = none;
            }
        }
    }
    return all;
}

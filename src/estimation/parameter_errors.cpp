#include "estimation/parameter_errors.h"

#include <cmath>

namespace {

/// The covariance matrix is minus the inverse of the second derivatives; a
/// variance that is negative, infinite or not a number means the estimates
/// are not at a maximum or the derivatives are too poor (or singular).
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
/// variance is the sum of every entry of their covariance block.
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
/// class's can be) is left as it is.
double rooted(double variance) {
    return variance >= 0 ? std::pow(variance, 0.5) : variance;
}

}  // namespace

StandardErrors standardErrors(const ScoreTable& table, const ClassDesign& design,
                              const Estimates& estimates) {
    const FreeParameterLayout layout = freeParameterLayout(design);
    StandardErrors errors;
    const FreeVector point = packFreeParameters(design, estimates);
    const SecondDerivatives d =
        secondDerivatives(table, design, point, STANDARD_ERROR_DIFFERENCE_STEP);
    const MatrixInverse inverse = invertMatrix(d.hessian, layout.total);
    errors.failed = !takeVariances(inverse.inverse, layout.total, errors.variance);
    if (errors.failed) {
        return errors;
    }
    for (int i = 1; i <= layout.total; ++i) {
        const FreeParameterSlot& s = layout.slot[i];
        (s.isPrevalence ? errors.prevalence : errors.probability)[s.classNumber] =
            errors.variance.value[i];
    }
    if (layout.dependentClass != 0) {
        errors.prevalence[layout.dependentClass] =
            dependentVariance(inverse.inverse, layout.prevalenceParameters);
    }
    for (int j = 1; j <= design.classes; ++j) {
        errors.prevalence[j] = rooted(errors.prevalence[j]);
        errors.probability[j] = rooted(errors.probability[j]);
    }
    return errors;
}

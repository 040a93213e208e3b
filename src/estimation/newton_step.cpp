#include "estimation/newton_step.h"

namespace {

/// 0 < value < 1, written so that a non-number fails (FIDELITY 21).
bool strictlyInsideUnitInterval(double value) {
    return value > 0 && value < 1;
}

}  // namespace

bool freeParametersInRange(const FreeParameterLayout& layout, const FreeVector& point) {
    for (int i = 1; i <= layout.total; ++i) {
        if (!strictlyInsideUnitInterval(point.value[i])) {
            return false;
        }
    }
    if (layout.prevalenceParameters < 1) {
        return true;
    }
    // The dependent class's prevalence is 1 - s, so s must lie inside too.
    double sum = 0;
    for (int i = 1; i <= layout.prevalenceParameters; ++i) {
        sum = sum + point.value[i];
    }
    if (!strictlyInsideUnitInterval(sum)) {
        return false;
    }
    // With fixed prevalences it is (1 - f) - s, which s < 1 alone does not
    // keep above 0; it is tested as the likelihood will take it (FIDELITY 17).
    return !layout.anyPrevalenceFixed || dependentPrevalence(layout, point) > 0;
}

NewtonStep newtonStep(const ScoreTable& table, const ClassDesign& design, const FreeVector& point,
                      double h) {
    const FreeParameterLayout layout = freeParameterLayout(design);
    const int size = layout.total;
    NewtonStep step;
    step.derivatives = secondDerivatives(table, design, point, h);
    // A singular matrix leaves non-numbers in the inverse; the update then
    // gives non-numbers, which the range test refuses (FIDELITY 20).
    const MatrixInverse inverse = invertMatrix(step.derivatives.hessian, size);
    step.singular = inverse.singular;
    // x - H^-1 g for every entry, from the point the differences left; each
    // product sum runs over m in increasing order, with the gradient at x
    // (FIDELITY 21).
    step.point = step.derivatives.point;
    for (int i = 1; i <= size; ++i) {
        double correction = 0;
        for (int m = 1; m <= size; ++m) {
            correction =
                correction + inverse.inverse.entry[i][m] * step.derivatives.gradient.value[m];
        }
        step.point.value[i] = step.point.value[i] - correction;
    }
    step.inRange = freeParametersInRange(layout, step.point);
    // An accepted step is evaluated; a rejected one leaves the working model
    // as the last evaluation of the differences made it (FIDELITY 22).
    step.working = step.inRange ? evaluateFreeParameters(table, design, step.point)
                                : step.derivatives.lastEvaluation;
    return step;
}

#include "estimation/newton_raphson.h"

#include "estimation/free_parameter_likelihood.h"
#include "estimation/model_store.h"
#include "input/frequency_file.h"

namespace {

void copyObservedCounts() {
    for (int k = 0; k <= trialCount(); ++k) {
        newtonWorkspace.workingCount[k] = frequencyTable.count[k];
    }
}

/// x - H^-1 g for every entry; each product sum runs over m in increasing
/// order. The gradient is the one saved at x, not the one computeHessian
/// left at the shifted points.
void applyNewtonUpdate() {
    NewtonWorkspace& w = newtonWorkspace;
    const int size = freeParameterTotal();
    for (int i = 1; i <= size; ++i) {
        double correction = 0;
        for (int m = 1; m <= size; ++m) {
            correction = correction + w.inverseHessian[i][m] * w.savedGradient[m];
        }
        w.freeParameter[i] = w.freeParameter[i] - correction;
    }
}

/// 0 < value < 1, written so that a non-number fails.
bool strictlyInsideUnitInterval(double value) {
    return value > 0 && value < 1;
}

}  // namespace

void startNewtonPhase() {
    newtonWorkspace.differenceStep = NEWTON_DIFFERENCE_STEP;
    copyObservedCounts();
    packFreeParameters();
}

bool takeNewtonStep() {
    computeGradient(1);
    computeHessian();
    // A singular matrix leaves non-numbers in the inverse; the update then
    // gives non-numbers, which the range test refuses.
    invertHessian();
    applyNewtonUpdate();
    if (!freeParametersInRange()) {
        // The working model stays as the last evaluation of computeHessian
        // made it: x with its last free parameter raised by 2h.
        return false;
    }
    evaluateFreeParameters();
    return true;
}

bool freeParametersInRange() {
    const NewtonWorkspace& w = newtonWorkspace;
    for (int i = 1; i <= freeParameterTotal(); ++i) {
        if (!strictlyInsideUnitInterval(w.freeParameter[i])) {
            return false;
        }
    }
    const int prevalences = prevalenceParameterTotal();
    if (prevalences < 1) {
        return true;
    }
    // The dependent class's prevalence is 1 - s, so s must lie inside too.
    double sum = 0;
    for (int i = 1; i <= prevalences; ++i) {
        sum = sum + w.freeParameter[i];
    }
    return strictlyInsideUnitInterval(sum);
}

void adoptNewtonRaphsonEstimates() {
    for (int j = 1; j <= classCount(); ++j) {
        classParameters.prevalence[j] = newtonWorkspace.workingPrevalence[j];
        classParameters.positiveProbability[j] = newtonWorkspace.workingProbability[j];
    }
}

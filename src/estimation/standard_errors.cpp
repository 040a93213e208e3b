#include "estimation/standard_errors.h"

#include <cmath>

#include "estimation/model_store.h"
#include "input/frequency_file.h"

double parameterVariance[MAX_FREE_PARAMETERS + 1] = {};

namespace {

/// The standard-error workspace: its own step and status text, the counts.
void prepareWorkspace() {
    newtonWorkspace.standardErrorMode = true;
    newtonWorkspace.differenceStep = STANDARD_ERROR_DIFFERENCE_STEP;
    for (int k = 0; k <= trialCount(); ++k) {
        newtonWorkspace.workingCount[k] = frequencyTable.count[k];
    }
    for (int j = 0; j <= MAX_LATENT_CLASSES; ++j) {
        classParameters.prevalenceStdError[j] = 0;
        classParameters.probabilityStdError[j] = 0;
    }
}

/// The covariance matrix is minus the inverse of the second derivatives; a
/// variance that is negative, infinite or not a number means the estimates
/// are not at a maximum or the derivatives are too poor (or singular).
bool takeVariances() {
    bool usable = true;
    for (int k = 1; k <= freeParameterTotal(); ++k) {
        parameterVariance[k] = newtonWorkspace.inverseHessian[k][k] * (-1.0);
        if (!(parameterVariance[k] >= 0) || std::isinf(parameterVariance[k])) {
            usable = false;
        }
    }
    return usable;
}

/// Variances into the class fields, read in the order of the free parameters.
void assignFreeVariances() {
    int i = 0;
    for (int j = 1; j <= classCount(); ++j) {
        if (classParameters.prevalenceFixed[j] != 1 && j != newtonWorkspace.dependentClass) {
            classParameters.prevalenceStdError[j] = parameterVariance[++i];
        }
    }
    for (int j = 1; j <= classCount(); ++j) {
        if (classParameters.probabilityFixed[j] == 0) {
            classParameters.probabilityStdError[j] = parameterVariance[++i];
        }
    }
}

/// The dependent prevalence is 1 minus the P prevalence parameters, so its
/// variance is the sum of every entry of their covariance block.
void assignDependentVariance() {
    if (newtonWorkspace.dependentClass == 0) {
        return;
    }
    const int p = prevalenceParameterTotal();
    double variance = 0;
    for (int a = 1; a <= p; ++a) {
        for (int b = 1; b <= p; ++b) {
            variance = variance - newtonWorkspace.inverseHessian[a][b];
        }
    }
    classParameters.prevalenceStdError[newtonWorkspace.dependentClass] = variance;
}

/// Variances to standard errors; a negative one (only the dependent class's
/// can be) is left as it is.
void takeSquareRoots() {
    for (int j = 1; j <= classCount(); ++j) {
        if (classParameters.prevalenceStdError[j] >= 0) {
            classParameters.prevalenceStdError[j] =
                std::pow(classParameters.prevalenceStdError[j], 0.5);
        }
        if (classParameters.probabilityStdError[j] >= 0) {
            classParameters.probabilityStdError[j] =
                std::pow(classParameters.probabilityStdError[j], 0.5);
        }
    }
}

}  // namespace

void computeStandardErrors() {
    prepareWorkspace();
    packFreeParameters();
    computeGradient(1);
    computeHessian();
    invertHessian();
    classParameters.stdErrorFailed = !takeVariances();
    if (classParameters.stdErrorFailed) {
        return;
    }
    assignFreeVariances();
    assignDependentVariance();
    takeSquareRoots();
}

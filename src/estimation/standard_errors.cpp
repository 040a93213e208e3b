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

/// The forward differences of the second derivatives step up to two
/// difference steps from an estimate; within that of 0 or 1 they leave the
/// interval where the likelihood has a meaning.
constexpr double BOUNDARY_MARGIN = 2 * 5e-06;

bool onBoundary(double estimate) {
    return estimate <= BOUNDARY_MARGIN || 1 - estimate <= BOUNDARY_MARGIN;
}

/// Marks the free estimates on the boundary and holds them fixed at their
/// values, as a constraint file would, for the second derivatives only. The
/// prevalence of a single class is 1 by definition and is no estimate.
/// Returns true when any was held.
bool holdBoundaryEstimates() {
    ClassParameters& model = classParameters;
    const int c = classCount();
    bool held = false;
    for (int j = 1; j <= c; ++j) {
        model.prevalenceOnBoundary[j] = 0;
        if (c > 1 && model.prevalenceFixed[j] != 1 && onBoundary(model.prevalence[j])) {
            model.prevalenceOnBoundary[j] = 1;
            model.prevalenceFixed[j] = 1;
            model.prevalenceConstraint[j] = model.prevalence[j];
            held = true;
        }
        model.probabilityOnBoundary[j] = 0;
        if (model.probabilityFixed[j] == 0 && onBoundary(model.positiveProbability[j])) {
            model.probabilityOnBoundary[j] = 1;
            model.probabilityFixed[j] = 1;
            model.probabilityConstraint[j] = model.positiveProbability[j];
            held = true;
        }
    }
    if (!held) {
        return false;
    }
    // The counts as the constraint file sets them: at most C - 1 fixed
    // prevalences, since C of them hold only C - 1 independent values.
    float fixedPrevalences = 0;
    float fixedProbabilities = 0;
    for (int j = 1; j <= c; ++j) {
        fixedPrevalences += static_cast<float>(model.prevalenceFixed[j]);
        fixedProbabilities += static_cast<float>(model.probabilityFixed[j]);
    }
    if (fixedPrevalences > modelDesign.latentClasses - 1) {
        fixedPrevalences = modelDesign.latentClasses - 1;
    }
    model.fixedPrevalenceCount = fixedPrevalences;
    model.fixedProbabilityCount = fixedProbabilities;
    model.freeParameterCount = modelDesign.latentClasses + (modelDesign.latentClasses - 1 -
                                                            fixedProbabilities - fixedPrevalences);
    return true;
}

/// Gives the estimates held on the boundary back their own flags, values
/// and counts; the standard errors and the boundary marks stay.
void releaseBoundaryEstimates(const ClassParameters& estimated) {
    ClassParameters& model = classParameters;
    for (int j = 0; j <= MAX_LATENT_CLASSES; ++j) {
        model.prevalenceFixed[j] = estimated.prevalenceFixed[j];
        model.prevalenceConstraint[j] = estimated.prevalenceConstraint[j];
        model.probabilityFixed[j] = estimated.probabilityFixed[j];
        model.probabilityConstraint[j] = estimated.probabilityConstraint[j];
    }
    model.fixedPrevalenceCount = estimated.fixedPrevalenceCount;
    model.fixedProbabilityCount = estimated.fixedProbabilityCount;
    model.freeParameterCount = estimated.freeParameterCount;
}

/// The covariance matrix and the standard errors of the free parameters.
void estimateFreeParameters() {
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

}  // namespace

void computeStandardErrors() {
    prepareWorkspace();
    const ClassParameters estimated = classParameters;
    const bool held = holdBoundaryEstimates();
    estimateFreeParameters();
    if (held) {
        releaseBoundaryEstimates(estimated);
    }
}

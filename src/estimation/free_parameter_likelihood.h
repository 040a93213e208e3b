#pragma once

#include "estimation/model_store.h"

/// The log likelihood as a function of the free parameters, its numerical
/// derivatives and the inverse of the matrix of second derivatives. Vectors
/// and matrices are indexed from 1.
struct NewtonWorkspace {
    double freeParameter[MAX_FREE_PARAMETERS + 1] =
        {};                  ///< prevalence parameters, then probabilities
    int dependentClass = 0;  ///< class whose prevalence is 1 - the others; 0 when none
    double workingPrevalence[MAX_LATENT_CLASSES + 1] = {};   ///< prevalences of the working model
    double workingProbability[MAX_LATENT_CLASSES + 1] = {};  ///< probabilities of the working model
    double workingExpectedProportion[16] = {};      ///< score probabilities of the working model
    double workingCount[16] = {};                   ///< copy of the observed counts
    double workingLogLikelihood = 0;                ///< log likelihood of the last evaluation
    double previousWorkingLogLikelihood = 0;        ///< shown at the previous Newton step
    double gradient[MAX_FREE_PARAMETERS + 1] = {};  ///< forward-difference first derivatives
    double savedGradient[MAX_FREE_PARAMETERS + 1] = {};  ///< gradient at the current point
    double hessian[MAX_FREE_PARAMETERS + 1][MAX_FREE_PARAMETERS + 1] = {};  ///< second derivatives
    double hessianWork[MAX_FREE_PARAMETERS + 1][MAX_FREE_PARAMETERS + 1] =
        {};  ///< consumed by the elimination
    double inverseHessian[MAX_FREE_PARAMETERS + 1][MAX_FREE_PARAMETERS + 1] = {};  ///< the inverse
    double differenceStep = 0;       ///< h: 1e-07 for Newton-Raphson, 5e-06 for standard errors
    bool standardErrorMode = false;  ///< chooses the status text of computeGradient
};

extern NewtonWorkspace newtonWorkspace;

/// Puts the workspace back to its start values.
void resetNewtonWorkspace();

/// K, the number of free parameters (freeParameterCount).
int freeParameterTotal();
/// P, the number of prevalence parameters: C - 1 - fixedPrevalenceCount.
int prevalenceParameterTotal();

/// Chooses the dependent class, fills freeParameter from the model, evaluates
/// and copies the log likelihood into previousWorkingLogLikelihood.
void packFreeParameters();
/// Rebuilds the working model from freeParameter; expected proportions and
/// log likelihood (scores with expected proportion <= 0 add nothing).
void evaluateFreeParameters();
/// Status line, then gradient[m] for m = first..K by forward differences.
void computeGradient(int first);
/// hessian from the gradient just computed by computeGradient(1).
void computeHessian();
/// inverseHessian by Gauss-Jordan without pivoting. A zero (or non-number)
/// pivot fills inverseHessian with non-numbers, which the callers' range and
/// variance tests refuse, and returns false; true when the inverse exists.
bool invertHessian();

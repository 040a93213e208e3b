#pragma once

#include "estimation/model_constants.h"

// Newton-Raphson steps on the free parameters, taken in phases that F2
// starts during the EM iterations. The estimates of a phase stay in the
// working model of the Newton workspace until adoptNewtonRaphsonEstimates
// copies them.

/// The start of a phase: the step h, the observed counts, and the free
/// parameters packed from the model.
void startNewtonPhase();

/// One Newton step from freeParameter (gradient, second derivatives, their
/// inverse, update of every entry). True when the step stays in range; the
/// working model is then evaluated at it. A rejected step leaves the working
/// model as the derivatives left it.
bool takeNewtonStep();

/// True when every free parameter lies strictly inside 0..1 (a non-number
/// fails) and, with prevalence parameters, so does their sum.
bool freeParametersInRange();

/// The working model becomes the model's parameters.
void adoptNewtonRaphsonEstimates();

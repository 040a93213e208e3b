#pragma once

// One Newton-Raphson step on the free parameters: gradient, second
// derivatives, inversion, update and range test.

#include "estimation/likelihood_derivatives.h"

/// True when every free parameter lies strictly inside 0..1 (a non-number
/// fails) and, with prevalence parameters, so does their sum; with a fixed
/// prevalence as well, the dependent prevalence must also be above 0.
/// FIDELITY 21
bool freeParametersInRange(const FreeParameterLayout& layout, const FreeVector& point);

/// The outcome of one step.
struct NewtonStep {
    FreeVector point;       ///< x - H^-1 g, from the point the differences left (FIDELITY 19)
    bool inRange = false;   ///< freeParametersInRange of the new point
    bool singular = false;  ///< no inverse: the step is then out of range (FIDELITY 20)
    /// In range: the evaluation of the new point. Out of range: the last
    /// evaluation of the differences, which is what an out-of-range phase
    /// leaves as its working model (FIDELITY 22).
    WorkingModel working;
    SecondDerivatives derivatives;  ///< the derivatives the step used
};

/// One step from `point` with difference step h (NEWTON_DIFFERENCE_STEP in
/// the Newton-Raphson phase).
NewtonStep newtonStep(const ScoreTable& table, const ClassDesign& design, const FreeVector& point,
                      double h);

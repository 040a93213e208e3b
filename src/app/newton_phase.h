#pragma once

#include "estimation/model_values.h"

/// What a Newton-Raphson phase leaves: the working model's estimates, to be
/// adopted, and whether its last step left 0..1.
struct NewtonPhase {
    Estimates working;        ///< the estimates of the last evaluation
    bool outOfRange = false;  ///< the last step was rejected
    /// The loop can go on from working: its fit statistics can be taken, its
    /// log likelihood a finite number. When not, nothing is adopted and the
    /// EM estimates stay.
    bool adoptable = true;
};

/// One whole phase from the estimates of the pass: panel, first step at once,
/// then the menu after every accepted step until Return or a rejected step.
/// Each step: "Calculating...", then the accepted estimates (with a beep) or
/// the out-of-range message and its key. A step is rejected when it leaves
/// 0..1, and also when its model's log likelihood is not a finite number.
/// FIDELITY 21, 22
NewtonPhase runNewtonRaphson(const ScoreTable& table, const ClassDesign& design,
                             const Estimates& from);

/// The Iterate/Return menu on row 1: returns the item chosen (1 = Iterate,
/// 2 = Return) from the keyboard (letters I/R, left/right arrows or plain
/// K/M, Enter chooses; other keys beep). At the end of redirected input it
/// chooses Return. FIDELITY 38
int chooseIterateOrReturn();

/// After adoption: the panel's likelihood rows blanked.
void closeAdoptedPhase();

#pragma once

#include "estimation/model_constants.h"

// Newton-Raphson phases on the free parameters, started by F2 during the EM
// iterations. The estimates of a phase stay in the working model of the
// Newton workspace until adoptNewtonRaphsonEstimates copies them.

/// The highlighted menu item: 1 = Iterate, 2 = Return.
extern int newtonChoice;

/// One whole phase: panel, first step at once, then the menu after every
/// accepted step until Return or a step out of range; sets newtonPending.
void runNewtonRaphson();

/// One Newton step from freeParameter (gradient, second derivatives, their
/// inverse, update of every entry). An accepted step is evaluated and shown
/// in the panel; a rejected one sets newtonOutOfRange, shows its message and
/// waits for a key, leaving the working model as the derivatives left it.
void takeNewtonStep();

/// The class rows of the panel from the working model, in reversed colours;
/// a value shows its units digit only when it rounds to 1.
void drawNewtonEstimates();

/// True when every free parameter lies strictly inside 0..1 (a non-number
/// fails) and, with prevalence parameters, so does their sum.
bool freeParametersInRange();

/// The Iterate/Return menu on row 1: sets newtonChoice from the keyboard
/// (letters I/R, left/right arrows or plain K/M, Enter chooses; other keys
/// beep). At the end of redirected input it chooses Return.
void chooseIterateOrReturn();

/// The working model becomes the model's parameters; newtonPending is
/// cleared and rows 13 to 16 of the panel are blanked from column 52.
void adoptNewtonRaphsonEstimates();

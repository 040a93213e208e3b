#pragma once

/// The highlighted menu item: 1 = Iterate, 2 = Return.
extern int newtonChoice;

/// One whole Newton-Raphson phase: panel, first step at once, then the menu
/// after every accepted step until Return or a step out of range; sets
/// newtonPending (and newtonOutOfRange for a rejected step).
void runNewtonRaphson();

/// One step with its screen: "Calculating...", then the accepted estimates
/// (with a beep) or the out-of-range message and its key.
void takeNewtonStepOnScreen();

/// The Iterate/Return menu on row 1: sets newtonChoice from the keyboard
/// (letters I/R, left/right arrows or plain K/M, Enter chooses; other keys
/// beep). At the end of redirected input it chooses Return.
void chooseIterateOrReturn();

/// Adopts the working estimates of a phase: newtonPending is cleared and
/// rows 13 to 16 of the panel are blanked from column 52.
void adoptNewtonPhase();

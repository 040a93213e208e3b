#pragma once

/// The whole run, from the title box to the last key; returns the exit
/// status (0 for the normal and the quiet end; an error stop ends the
/// process itself with status 1).
int runProgram();

/// One pass of the estimation loop up to and including the key poll: E-step,
/// weighting, M-step, E-step, statistics with the screen, key poll.
void runEstimationPass();

/// The end of a pass, after the key poll: Esc, a Newton-Raphson phase,
/// adoption of its estimates, the stop criterion. True when the loop goes on.
bool continueAfterPass();

/// From the start values to the standard errors (for tests that set the
/// records themselves): start values, the loop, final statistics, null
/// model, standard errors.
void runEstimation();

/// Tests and the in-process fuzzer: from pass number passes on, the loop ends
/// as if Esc had been pressed, so that any data ends within a bounded time;
/// 0 (the default) sets no limit. resetRun leaves it as it is.
void setPassLimit(int passes);

/// Puts every run-wide record back to its start values.
void resetRun();

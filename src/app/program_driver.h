#pragma once

#include "analysis/fit_record.h"
#include "app/setup_dialogue.h"
#include "report/results_report.h"

/// Choices of a run that its user does not make in the dialogue.
struct RunOptions {
    /// Passes after which the loop ends as if Esc had been pressed, so that
    /// any data ends within a bounded time (the in-process fuzzer).
    int maxPasses = NO_PASS_LIMIT;
};

/// The whole run, from the title box to the last key; returns the exit
/// status (0 for the normal and the quiet end; an error stop ends the
/// process itself with status 1, or unwinds through its handler).
int runProgram(const RunOptions& options = {});

/// The estimation of a set-up run on its iteration screen: the loop through
/// the core with the screen, the keys and the Newton-Raphson phases, the
/// final statistics, then the record's stages (the null model with the fit
/// index, the standard errors, the criteria and the classification) with
/// their screens between them. A failure of the core is the error stop.
FitRecord runEstimation(const RunSetup& setup, const RunOptions& options = {});

/// Puts the console, the keyboard, the colour scheme and any held-back
/// drawing back to their start values (between in-process runs).
void resetRun();

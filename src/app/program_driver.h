#pragma once

/// The whole run; ends the program.
[[noreturn]] void runProgram();

/// The estimation loop and what follows it up to the report (for tests that
/// set the records themselves): start values, passes, final statistics.
void runEstimation();

/// Puts every run-wide record back to its start values.
void resetRun();

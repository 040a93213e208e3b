#pragma once

/// Clears the screen and draws the fixed part of the iteration screen with
/// the counts; computes totalCases and the observed proportions.
void drawIterationScreen();
/// Expected frequencies and proportions, statistics and the parameter table.
void refreshIterationScreen();
/// The pass number at row 3, column 64.
void showIterationNumber();
/// The fit-index line on row 8.
void showFitIndex();
/// R: the base row of the parameter table (N when N >= 8, else 8).
int parameterTableBaseRow();

#pragma once

#include "report/iteration_screen.h"
#include "report/screen_colours.h"

// The iteration screen of the loop, drawn into the grid only when it will be
// seen: a pass's figures wait until a terminal refresh is due, a key wait,
// another drawing, the error stop or the end asks for the screen. A pass
// whose drawing the next pass would cover cell for cell (every figure as
// wide as the next pass's, the same pictures chosen) is never drawn, so what
// is seen is exactly what drawing every pass shows, overflow marks included.
// FIDELITY 36

/// Takes the figures of a pass (its number and the refresh that follows it).
/// The figures of the pass before are drawn first unless these cover them.
void schedulePassDrawing(const PassFigures& figures, const ScreenColours& colours);

/// Draws the figures still waiting; nothing when none wait. Whatever shows
/// or draws on the grid calls it through the console's pending-drawing hook
/// (completeScreen).
void completePassDrawing();

/// Drops the figures still waiting (a fresh run).
void forgetPassDrawing();

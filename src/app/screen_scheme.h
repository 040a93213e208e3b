#pragma once

#include "report/screen_colours.h"

/// The colours of the run, chosen at its start.
extern ScreenColours screenScheme;

/// Colour scheme for display mode 3, monochrome otherwise.
void chooseScreenScheme();
/// Puts the scheme back to the colour scheme.
void resetScreenScheme();

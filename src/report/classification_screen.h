#pragma once

#include "report/screen_colours.h"

/// Clears the screen and draws the classification probabilities (computed
/// before); the most likely class in the emphasis colour.
void showClassificationScreen(const ScreenColours& colours);

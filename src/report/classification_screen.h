#pragma once

/// Clears the screen and draws the classification probabilities, computing
/// them row by row; the most likely class in the emphasis colour.
void showClassificationScreen();

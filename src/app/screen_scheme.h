#pragma once

/// The colours of the run.
struct ScreenScheme {
    float normalForeground = 15;  ///< ordinary text
    float normalBackground = 1;   ///< ordinary background
    float accentColour = 3;       ///< Newton-Raphson panel title and menu, "Calculating..."
    float emphasisColour = 14;    ///< most likely class on the classification screen
};

extern ScreenScheme screenScheme;

/// Colour scheme for display mode 3, monochrome otherwise.
void chooseScreenScheme();
/// Sets normalForeground on normalBackground.
void setNormalColours();
/// Sets normalBackground on normalForeground.
void setReversedColours();
/// Puts the scheme back to the colour scheme.
void resetScreenScheme();

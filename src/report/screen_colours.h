#pragma once

/// The colours a run's screens are drawn in (PC colour numbers 0..15).
struct ScreenColours {
    int normalForeground = 15;  ///< ordinary text
    int normalBackground = 1;   ///< ordinary background
    int accentColour = 3;       ///< Newton-Raphson panel title and menu, "Calculating..."
    int emphasisColour = 14;    ///< most likely class on the classification screen
};

/// Sets normalForeground on normalBackground.
void setNormalColours(const ScreenColours& colours);
/// Sets normalBackground on normalForeground (reversed).
void setReversedColours(const ScreenColours& colours);

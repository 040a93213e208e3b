#pragma once

#include "report/screen_colours.h"

// The Newton-Raphson panel over the iteration screen: title on row 15, the
// parameter table in reversed colours, log likelihood and change on rows 13
// and 14, and the Iterate/Return menu on row 1.

/// Menu items: 1 = Iterate, 2 = Return.
inline constexpr int ITERATE_ITEM = 1;
inline constexpr int RETURN_ITEM = 2;

/// The working estimates a step shows. Classes are numbered 1..C.
struct PanelEstimates {
    int classes = 0;                              ///< C
    const double* prevalence = nullptr;           ///< class j's prevalence at [j]
    const double* positiveProbability = nullptr;  ///< class j's P(positive) at [j]
};

/// Title, reversed table headings with their blank class rows, and both menu
/// labels unhighlighted; baseRow is the parameter table's.
void drawNewtonPanel(const ScreenColours& colours, int baseRow, int classes);
/// "Calculating..." on row 24 while the derivatives are taken.
void showNewtonCalculating(const ScreenColours& colours);
/// "Calculating standard errors" on row 23 for the standard errors.
void showStandardErrorCalculating(const ScreenColours& colours);
/// The class rows of the panel in reversed colours.
void drawNewtonEstimates(const ScreenColours& colours, int baseRow,
                         const PanelEstimates& estimates);
/// Log likelihood of the step and the size of its change.
void drawNewtonLikelihood(double logLikelihood, double change);
/// The message of a rejected step on row 24 (the caller waits for a key).
void showOutOfRangeMessage();
/// Blanks the message of a rejected step after its key.
void clearOutOfRangeMessage();
/// The menu before its first key: row 24 from column 65 blanked, Iterate highlighted.
void drawMenuStart(const ScreenColours& colours);
/// Moves the highlight from item previous to item chosen.
void moveMenuHighlight(const ScreenColours& colours, int previous, int chosen);
/// The chosen item highlighted once more (after Enter).
void highlightMenuItem(const ScreenColours& colours, int item);
/// End of a phase: menu, row 8 and the status rows blanked, the Esc prompt
/// back on row 24.
void closeNewtonPanel(const ScreenColours& colours);
/// After adoption: rows 13 to 16 blanked from column 52.
void clearNewtonLikelihood(const ScreenColours& colours);

/*
 * Paints, updates and erases an estimation panel laid over a screen already drawn, writing
 * straight to the console and keeping no state of its own. Cursor and colours are shared console
 * state: functions that set no colours, such as drawNewtonLikelihood and the out-of-range pair,
 * write in whatever the previous call left. drawNewtonPanel and drawNewtonEstimates need the same
 * baseRow, or the values miss the rows blanked for them.
 */
#include "report/newton_raphson_panel.h"

#include <string_view>

#include "console/screen_grid.h"
#include "report/parameter_table.h"
#include "report/screen_figure.h"

namespace {

constexpr int BLACK = 0;

/// The menu's items and their columns on row 1 (index 0 unused).
constexpr std::string_view MENU_LABEL[3] = {"", "   Iterate  ", "   Return   "};
// Each label is 12 characters wide, so Iterate fills columns 49 to 60 and Return follows at 61
// without a gap.
constexpr int MENU_COLUMN[3] = {0, 49, 61};

/// The panel and the prompts of row 24 end at this column.
constexpr int LAST_PANEL_COLUMN = 78;
/// The class rows of the panel are blanked up to this column.
constexpr int CLASS_ROW_LAST_COLUMN = 35;

// 16 characters with its leading blank: written at column 63 it ends exactly at LAST_PANEL_COLUMN,
// 78.
ScreenFigure LIKELIHOOD_FIGURE(" #####.#########");

void setAccentOnBlack(const ScreenColours& colours) {
    setColours(colours.accentColour, BLACK);
}

void setBlackOnAccent(const ScreenColours& colours) {
    setColours(BLACK, colours.accentColour);
}

/// Menu item 1 or 2 at its column on row 1, in the colours already set.
void writeMenuLabel(int item) {
    writeTextAt(1, MENU_COLUMN[item], MENU_LABEL[item]);
}

}  // namespace

void drawNewtonPanel(const ScreenColours& colours, int baseRow, int classes) {
    setBlackOnAccent(colours);
    writeTextAt(15, 52, " Newton-Raphson estimation ");
    setReversedColours(colours);
    drawParameterHeading(baseRow, CLASS_ROW_LAST_COLUMN);
    for (int j = 1; j <= classes; ++j) {
        blankColumns(baseRow + 7 + j, 1, CLASS_ROW_LAST_COLUMN);
    }
    setAccentOnBlack(colours);
    writeMenuLabel(ITERATE_ITEM);
    writeMenuLabel(RETURN_ITEM);
    setNormalColours(colours);
}

void showNewtonCalculating(const ScreenColours& colours) {
    setColours(colours.accentColour, colours.normalBackground);
    // Blanking leaves the cursor behind the last blank, where writeText then continues.
    blankColumns(24, 1, 64);
    writeText("Calculating...");
    setNormalColours(colours);
}

void showStandardErrorCalculating(const ScreenColours& colours) {
    setNormalColours(colours);
    blankColumns(24, 50, 78);
    writeTextAt(23, 50, "Calculating standard errors");
}

void drawNewtonEstimates(const ScreenColours& colours, int baseRow,
                         const PanelEstimates& estimates) {
    // These colours are still set on return, so a drawNewtonLikelihood called next writes in them
    // too.
    setReversedColours(colours);
    for (int j = 1; j <= estimates.classes; ++j) {
        drawParameterRow(baseRow + 7 + j, j, estimates.prevalence[j],
                         estimates.positiveProbability[j]);
        writeText(" ");
    }
}

void drawNewtonLikelihood(double logLikelihood, double change) {
    writeTextAt(13, 52, "    Log L:  ");
    LIKELIHOOD_FIGURE.writeAt(13, 63, logLikelihood, NumberPrecision::DOUBLE);
    writeTextAt(14, 52, "   Change:  ");
    LIKELIHOOD_FIGURE.writeAt(14, 63, change, NumberPrecision::DOUBLE);
}

void showOutOfRangeMessage() {
    writeTextAt(24, 1, "Estimate greater than 1 or less than 0...press any key");
    blankColumns(24, console.cursorColumn, LAST_PANEL_COLUMN);
}

void clearOutOfRangeMessage() {
    blankColumns(24, 1, 59);
    blankColumns(1, 55, 59);
}

void drawMenuStart(const ScreenColours& colours) {
    setNormalColours(colours);
    blankColumns(24, 65, LAST_PANEL_COLUMN);
    writeText(" ");  // column 79, the end of "Calculating..."
    setBlackOnAccent(colours);
    writeMenuLabel(ITERATE_ITEM);
}

void moveMenuHighlight(const ScreenColours& colours, int previous, int chosen) {
    // The previous label is painted first, so the item ends up highlighted even when previous and
    // chosen are the same.
    setAccentOnBlack(colours);
    writeMenuLabel(previous);
    setBlackOnAccent(colours);
    writeMenuLabel(chosen);
}

void highlightMenuItem(const ScreenColours& colours, int item) {
    setBlackOnAccent(colours);
    writeMenuLabel(item);
}

void closeNewtonPanel(const ScreenColours& colours) {
    setNormalColours(colours);
    blankColumns(1, 49, LAST_PANEL_COLUMN);
    blankColumns(8, 48, LAST_PANEL_COLUMN);
    blankColumns(24, 1, LAST_PANEL_COLUMN);
    blankColumns(16, 62, LAST_PANEL_COLUMN);
    blankColumns(17, 62, LAST_PANEL_COLUMN);
    // Row 24 is already blank; this repeat places the cursor for the prompt that follows.
    blankColumns(24, 1, 49);
    writeText("Press <esc> key to quit...");
}

void clearNewtonLikelihood(const ScreenColours& colours) {
    setNormalColours(colours);
    // closeNewtonPanel leaves rows 13 to 15 standing, so the title and last figures stay visible
    // until this loop.
    for (int row = 13; row <= 16; ++row) {
        blankColumns(row, 52, LAST_PANEL_COLUMN);
    }
}

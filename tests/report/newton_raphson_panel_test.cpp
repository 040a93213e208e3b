#include "report/newton_raphson_panel.h"

#include <gtest/gtest.h>

#include <string>

#include "console/screen_grid.h"

namespace {

// The status line: "Calculating..." in the accent colour at row 24, column 65
// during Newton-Raphson; "Calculating standard errors" at row 23, column 50
// for the standard errors, with row 24 blanked from column 50. Both leave the
// normal colours set.
TEST(NewtonRaphsonPanel, StatusLinesWhileTheDerivativesAreTaken) {
    resetConsole();
    const ScreenColours colours;
    moveCursor(24, 1);
    writeText(std::string(78, 'x'));
    showNewtonCalculating(colours);
    EXPECT_EQ(screenRowText(24).substr(0, 78), std::string(64, ' ') + "Calculating...");
    const ScreenCell& note = console.cells[23][64];
    EXPECT_EQ(note.foreground, colours.accentColour);
    EXPECT_EQ(note.background, colours.normalBackground);
    EXPECT_EQ(console.foreground, colours.normalForeground);

    showStandardErrorCalculating(colours);
    EXPECT_EQ(screenRowText(23).substr(49, 27), "Calculating standard errors");
    EXPECT_EQ(screenRowText(24).substr(49, 29), std::string(29, ' '));
    EXPECT_EQ(console.cells[22][49].foreground, colours.normalForeground);
    EXPECT_EQ(console.foreground, colours.normalForeground);
}

}  // namespace

/*
 * Draws the class parameter table on the screen: a three-line heading, then one row per call, its
 * fields written left to right from wherever the previous write left the cursor.
 */
#include "report/parameter_table.h"

#include "console/screen_grid.h"
#include "report/screen_figure.h"

namespace {

constexpr const char* HEADING[3] = {
    "Latent   Preva    Prob -    Prob + ",
    " class   lence   outcome   outcome ",
    "------  ------   -------   ------- ",
};

ScreenFigure CLASS_FIGURE("####");
// This picture and the next are both ten characters wide, so choosing either keeps the later
// columns aligned.
ScreenFigure UNITS_PROBABILITY_FIGURE("    #.####");
ScreenFigure PROBABILITY_FIGURE("     .####");

/// A probability is shown with its units digit only when it rounds to 1
/// (FIDELITY 32).
ScreenFigure& probabilityFigure(bool showUnits) {
    return showUnits ? UNITS_PROBABILITY_FIGURE : PROBABILITY_FIGURE;
}

}  // namespace

int parameterTableBaseRow(int trials) {
    // With 5 trials the base is 8, which puts the headings on rows 13 to 15.
    return trials >= 8 ? trials : 8;
}

void drawParameterHeading(int baseRow, int lastBlankColumn) {
    for (int line = 0; line < 3; ++line) {
        const int row = baseRow + 5 + line;
        writeTextAt(row, 1, HEADING[line]);
        blankColumns(row, console.cursorColumn, lastBlankColumn);
    }
}

void drawParameterRow(int row, int j, double prevalence, double positiveProbability) {
    CLASS_FIGURE.writeAt(row, 1, j, NumberPrecision::SINGLE);
    probabilityFigure(prevalence >= UNITS_DIGIT_THRESHOLD)
        .writeHere(prevalence, NumberPrecision::DOUBLE);
    // The test is on the small side because 1 - p is shown: p = 0.00003 gives 0.99997, which
    // rounds to 1.0000.
    probabilityFigure(positiveProbability <= NEGATIVE_UNITS_THRESHOLD)
        .writeHere(1 - positiveProbability, NumberPrecision::DOUBLE);
    probabilityFigure(positiveProbability >= UNITS_DIGIT_THRESHOLD)
        .writeHere(positiveProbability, NumberPrecision::DOUBLE);
}

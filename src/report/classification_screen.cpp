/*
 * Draws a grid of probabilities, one row per score from 0 to trials and one column per class. The
 * heading goes down first, then each score row is written in the current colours and its likeliest
 * cell is written again in the emphasis colour. Normal colours are restored at the end of each
 * row, so the next one starts plain.
 */
#include "report/classification_screen.h"

#include <string_view>

#include "console/screen_grid.h"
#include "report/parameter_table.h"
#include "report/screen_figure.h"
#include "statistics/class_membership.h"

namespace {

ScreenFigure CLASS_NUMBER_FIGURE("#");
ScreenFigure SCORE_FIGURE("##");
ScreenFigure UNITS_PROBABILITY_FIGURE("#.####");
ScreenFigure PROBABILITY_FIGURE(" .####");

constexpr const char* HEADING[4] = {
    "                                    Probability case belongs to ",
    "     Number of positive                    latent class:        ",
    "          outcomes                                              ",
    "     ------------------                                         ",
};

// Class j's column: 34, 43, 52, 61, 70.
int classColumn(int j) {
    return 9 * j + 25;
}

// Both figures are six characters wide, so either one fills the same cells under the six dashes of
// the heading.
void writeProbability(int row, int j, double probability) {
    (probability >= UNITS_DIGIT_THRESHOLD ? UNITS_PROBABILITY_FIGURE : PROBABILITY_FIGURE)
        .writeAt(row, classColumn(j), probability, NumberPrecision::DOUBLE);
}

void drawHeading(int classes) {
    // These lines must come before the class numbers and dashes, since their trailing blanks cover
    // the same columns on rows 3 and 4.
    for (const char* line : HEADING) {
        writeLine(line);
    }
    for (int j = 1; j <= classes; ++j) {
        CLASS_NUMBER_FIGURE.writeAt(3, 9 * j + 28, j, NumberPrecision::SINGLE);
        writeTextAt(4, classColumn(j), "------");
    }
}

// The most likely class, ties to the higher (FIDELITY 26), is drawn over
// itself in the emphasis colour.
void drawScoreRow(int k, const ScreenColours& colours, int classes,
                  const Classification& classification) {
    // Score 0 lands on row 5, directly below the dashes on row 4.
    int row = k + 5;
    SCORE_FIGURE.writeAt(row, 14, k, NumberPrecision::SINGLE);
    for (int j = 1; j <= classes; ++j) {
        // Scores index from 0 but classes from 1.
        writeProbability(row, j, classification.probability[k][j]);
    }
    int likely = mostLikelyClass(classification, classes, k);
    setColours(colours.emphasisColour, colours.normalBackground);
    writeProbability(row, likely, classification.probability[k][likely]);
    setNormalColours(colours);
}

}  // namespace

void showClassificationScreen(const ScreenColours& colours, int trials, int classes,
                              const Classification& classification) {
    clearScreen();
    drawHeading(classes);
    for (int k = 0; k <= trials; ++k) {
        drawScoreRow(k, colours, classes, classification);
    }
}

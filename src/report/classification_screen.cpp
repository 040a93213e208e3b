#include "report/classification_screen.h"

#include <string_view>

#include "console/screen_grid.h"
#include "estimation/model_store.h"
#include "report/parameter_table.h"
#include "report/screen_picture.h"
#include "statistics/classification.h"

namespace {

ScreenPicture CLASS_NUMBER_PICTURE("#");
ScreenPicture SCORE_PICTURE("##");
ScreenPicture UNITS_PROBABILITY_PICTURE("#.####");
ScreenPicture PROBABILITY_PICTURE(" .####");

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

void writeProbability(int row, int j, double probability) {
    (probability >= UNITS_DIGIT_THRESHOLD ? UNITS_PROBABILITY_PICTURE : PROBABILITY_PICTURE)
        .writeAt(row, classColumn(j), probability, NumberPrecision::DOUBLE);
}

void drawHeading() {
    for (const char* line : HEADING) {
        writeLine(line);
    }
    int c = classCount();
    for (int j = 1; j <= c; ++j) {
        CLASS_NUMBER_PICTURE.writeAt(3, 9 * j + 28, j, NumberPrecision::SINGLE);
        moveCursor(4, classColumn(j));
        writeText("------");
    }
}

// The most likely class is drawn over itself in the emphasis colour.
void drawScoreRow(int k, const ScreenColours& colours) {
    int row = k + 5;
    int c = classCount();
    SCORE_PICTURE.writeAt(row, 14, k, NumberPrecision::SINGLE);
    for (int j = 1; j <= c; ++j) {
        writeProbability(row, j, classificationProbability[k][j]);
    }
    int likely = mostLikelyClass(k);
    setColours(colours.emphasisColour, colours.normalBackground);
    writeProbability(row, likely, classificationProbability[k][likely]);
    setNormalColours(colours);
}

}  // namespace

void showClassificationScreen(const ScreenColours& colours) {
    clearScreen();
    drawHeading();
    int n = trialCount();
    for (int k = 0; k <= n; ++k) {
        drawScoreRow(k, colours);
    }
}

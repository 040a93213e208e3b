#include "report/classification_screen.h"

#include <string_view>

#include "app/screen_scheme.h"
#include "console/screen_grid.h"
#include "estimation/model_store.h"
#include "report/numeric_picture.h"
#include "statistics/classification.h"

namespace {

// A single-precision threshold widened to double: a probability at or above
// it rounds to 1.0000 and needs the units digit.
constexpr double UNITS_DIGIT_THRESHOLD = static_cast<double>(0.99995f);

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
    moveCursor(row, classColumn(j));
    const char* picture = probability >= UNITS_DIGIT_THRESHOLD ? "#.####" : " .####";
    writePictureText(formatPicture(picture, probability, NumberPrecision::DOUBLE));
}

void drawHeading() {
    for (const char* line : HEADING) {
        writeLine(line);
    }
    int c = classCount();
    for (int j = 1; j <= c; ++j) {
        moveCursor(3, 9 * j + 28);
        writePictureText(formatPicture("#", j, NumberPrecision::SINGLE));
        moveCursor(4, classColumn(j));
        writeText("------");
    }
}

// The row's probabilities are computed just before they are drawn; the most
// likely class is then drawn over itself in the emphasis colour.
void drawScoreRow(int k) {
    int row = k + 5;
    int c = classCount();
    moveCursor(row, 14);
    writePictureText(formatPicture("##", k, NumberPrecision::SINGLE));
    computeClassificationRow(k);
    for (int j = 1; j <= c; ++j) {
        writeProbability(row, j, classificationProbability[k][j]);
    }
    int likely = mostLikelyClass(k);
    setColours(static_cast<int>(screenScheme.emphasisColour),
               static_cast<int>(screenScheme.normalBackground));
    writeProbability(row, likely, classificationProbability[k][likely]);
    setNormalColours();
}

}  // namespace

void showClassificationScreen() {
    clearScreen();
    drawHeading();
    int n = trialCount();
    for (int k = 0; k <= n; ++k) {
        drawScoreRow(k);
    }
}

#include "report/iteration_screen.h"

#include <cstring>
#include <string>
#include <string_view>

#include "app/run_state.h"
#include "app/screen_scheme.h"
#include "console/screen_grid.h"
#include "estimation/model_store.h"
#include "input/frequency_file.h"
#include "report/numeric_picture.h"
#include "statistics/fit_statistics.h"

namespace {

// The display thresholds are single-precision constants compared with double
// values, so they are used exactly as the widened floats.
constexpr double UNITS_DIGIT_THRESHOLD = static_cast<double>(0.99995f);
constexpr double NEGATIVE_UNITS_THRESHOLD = static_cast<double>(5e-05f);

// Above this the Pearson chi-square no longer fits "######.#########".
constexpr double PEARSON_EXPONENT_LIMIT = 999999.99;

constexpr const char* PARAMETER_HEADER[3] = {
    "Latent   Preva    Prob -    Prob + ",
    " class   lence   outcome   outcome ",
    "------  ------   -------   ------- ",
};
// Each header line is followed by blanks up to and including this column.
constexpr int PARAMETER_HEADER_LAST_COLUMN = 43;
// A class row is blanked up to and including this column after its values.
constexpr int PARAMETER_ROW_LAST_COLUMN = 57;

// The screen is redrawn after every pass, so its pictures are parsed once,
// and each remembers its last text: many figures (the pass number written once
// per class, the degrees of freedom) repeat from one write to the next.
struct ScreenPicture {
    NumericPicture picture;                                   ///< the parsed picture
    double lastValue = 0;                                     ///< the value last rendered
    NumberPrecision lastPrecision = NumberPrecision::DOUBLE;  ///< its precision
    bool hasText = false;                                     ///< lastText holds a rendering
    std::string lastText;                                     ///< the text of lastValue
};

ScreenPicture screenPicture(std::string_view text) {
    ScreenPicture parsed;
    parsed.picture = NumericPicture::parse(text);
    return parsed;
}

ScreenPicture SCORE_PICTURE = screenPicture("(##)");
ScreenPicture COUNT_PICTURE = screenPicture("#####   ");
ScreenPicture PROPORTION_PICTURE = screenPicture(".####");
ScreenPicture EXPECTED_COUNT_PICTURE = screenPicture("#####");
ScreenPicture TOTAL_PICTURE = screenPicture("######");
ScreenPicture STOP_PICTURE = screenPicture("  ####.#########   ");
ScreenPicture CHI_SQUARE_PICTURE = screenPicture("######.#########");
ScreenPicture HUGE_CHI_SQUARE_PICTURE = screenPicture(" ##.##^^^^");
ScreenPicture DEGREES_PICTURE = screenPicture("    ##");
ScreenPicture LIKELIHOOD_PICTURE = screenPicture("######.#########   ");
ScreenPicture CLASS_PICTURE = screenPicture("####");
ScreenPicture UNITS_PROBABILITY_PICTURE = screenPicture("    #.####");
ScreenPicture PROBABILITY_PICTURE = screenPicture("     .####");
ScreenPicture ITERATION_PICTURE = screenPicture("#####");
ScreenPicture FIT_INDEX_PICTURE = screenPicture("     #.###      ");

constexpr std::string_view BLANKS =
    "                                                                                ";

// Blanks from the cursor up to and including lastColumn, in the current colours.
void blankThroughColumn(int lastColumn) {
    int column = console.cursorColumn;
    if (column <= lastColumn) {
        writeText(BLANKS.substr(0, lastColumn - column + 1));
    }
}

// Picture texts are never moved to the next row to fit: a 19-character
// picture from column 63 wraps its last blank into column 1 of the next row.
void writePictureHere(ScreenPicture& picture, double value, NumberPrecision precision) {
    // Compared bit for bit, so that 0 and -0 (and non-numbers) never share a text.
    bool same = picture.hasText && picture.lastPrecision == precision &&
                std::memcmp(&picture.lastValue, &value, sizeof value) == 0;
    if (!same) {
        picture.lastText.clear();
        picture.picture.appendTo(picture.lastText, value, precision);
        picture.lastValue = value;
        picture.lastPrecision = precision;
        picture.hasText = true;
    }
    writePictureText(picture.lastText);
}

void writePictureAt(int row, int column, ScreenPicture& picture, double value,
                    NumberPrecision precision) {
    moveCursor(row, column);
    writePictureHere(picture, value, precision);
}

void drawCounts() {
    int n = trialCount();
    frequencyTable.totalCases = 0;
    for (int k = 0; k <= n; ++k) {
        writePictureAt(k + 3, 2, SCORE_PICTURE, k, NumberPrecision::SINGLE);
        writeText("   ");
        writePictureAt(k + 3, 10, COUNT_PICTURE, frequencyTable.count[k], NumberPrecision::DOUBLE);
        endLine();
        frequencyTable.totalCases += frequencyTable.count[k];
    }
}

void drawObservedProportions() {
    int n = trialCount();
    for (int k = 0; k <= n; ++k) {
        frequencyTable.observedProportion[k] = frequencyTable.count[k] / frequencyTable.totalCases;
        writePictureAt(k + 3, 20, PROPORTION_PICTURE, frequencyTable.observedProportion[k],
                       NumberPrecision::DOUBLE);
    }
}

// The change, the stop criterion and the Esc prompt only mean something when
// the model has more than one class and so is iterated.
void drawIterationControls() {
    writeTextAt(10, 50, "     Change:");
    writeTextAt(11, 50, "       Stop:");
    writePictureAt(11, 63, STOP_PICTURE, runState.stopCriterion, NumberPrecision::DOUBLE);
    // Written without a line end: a line end on row 24 would scroll the screen.
    writeTextAt(24, 53, "Press <esc> key to quit...");
}

void drawExpectedFrequencies() {
    int n = trialCount();
    for (int k = 0; k <= n; ++k) {
        double expected = estimationTables.expectedProportion[k];
        writePictureAt(k + 3, 30, EXPECTED_COUNT_PICTURE, expected * frequencyTable.totalCases,
                       NumberPrecision::DOUBLE);
        writePictureAt(k + 3, 40, PROPORTION_PICTURE, expected, NumberPrecision::DOUBLE);
    }
}

void drawStatistics() {
    double pearson = fitSummary.pearsonChiSquare;
    writePictureAt(5, 63,
                   pearson > PEARSON_EXPONENT_LIMIT ? HUGE_CHI_SQUARE_PICTURE : CHI_SQUARE_PICTURE,
                   pearson, NumberPrecision::DOUBLE);
    writePictureAt(6, 63, CHI_SQUARE_PICTURE, fitSummary.lrChiSquare, NumberPrecision::DOUBLE);
    writePictureAt(7, 63, DEGREES_PICTURE, fitSummary.degreesOfFreedom, NumberPrecision::DOUBLE);
}

// After a stop by the criterion the last values stay; with more than one
// class the first pass has no change yet, so neither figure is shown then.
void drawLikelihood() {
    bool oneClass = classCount() == 1;
    if (runState.stoppedByCriterion || (runState.iteration == 1 && !oneClass)) {
        return;
    }
    writePictureAt(9, 63, LIKELIHOOD_PICTURE, fitSummary.logLikelihood, NumberPrecision::DOUBLE);
    if (!oneClass) {
        writePictureAt(10, 63, LIKELIHOOD_PICTURE, runState.logLikelihoodChange,
                       NumberPrecision::DOUBLE);
    }
}

// A probability is shown with its units digit only when it rounds to 1.
ScreenPicture& probabilityPicture(bool showUnits) {
    return showUnits ? UNITS_PROBABILITY_PICTURE : PROBABILITY_PICTURE;
}

void drawClassRow(int row, int j) {
    double prevalence = classParameters.prevalence[j];
    double positive = classParameters.positiveProbability[j];
    writePictureAt(row, 1, CLASS_PICTURE, j, NumberPrecision::SINGLE);
    writePictureHere(probabilityPicture(prevalence >= UNITS_DIGIT_THRESHOLD), prevalence,
                     NumberPrecision::DOUBLE);
    writePictureHere(probabilityPicture(positive <= NEGATIVE_UNITS_THRESHOLD), 1 - positive,
                     NumberPrecision::DOUBLE);
    writePictureHere(probabilityPicture(positive >= UNITS_DIGIT_THRESHOLD), positive,
                     NumberPrecision::DOUBLE);
    blankThroughColumn(PARAMETER_ROW_LAST_COLUMN);
}

void drawParameterTable() {
    int base = parameterTableBaseRow();
    for (int line = 0; line < 3; ++line) {
        int row = base + 5 + line;
        writeTextAt(row, 1, PARAMETER_HEADER[line]);
        blankThroughColumn(PARAMETER_HEADER_LAST_COLUMN);
    }
    int c = classCount();
    for (int j = 1; j <= c; ++j) {
        drawClassRow(base + 7 + j, j);
    }
}

}  // namespace

int parameterTableBaseRow() {
    int n = trialCount();
    return n >= 8 ? n : 8;
}

void drawIterationScreen() {
    clearScreen();
    moveCursor(1, 1);
    setCursorVisible(false);
    writeTextAt(1, 1, "# pos");
    writeTextAt(1, 13, "n");
    writeTextAt(1, 23, "p");
    writeTextAt(1, 31, "E(n)");
    writeTextAt(1, 41, "E(p)");
    for (int column : {1, 10, 20, 30, 40}) {
        writeTextAt(2, column, "-----");
    }
    drawCounts();
    writeTextAt(2, 50, "      Cases:");
    writePictureAt(2, 63, TOTAL_PICTURE, frequencyTable.totalCases, NumberPrecision::DOUBLE);
    writeTextAt(3, 50, "  Iteration:");
    drawObservedProportions();
    writeTextAt(5, 48, "PN chi-square:");
    writeTextAt(6, 48, "LR chi-square:");
    writeTextAt(7, 50, "         df:");
    writeTextAt(9, 50, "      Log L:");
    if (classCount() != 1) {
        drawIterationControls();
    }
}

void refreshIterationScreen() {
    setNormalColours();
    drawExpectedFrequencies();
    drawStatistics();
    drawLikelihood();
    drawParameterTable();
}

void showIterationNumber() {
    writePictureAt(3, 64, ITERATION_PICTURE, runState.iteration, NumberPrecision::SINGLE);
}

void showFitIndex() {
    writeTextAt(8, 51, " Fit index:  ");
    writePictureAt(8, 63, FIT_INDEX_PICTURE, fitSummary.normedFitIndex, NumberPrecision::DOUBLE);
    endLine();
}

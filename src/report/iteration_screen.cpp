#include "report/iteration_screen.h"

#include "console/screen_grid.h"
#include "report/parameter_table.h"
#include "report/screen_figure.h"

namespace {

// Each heading line of the parameter table is followed by blanks up to and
// including this column.
constexpr int PARAMETER_HEADER_LAST_COLUMN = 43;
// A class row is blanked up to and including this column after its values.
constexpr int PARAMETER_ROW_LAST_COLUMN = 57;

ScreenFigure SCORE_FIGURE("(##)");
ScreenFigure COUNT_FIGURE("#####   ");
ScreenFigure PROPORTION_FIGURE(".####");
ScreenFigure EXPECTED_COUNT_FIGURE("#####");
ScreenFigure TOTAL_FIGURE("######");
ScreenFigure STOP_FIGURE("  ####.#########   ");
ScreenFigure CHI_SQUARE_FIGURE("######.#########");
ScreenFigure HUGE_CHI_SQUARE_FIGURE(" ##.##^^^^");
ScreenFigure DEGREES_FIGURE("    ##");
ScreenFigure LIKELIHOOD_FIGURE("######.#########   ");
ScreenFigure ITERATION_FIGURE("#####");
ScreenFigure FIT_INDEX_FIGURE("     #.###      ");

void drawCounts(const ObservedFigures& observed) {
    for (int k = 0; k <= observed.trials; ++k) {
        SCORE_FIGURE.writeAt(k + 3, 2, k, NumberPrecision::SINGLE);
        writeText("   ");
        COUNT_FIGURE.writeAt(k + 3, 10, observed.count[k], NumberPrecision::DOUBLE);
        endLine();
    }
}

void drawObservedProportions(const ObservedFigures& observed) {
    for (int k = 0; k <= observed.trials; ++k) {
        PROPORTION_FIGURE.writeAt(k + 3, 20, observed.observedProportion[k],
                                  NumberPrecision::DOUBLE);
    }
}

// The change, the stop criterion and the Esc prompt only mean something when
// the model has more than one class and so is iterated (FIDELITY 34).
void drawIterationControls(double stopCriterion) {
    writeTextAt(10, 50, "     Change:");
    writeTextAt(11, 50, "       Stop:");
    STOP_FIGURE.writeAt(11, 63, stopCriterion, NumberPrecision::DOUBLE);
    // Written without a line end: one on row 24 would scroll (FIDELITY 35).
    writeTextAt(24, 53, "Press <esc> key to quit...");
}

void drawExpectedFrequencies(const PassFigures& figures) {
    for (int k = 0; k <= figures.trials; ++k) {
        const double expected = figures.expectedProportion[k];
        EXPECTED_COUNT_FIGURE.writeAt(k + 3, 30, expected * figures.totalCases,
                                      NumberPrecision::DOUBLE);
        PROPORTION_FIGURE.writeAt(k + 3, 40, expected, NumberPrecision::DOUBLE);
    }
}

void drawStatistics(const PassFigures& figures) {
    const double pearson = figures.pearsonChiSquare;
    (pearson > PEARSON_EXPONENT_LIMIT ? HUGE_CHI_SQUARE_FIGURE : CHI_SQUARE_FIGURE)
        .writeAt(5, 63, pearson, NumberPrecision::DOUBLE);
    CHI_SQUARE_FIGURE.writeAt(6, 63, figures.lrChiSquare, NumberPrecision::DOUBLE);
    DEGREES_FIGURE.writeAt(7, 63, figures.degreesOfFreedom, NumberPrecision::DOUBLE);
}

// After a stop by the criterion the last values stay; with more than one
// class the first pass has no change yet, so neither figure is shown then.
// FIDELITY 34
void drawLikelihood(const PassFigures& figures) {
    const bool oneClass = figures.classes == 1;
    if (figures.stoppedByCriterion || (figures.iteration == 1 && !oneClass)) {
        return;
    }
    LIKELIHOOD_FIGURE.writeAt(9, 63, figures.logLikelihood, NumberPrecision::DOUBLE);
    if (!oneClass) {
        LIKELIHOOD_FIGURE.writeAt(10, 63, figures.logLikelihoodChange, NumberPrecision::DOUBLE);
    }
}

void drawParameterTable(const PassFigures& figures) {
    const int base = parameterTableBaseRow(figures.trials);
    drawParameterHeading(base, PARAMETER_HEADER_LAST_COLUMN);
    for (int j = 1; j <= figures.classes; ++j) {
        const int row = base + 7 + j;
        drawParameterRow(row, j, figures.prevalence[j], figures.positiveProbability[j]);
        blankColumns(row, console.cursorColumn, PARAMETER_ROW_LAST_COLUMN);
    }
}

}  // namespace

void drawIterationScreen(const ObservedFigures& observed) {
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
    drawCounts(observed);
    writeTextAt(2, 50, "      Cases:");
    TOTAL_FIGURE.writeAt(2, 63, observed.totalCases, NumberPrecision::DOUBLE);
    writeTextAt(3, 50, "  Iteration:");
    drawObservedProportions(observed);
    writeTextAt(5, 48, "PN chi-square:");
    writeTextAt(6, 48, "LR chi-square:");
    writeTextAt(7, 50, "         df:");
    writeTextAt(9, 50, "      Log L:");
    if (observed.classes != 1) {
        drawIterationControls(observed.stopCriterion);
    }
}

void refreshIterationScreen(const PassFigures& figures, const ScreenColours& colours) {
    setNormalColours(colours);
    drawExpectedFrequencies(figures);
    drawStatistics(figures);
    drawLikelihood(figures);
    drawParameterTable(figures);
}

void showIterationNumber(float iteration) {
    ITERATION_FIGURE.writeAt(3, 64, iteration, NumberPrecision::SINGLE);
}

void showFitIndex(double normedFitIndex) {
    writeTextAt(8, 51, " Fit index:  ");
    FIT_INDEX_FIGURE.writeAt(8, 63, normedFitIndex, NumberPrecision::DOUBLE);
    endLine();
}

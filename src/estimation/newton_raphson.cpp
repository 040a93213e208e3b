#include "estimation/newton_raphson.h"

#include <string>
#include <string_view>

#include "app/run_state.h"
#include "app/screen_scheme.h"
#include "console/keyboard.h"
#include "console/screen_grid.h"
#include "console/terminal.h"
#include "estimation/free_parameter_likelihood.h"
#include "estimation/model_store.h"
#include "input/frequency_file.h"
#include "report/iteration_screen.h"
#include "report/numeric_picture.h"

int newtonChoice = 1;

namespace {

constexpr int BLACK = 0;
constexpr int ITERATE_ITEM = 1;
constexpr int RETURN_ITEM = 2;

/// Key codes the menu acts on: the last character of the key, so the scan
/// codes of the left and right arrows are also the letters "K" and "M".
constexpr int ENTER_CODE = 13;
constexpr int LEFT_CODE = 75;
constexpr int RIGHT_CODE = 77;

/// The panel and the prompts of row 24 end at this column.
constexpr int LAST_PANEL_COLUMN = 78;

// The display thresholds are single-precision constants compared with double
// values, so they are used exactly as the widened floats.
constexpr double UNITS_DIGIT_THRESHOLD = static_cast<double>(0.99995f);
constexpr double NEGATIVE_UNITS_THRESHOLD = static_cast<double>(5e-05f);

constexpr const char* PANEL_HEADING[3] = {
    "Latent   Preva    Prob -    Prob + ",
    " class   lence   outcome   outcome ",
    "------  ------   -------   ------- ",
};
/// The class rows of the panel are blanked up to this column.
constexpr int CLASS_ROW_LAST_COLUMN = 35;

void setAccentOnBlack() {
    setColours(static_cast<int>(screenScheme.accentColour), BLACK);
}

void setBlackOnAccent() {
    setColours(BLACK, static_cast<int>(screenScheme.accentColour));
}

/// Menu item 1 or 2 at its column on row 1, in the colours already set.
void writeMenuLabel(int item) {
    writeTextAt(1, static_cast<int>(runState.newtonMenuColumn[item]),
                runState.newtonMenuLabel[item]);
}

void writeDoublePicture(std::string_view picture, double value) {
    writePictureText(formatPicture(picture, value, NumberPrecision::DOUBLE));
}

/// A probability shows its units digit only when it rounds to 1.
const char* probabilityPicture(bool showUnits) {
    return showUnits ? "    #.####" : "     .####";
}

/// Title, reversed table headings with their blank class rows, and both menu
/// labels unhighlighted.
void drawPanel() {
    setBlackOnAccent();
    writeTextAt(15, 52, " Newton-Raphson estimation ");
    const int base = parameterTableBaseRow();
    setReversedColours();
    for (int line = 0; line < 3; ++line) {
        writeTextAt(base + 5 + line, 1, PANEL_HEADING[line]);
    }
    for (int j = 1; j <= classCount(); ++j) {
        blankColumns(base + 7 + j, 1, CLASS_ROW_LAST_COLUMN);
    }
    setAccentOnBlack();
    moveCursor(1, runState.newtonMenuColumn[ITERATE_ITEM]);
    writeText(runState.newtonMenuLabel[ITERATE_ITEM]);
    writeText(runState.newtonMenuLabel[RETURN_ITEM]);
    setNormalColours();
}

void copyObservedCounts() {
    for (int k = 0; k <= trialCount(); ++k) {
        newtonWorkspace.workingCount[k] = frequencyTable.count[k];
    }
}

/// x - H^-1 g for every entry; each product sum runs over m in increasing
/// order. The gradient is the one saved at x, not the one computeHessian
/// left at the shifted points.
void applyNewtonUpdate() {
    NewtonWorkspace& w = newtonWorkspace;
    const int size = freeParameterTotal();
    for (int i = 1; i <= size; ++i) {
        double correction = 0;
        for (int m = 1; m <= size; ++m) {
            correction = correction + w.inverseHessian[i][m] * w.savedGradient[m];
        }
        w.freeParameter[i] = w.freeParameter[i] - correction;
    }
}

/// 0 < value < 1, written so that a non-number fails.
bool strictlyInsideUnitInterval(double value) {
    return value > 0 && value < 1;
}

/// The message of a rejected step; the key that dismisses it is discarded.
void reportOutOfRange() {
    runState.newtonOutOfRange = true;
    moveCursor(24, 1);
    writeText("Estimate greater than 1 or less than 0...press any key");
    blankColumns(24, console.cursorColumn, LAST_PANEL_COLUMN);
    waitForKey();
    blankColumns(24, 1, 59);
    blankColumns(1, 55, 59);
}

/// Class j's row of the panel: number in column 4, then prevalence, the
/// probability of a negative and of a positive outcome, ten columns each.
void drawWorkingClassRow(int j) {
    const double prevalence = newtonWorkspace.workingPrevalence[j];
    const double positive = newtonWorkspace.workingProbability[j];
    moveCursor(parameterTableBaseRow() + 7 + j, 4);
    writePictureText(formatPicture("#", j, NumberPrecision::SINGLE));
    writeDoublePicture(probabilityPicture(prevalence >= UNITS_DIGIT_THRESHOLD), prevalence);
    writeDoublePicture(probabilityPicture(positive <= NEGATIVE_UNITS_THRESHOLD), 1 - positive);
    writeDoublePicture(probabilityPicture(positive >= UNITS_DIGIT_THRESHOLD), positive);
    writeText(" ");
}

/// Log likelihood of the step and its change from the previous step (or,
/// after the first step, from the packed EM estimates).
void drawWorkingLikelihood() {
    NewtonWorkspace& w = newtonWorkspace;
    writeTextAt(13, 52, "    Log L:  ");
    moveCursor(13, 63);
    writeDoublePicture(" #####.#########", w.workingLogLikelihood);
    writeTextAt(14, 52, "   Change:  ");
    moveCursor(14, 63);
    double change = w.workingLogLikelihood - w.previousWorkingLogLikelihood;
    writeDoublePicture(" #####.#########", change < 0 ? -change : change);
    w.previousWorkingLogLikelihood = w.workingLogLikelihood;
}

void showAcceptedStep() {
    evaluateFreeParameters();
    beep();
    drawNewtonEstimates();
    drawWorkingLikelihood();
}

/// The menu's answer to one key: the new choice, 0 for Enter, -1 for a key
/// that means nothing here.
int menuResponse(const std::string& key, int choice) {
    if (key.empty()) {
        return -1;
    }
    const int code = static_cast<unsigned char>(key.back());
    switch (code) {
        case 'r':
        case 'R':
            return RETURN_ITEM;
        case 'i':
        case 'I':
            return ITERATE_ITEM;
        case LEFT_CODE:
            return choice == ITERATE_ITEM ? RETURN_ITEM : choice - 1;
        case RIGHT_CODE:
            return choice == RETURN_ITEM ? ITERATE_ITEM : choice + 1;
        case ENTER_CODE:
            return 0;
        default:
            return -1;
    }
}

/// Moves the highlight from the previously highlighted item to newtonChoice.
void moveHighlight(int previous) {
    setAccentOnBlack();
    writeMenuLabel(previous);
    setBlackOnAccent();
    writeMenuLabel(newtonChoice);
}

/// End of a phase, whichever way it ended: menu, row 8 and the status rows
/// blanked, the Esc prompt back on row 24.
void closePhase() {
    setNormalColours();
    blankColumns(1, 49, LAST_PANEL_COLUMN);
    blankColumns(8, 48, LAST_PANEL_COLUMN);
    blankColumns(24, 1, LAST_PANEL_COLUMN);
    runState.newtonPending = true;
    blankColumns(16, 62, LAST_PANEL_COLUMN);
    blankColumns(17, 62, LAST_PANEL_COLUMN);
    blankColumns(24, 1, 49);
    writeText("Press <esc> key to quit...");
}

}  // namespace

void runNewtonRaphson() {
    newtonWorkspace.differenceStep = NEWTON_DIFFERENCE_STEP;
    copyObservedCounts();
    drawPanel();
    packFreeParameters();
    do {
        takeNewtonStep();
        if (runState.newtonOutOfRange) {
            break;
        }
        chooseIterateOrReturn();
    } while (newtonChoice != RETURN_ITEM);
    closePhase();
}

void drawNewtonEstimates() {
    setReversedColours();
    for (int j = 1; j <= classCount(); ++j) {
        drawWorkingClassRow(j);
    }
}

void takeNewtonStep() {
    computeGradient(1);
    computeHessian();
    // A singular matrix leaves non-numbers in the inverse; the update then
    // gives non-numbers, which the range test refuses.
    invertHessian();
    applyNewtonUpdate();
    if (!freeParametersInRange()) {
        // The working model stays as the last evaluation of computeHessian
        // made it: x with its last free parameter raised by 2h.
        reportOutOfRange();
        return;
    }
    showAcceptedStep();
}

bool freeParametersInRange() {
    const NewtonWorkspace& w = newtonWorkspace;
    for (int i = 1; i <= freeParameterTotal(); ++i) {
        if (!strictlyInsideUnitInterval(w.freeParameter[i])) {
            return false;
        }
    }
    const int prevalences = prevalenceParameterTotal();
    if (prevalences < 1) {
        return true;
    }
    // The dependent class's prevalence is 1 - s, so s must lie inside too.
    double sum = 0;
    for (int i = 1; i <= prevalences; ++i) {
        sum = sum + w.freeParameter[i];
    }
    return strictlyInsideUnitInterval(sum);
}

void chooseIterateOrReturn() {
    setNormalColours();
    blankColumns(24, 65, LAST_PANEL_COLUMN);
    writeText(" ");  // column 79, the end of "Calculating..."
    setBlackOnAccent();
    writeMenuLabel(ITERATE_ITEM);
    newtonChoice = ITERATE_ITEM;
    int previous = ITERATE_ITEM;
    for (;;) {
        // With no keys left a wait would return Enter for ever; choosing
        // Iterate then would step without end, so the menu chooses Return.
        // The wait still shows the menu as it stands (redirected output).
        if (keysExhausted()) {
            newtonChoice = RETURN_ITEM;
            moveHighlight(previous);
            waitForKey();
            return;
        }
        const int response = menuResponse(waitForKey().text, newtonChoice);
        if (response == 0) {
            break;
        }
        if (response < 0) {
            beep();
            continue;
        }
        newtonChoice = response;
        moveHighlight(previous);
        previous = newtonChoice;
    }
    setBlackOnAccent();
    writeMenuLabel(newtonChoice);
}

void adoptNewtonRaphsonEstimates() {
    for (int j = 1; j <= classCount(); ++j) {
        classParameters.prevalence[j] = newtonWorkspace.workingPrevalence[j];
        classParameters.positiveProbability[j] = newtonWorkspace.workingProbability[j];
    }
    runState.newtonPending = false;
    setNormalColours();
    for (int row = 13; row <= 16; ++row) {
        blankColumns(row, 52, LAST_PANEL_COLUMN);
    }
}

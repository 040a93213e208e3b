#include "app/newton_phase.h"

#include <string>

#include "app/run_state.h"
#include "app/screen_scheme.h"
#include "console/keyboard.h"
#include "console/terminal.h"
#include "estimation/free_parameter_likelihood.h"
#include "estimation/model_store.h"
#include "estimation/newton_raphson.h"
#include "report/newton_raphson_panel.h"
#include "report/parameter_table.h"

int newtonChoice = ITERATE_ITEM;

namespace {

/// Key codes the menu acts on: the last character of the key, so the scan
/// codes of the left and right arrows are also the letters "K" and "M".
constexpr int ENTER_CODE = 13;
constexpr int LEFT_CODE = 75;
constexpr int RIGHT_CODE = 77;

int baseRow() {
    return parameterTableBaseRow(trialCount());
}

/// The message of a rejected step; the key that dismisses it is discarded.
void reportOutOfRange() {
    runState.newtonOutOfRange = true;
    showOutOfRangeMessage();
    waitForKey();
    clearOutOfRangeMessage();
}

/// Log likelihood of the step and its change from the previous step (or,
/// after the first step, from the packed EM estimates).
void showAcceptedStep() {
    NewtonWorkspace& w = newtonWorkspace;
    beep();
    drawNewtonEstimates(screenScheme, baseRow(),
                        PanelEstimates{classCount(), w.workingPrevalence, w.workingProbability});
    const double change = w.workingLogLikelihood - w.previousWorkingLogLikelihood;
    drawNewtonLikelihood(w.workingLogLikelihood, change < 0 ? -change : change);
    w.previousWorkingLogLikelihood = w.workingLogLikelihood;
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

}  // namespace

void runNewtonRaphson() {
    startNewtonPhase();
    drawNewtonPanel(screenScheme, baseRow(), classCount());
    do {
        takeNewtonStepOnScreen();
        if (runState.newtonOutOfRange) {
            break;
        }
        chooseIterateOrReturn();
    } while (newtonChoice != RETURN_ITEM);
    closeNewtonPanel(screenScheme);
    runState.newtonPending = true;
}

void takeNewtonStepOnScreen() {
    showNewtonCalculating(screenScheme);
    if (takeNewtonStep()) {
        showAcceptedStep();
    } else {
        reportOutOfRange();
    }
}

void chooseIterateOrReturn() {
    drawMenuStart(screenScheme);
    newtonChoice = ITERATE_ITEM;
    int previous = ITERATE_ITEM;
    for (;;) {
        // With no keys left a wait would return Enter for ever; choosing
        // Iterate then would step without end, so the menu chooses Return.
        // The wait still shows the menu as it stands (redirected output).
        if (keysExhausted()) {
            newtonChoice = RETURN_ITEM;
            moveMenuHighlight(screenScheme, previous, newtonChoice);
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
        moveMenuHighlight(screenScheme, previous, newtonChoice);
        previous = newtonChoice;
    }
    highlightMenuItem(screenScheme, newtonChoice);
}

void adoptNewtonPhase() {
    adoptNewtonRaphsonEstimates();
    runState.newtonPending = false;
    clearNewtonLikelihood(screenScheme);
}

#include "app/newton_phase.h"

#include <string>

#include "app/screen_scheme.h"
#include "console/keyboard.h"
#include "console/terminal.h"
#include "estimation/newton_step.h"
#include "report/newton_raphson_panel.h"
#include "report/parameter_table.h"

namespace {

/// Key codes the menu acts on: the last character of the key, so the scan
/// codes of the left and right arrows are also the letters "K" and "M".
constexpr int ENTER_CODE = 13;
constexpr int LEFT_CODE = 75;
constexpr int RIGHT_CODE = 77;

/// The message of a rejected step; the key that dismisses it is discarded.
void reportOutOfRange() {
    showOutOfRangeMessage();
    waitForKey();
    clearOutOfRangeMessage();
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

NewtonPhase runNewtonRaphson(const ScoreTable& table, const ClassDesign& design,
                             const Estimates& from) {
    const int baseRow = parameterTableBaseRow(trialCount(table));
    FreeVector point = packFreeParameters(design, from);
    WorkingModel working = evaluateFreeParameters(table, design, point);
    // The first step's change is taken from the packed EM estimates.
    double previousLogLikelihood = working.logLikelihood;
    drawNewtonPanel(screenScheme, baseRow, classCount(design));
    NewtonPhase phase;
    int choice = ITERATE_ITEM;
    do {
        showNewtonCalculating(screenScheme);
        const NewtonStep step = newtonStep(table, design, point, NEWTON_DIFFERENCE_STEP);
        working = step.working;
        if (!step.inRange) {
            reportOutOfRange();
            phase.outOfRange = true;
            break;
        }
        point = step.point;
        beep();
        drawNewtonEstimates(screenScheme, baseRow,
                            PanelEstimates{classCount(design), working.estimates.prevalence,
                                           working.estimates.positiveProbability});
        const double change = working.logLikelihood - previousLogLikelihood;
        drawNewtonLikelihood(working.logLikelihood, change < 0 ? -change : change);
        previousLogLikelihood = working.logLikelihood;
        choice = chooseIterateOrReturn();
    } while (choice != RETURN_ITEM);
    closeNewtonPanel(screenScheme);
    phase.working = working.estimates;
    return phase;
}

int chooseIterateOrReturn() {
    drawMenuStart(screenScheme);
    int choice = ITERATE_ITEM;
    int previous = ITERATE_ITEM;
    for (;;) {
        // With no keys left a wait would return Enter for ever; choosing
        // Iterate then would step without end, so the menu chooses Return.
        // The wait still shows the menu as it stands (redirected output).
        if (keysExhausted()) {
            moveMenuHighlight(screenScheme, previous, RETURN_ITEM);
            waitForKey();
            return RETURN_ITEM;
        }
        const int response = menuResponse(waitForKey().text, choice);
        if (response == 0) {
            break;
        }
        if (response < 0) {
            beep();
            continue;
        }
        choice = response;
        moveMenuHighlight(screenScheme, previous, choice);
        previous = choice;
    }
    highlightMenuItem(screenScheme, choice);
    return choice;
}

void closeAdoptedPhase() {
    clearNewtonLikelihood(screenScheme);
}

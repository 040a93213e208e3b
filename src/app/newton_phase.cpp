#include "app/newton_phase.h"

#include <string>

#include "app/screen_scheme.h"
#include "console/keyboard.h"
#include "console/terminal.h"
#include "estimation/em_pass.h"
#include "estimation/newton_step.h"
#include "report/newton_raphson_panel.h"
#include "report/parameter_table.h"
#include "statistics/goodness_of_fit.h"

namespace {

/// Key codes the menu acts on: the last character of the key, so the scan
/// codes of the left and right arrows are also the letters "K" and "M"
/// (FIDELITY 38).
constexpr int ENTER_CODE = 13;
constexpr int LEFT_CODE = 75;
constexpr int RIGHT_CODE = 77;

/// The message of a rejected step; the key that dismisses it is discarded.
void reportOutOfRange() {
    showOutOfRangeMessage();
    waitForKey();
    clearOutOfRangeMessage();
}

/// The menu's answers to Enter and to a key that means nothing there; every
/// other answer is the new choice.
constexpr int MENU_ENTER = 0;
constexpr int MENU_NO_MEANING = -1;

/// The menu's answer to one key: the new choice, MENU_ENTER or
/// MENU_NO_MEANING.
int menuResponse(const std::string& key, int choice) {
    if (key.empty()) {
        return MENU_NO_MEANING;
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
            return MENU_ENTER;
        default:
            return MENU_NO_MEANING;
    }
}

/// True when the fit statistics of the estimates can be taken, the log
/// likelihood a finite number among them. The working model of a rejected
/// step lies a difference step from the point, past 0 or 1 when that is at a
/// boundary (a probability of exactly 1 raised to 1.0000002): expected
/// proportions below 0 then give a log likelihood that is no number, and the
/// loop could not go on from it (FIDELITY 22).
bool statisticsCanBeTaken(const ScoreTable& table, const ClassDesign& design,
                          const Estimates& estimates) {
    const ModelProbabilities probabilities =
        modelProbabilities(table, classCount(design), estimates);
    return fitStatistics(table, design, probabilities).ok();
}

}  // namespace

NewtonPhase runNewtonRaphson(const ScoreTable& table, const ClassDesign& design,
                             const Estimates& from) {
    const int baseRow = parameterTableBaseRow(trialCount(table));
    FreeVector point = packFreeParameters(design, from);
    WorkingModel working = evaluateFreeParameters(table, design, point);
    // The first step's change is taken from the packed EM estimates
    // (FIDELITY 21).
    double previousLogLikelihood = working.logLikelihood;
    drawNewtonPanel(screenScheme, baseRow, classCount(design));
    NewtonPhase phase;
    int choice = ITERATE_ITEM;
    do {
        showNewtonCalculating(screenScheme);
        const NewtonStep step = newtonStep(table, design, point, NEWTON_DIFFERENCE_STEP);
        working = step.working;
        phase.adoptable = statisticsCanBeTaken(table, design, working.estimates);
        // A step into a model without a finite log likelihood is refused as
        // one out of range is.
        if (!step.inRange || !phase.adoptable) {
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
        if (response == MENU_ENTER) {
            break;
        }
        if (response == MENU_NO_MEANING) {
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

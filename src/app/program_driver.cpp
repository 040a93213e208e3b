#include "app/program_driver.h"

#include <cfloat>
#include <cmath>

#include "app/key_handling.h"
#include "app/run_state.h"
#include "app/screen_scheme.h"
#include "app/setup_dialogue.h"
#include "console/keyboard.h"
#include "console/screen_grid.h"
#include "console/sequential_file.h"
#include "console/terminal.h"
#include "estimation/em_iteration.h"
#include "estimation/free_parameter_likelihood.h"
#include "estimation/model_store.h"
#include "estimation/newton_raphson.h"
#include "estimation/standard_errors.h"
#include "input/constraint_file.h"
#include "input/frequency_file.h"
#include "report/classification_screen.h"
#include "report/results_report.h"
#include "statistics/classification.h"
#include "statistics/fit_statistics.h"

namespace {

/// Passes after which the loop ends as if Esc had been pressed; 0 for none.
int passLimit = 0;

/// Start-up: screen, scheme and the run-wide values the dialogue relies on.
void startRun() {
    startTerminal();
    switchOffKeyLegend();
    chooseScreenScheme();
    setNormalColours();
    clearScreen();
    resetRunState();  // menu labels and columns, -99999, 99999, the criterion
    modelDesign.constraintsInUse = false;
}

/// The results: screens, report with its log line, the closing key.
void finishRun() {
    waitForEnterKey();
    showClassificationScreen();
    writeResultsReport();
    moveCursor(23, 1);
    waitForAnyKey();
    setColours(7, 0);
    clearScreen();
}

}  // namespace

bool continueAfterPass() {
    if (runState.quitRequested) {
        return false;
    }
    if (runState.newtonRequested) {
        runNewtonRaphson();
    }
    if (runState.newtonPending && !runState.newtonOutOfRange) {
        adoptNewtonRaphsonEstimates();
    }
    runState.newtonOutOfRange = false;
    // The change is the one of this pass's EM step, before any Newton phase.
    // A log likelihood in the tens of millions cannot change by less than
    // the criterion (one step of its rounding is larger): a change within
    // its resolution ends the loop as well.
    const double resolution = 4 * DBL_EPSILON * std::fabs(fitSummary.logLikelihood);
    if (runState.logLikelihoodChange < runState.stopCriterion ||
        runState.logLikelihoodChange <= resolution) {
        runState.stoppedByCriterion = true;
        return false;
    }
    return true;
}

void runEstimationPass() {
    runState.iteration += 1;
    computeJointProbabilities();
    weightByObservedProportions();
    updateParameters();
    computeJointProbabilities();
    updateFitStatistics();
    // The key poll brings the terminal up to date (at most ~30 times a second).
    pollIterationKeys();
    if (passLimit > 0 && runState.iteration >= passLimit) {
        runState.quitRequested = true;
    }
}

void setPassLimit(int passes) {
    passLimit = passes;
}

void runEstimation() {
    setStartValues();
    runState.iteration = 0;
    do {
        runEstimationPass();
    } while (continueAfterPass());
    // Final statistics; after Esc the change is recomputed against the same
    // parameters and so ends at 0, after the criterion it is kept.
    computeJointProbabilities();
    updateFitStatistics();
    computeNullModel();
    computeStandardErrors();
}

void runProgram() {
    startRun();
    runSetupDialogue();
    runEstimation();
    finishRun();
    endProgram();
}

void resetRun() {
    resetConsole();
    resetModelStore();
    resetNewtonWorkspace();
    resetFitSummary();
    resetClassification();
    resetFrequencyTable();
    resetConstraintFile();
    resetResultsReport();
    resetRunState();
    resetScreenScheme();
    clearKeyScript();
}

#include "app/program_driver.h"

#include <cfloat>
#include <cmath>

#include "app/key_handling.h"
#include "app/newton_phase.h"
#include "app/run_state.h"
#include "app/screen_scheme.h"
#include "app/setup_dialogue.h"
#include "console/keyboard.h"
#include "console/run_time_error.h"
#include "console/screen_grid.h"
#include "console/terminal.h"
#include "estimation/em_iteration.h"
#include "estimation/free_parameter_likelihood.h"
#include "estimation/model_store.h"
#include "estimation/standard_errors.h"
#include "input/frequency_file.h"
#include "report/classification_screen.h"
#include "report/iteration_screen.h"
#include "report/newton_raphson_panel.h"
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
    setNormalColours(screenScheme);
    clearScreen();
    resetRunState();  // -99999, 99999, the criterion
    modelDesign.constraintsInUse = false;
}

/// The results: screens, report with its log line, the closing key.
void finishRun(RunFiles& files) {
    waitForEnterKey();
    computeClassificationProbabilities();
    showClassificationScreen(screenScheme);
    writeResultsReport(files.results, runState.iteration);
    moveCursor(23, 1);
    waitForAnyKey();
    setColours(7, 0);
    clearScreen();
}

/// What the iteration screen shows after this pass.
PassFigures passFigures() {
    PassFigures figures;
    figures.trials = trialCount();
    figures.classes = classCount();
    figures.iteration = runState.iteration;
    figures.totalCases = frequencyTable.totalCases;
    for (int k = 0; k <= figures.trials; ++k) {
        figures.expectedProportion[k] = estimationTables.expectedProportion[k];
    }
    figures.pearsonChiSquare = fitSummary.pearsonChiSquare;
    figures.lrChiSquare = fitSummary.lrChiSquare;
    figures.degreesOfFreedom = fitSummary.degreesOfFreedom;
    figures.logLikelihood = fitSummary.logLikelihood;
    figures.logLikelihoodChange = runState.logLikelihoodChange;
    figures.stoppedByCriterion = runState.stoppedByCriterion;
    for (int j = 1; j <= figures.classes; ++j) {
        figures.prevalence[j] = classParameters.prevalence[j];
        figures.positiveProbability[j] = classParameters.positiveProbability[j];
    }
    return figures;
}

/// The statistics of the current E-step, the change of the log likelihood
/// (kept once the loop stopped by the criterion) and the screen.
void updateFitStatistics() {
    accumulateFitStatistics();
    if (!runState.stoppedByCriterion) {
        runState.logLikelihoodChange =
            std::fabs(fitSummary.logLikelihood - runState.previousLogLikelihood);
        runState.previousLogLikelihood = fitSummary.logLikelihood;
    }
    refreshIterationScreen(passFigures(), screenScheme);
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
        adoptNewtonPhase();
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
    showIterationNumber(runState.iteration);
    computeJointProbabilities();
    updateFitStatistics();
    // The key poll brings the terminal up to date (at most 30 times a second).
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
    showFitIndex(fitSummary.normedFitIndex);
    showStandardErrorCalculating(screenScheme);
    computeStandardErrors();
}

int runProgram() {
    startRun();
    RunFiles files;
    if (runSetupDialogue(files)) {
        runEstimation();
        finishRun(files);
    }
    return finishProgram();
}

void resetRun() {
    resetConsole();
    resetModelStore();
    resetNewtonWorkspace();
    resetFitSummary();
    resetClassification();
    resetFrequencyTable();
    resetRunState();
    resetScreenScheme();
    clearKeyScript();
}

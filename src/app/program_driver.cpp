#include "app/program_driver.h"

#include <optional>
#include <string>

#include "app/iteration_figures.h"
#include "app/key_handling.h"
#include "app/newton_phase.h"
#include "app/pass_screen.h"
#include "app/screen_scheme.h"
#include "console/file_identity.h"
#include "console/keyboard.h"
#include "console/run_time_error.h"
#include "console/screen_grid.h"
#include "console/terminal.h"
#include "estimation/model_setup.h"
#include "estimation/trials_model.h"
#include "report/classification_screen.h"
#include "report/failure_message.h"
#include "report/iteration_screen.h"
#include "report/newton_raphson_panel.h"

namespace {

/// Start-up: screen and scheme.
void startRun() {
    startTerminal();
    switchOffKeyLegend();
    chooseScreenScheme();
    setNormalColours(screenScheme);
    clearScreen();
}

/// The results: screens, report with its log line, the closing key.
void finishRun(RunFiles& files, const RunSetup& setup, const FitRecord& record) {
    waitForEnterKey();
    showClassificationScreen(screenScheme, trialCount(setup.table), record.classes(),
                             record.classification);
    writeResultsReport(files.results, setup.title, setup.table, record);
    moveCursor(23, 1);
    waitForAnyKey();
    setColours(7, 0);
    clearScreen();
}

/// A failure of the core as the error stop reports it: the one place where
/// the interactive program turns a failure value into its stop (FIDELITY 45).
[[noreturn]] void stopOnFailure(const Failure& failure) {
    const ReadFailure error = failureError(failure);
    stopWithRunTimeError(*error.error, error.context);
}

/// The loop's side of a pass: the screen, the key poll and what it asks for.
class LoopClient {
  public:
    LoopClient(const RunSetup& setup, const RunOptions& options)
        : setup_(setup), options_(options) {}

    PassDecision afterPass(const PassProgress& progress) {
        schedulePassDrawing(passFigures(setup_.table, classCount(setup_.design), progress.pass,
                                        *progress.estimates, *progress.probabilities,
                                        *progress.statistics, progress.logLikelihoodChange, false),
                            screenScheme);
        // The key poll brings the terminal up to date (at most 30 times a second).
        const KeyRequest keys =
            pollIterationKeys(setup_.design.classes > 1 && setup_.table.trials > 2);
        PassDecision decision;
        const bool atLimit = options_.maxPasses > 0 && progress.pass >= options_.maxPasses;
        if (keys.quit || atLimit) {
            decision.stop = true;
            return decision;
        }
        bool rejectedNow = false;  // the phase of this pass ended out of range
        if (keys.newton) {
            const NewtonPhase phase =
                runNewtonRaphson(setup_.table, setup_.design, *progress.estimates);
            pendingEstimates_ = phase.working;
            pendingAdoptable_ = phase.adoptable;
            newtonPending_ = true;
            rejectedNow = phase.outOfRange;
        }
        // A phase whose last step was rejected is adopted after the next pass
        // (FIDELITY 22); one that left no model the loop could go on from
        // leaves the EM estimates as they are.
        if (newtonPending_ && !rejectedNow) {
            decision.adopt = pendingAdoptable_;
            decision.adopted = pendingEstimates_;
            newtonPending_ = false;
            closeAdoptedPhase();
        }
        return decision;
    }

  private:
    const RunSetup& setup_;
    const RunOptions& options_;
    bool newtonPending_ = false;    ///< a phase ended, its estimates not adopted
    Estimates pendingEstimates_;    ///< what the phase left
    bool pendingAdoptable_ = true;  ///< the loop can go on from pendingEstimates_
};

}  // namespace

FitRecord runEstimation(const RunSetup& setup, const RunOptions& options) {
    LoopClient client(setup, options);
    FitOptions fitOptions;
    fitOptions.maxPasses = options.maxPasses;
    const Outcome<FitResult> fit =
        fitModel(setup.table, setup.design, startValues(setup.design), fitOptions,
                 [&client](const PassProgress& progress) { return client.afterPass(progress); });
    completeScreen();
    FitRecord record = recordOfFit(setup.design, fit);
    if (record.status == ModelStatus::FAILED) {
        // The statistics of a pass fail after its M-step, which has shown
        // the pass number.
        if (record.failure.step == FailureStep::STATISTICS) {
            showIterationNumber(record.fit.passes);
        }
        stopOnFailure(record.failure);
    }
    // Final statistics; after Esc the change was taken against the same
    // parameters and so ends at 0, after the criterion it is kept (FIDELITY 13).
    const FitResult& result = record.fit;
    refreshIterationScreen(
        passFigures(setup.table, classCount(setup.design), result.passes, result.estimates,
                    result.probabilities, result.statistics, result.logLikelihoodChange,
                    result.stop == FitStop::CRITERION),
        screenScheme);
    // The record's stages take the score table as the analysis's one table.
    const TrialsTable table = trialsTableOfScores(setup.table);
    if (!addNullModel(record, table)) {
        stopOnFailure(record.failure);
    }
    showFitIndex(record.null.normedFitIndex);
    showStandardErrorCalculating(screenScheme);
    addStandardErrors(record, table);
    addInformationCriteria(record, table);
    addClassification(record, table);
    return record;
}

int runProgram(const RunOptions& options) {
    startRun();
    RunFiles files;
    RunSetup setup;
    if (runSetupDialogue(files, setup)) {
        const FitRecord record = runEstimation(setup, options);
        finishRun(files, setup, record);
    }
    return finishProgram();
}

void resetRun() {
    resetConsole();
    forgetInputFiles();
    forgetPassDrawing();
    resetScreenScheme();
    clearKeyScript();
}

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
#include "report/classification_screen.h"
#include "report/fit_failure.h"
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
void finishRun(RunFiles& files, const ReportedRun& run) {
    waitForEnterKey();
    showClassificationScreen(screenScheme, trialCount(run.table), classCount(run.design),
                             run.classification);
    writeResultsReport(files.results, run);
    moveCursor(23, 1);
    waitForAnyKey();
    setColours(7, 0);
    clearScreen();
}

/// A failure of the core as the error stop reports it.
[[noreturn]] void stopOnFailure(const Failure& failure) {
    if (const std::optional<CaughtError> error = fitFailureError(failure)) {
        stopWithRunTimeError(error->error, error->context);
    }
    stopWithRunTimeError(RunTimeError::ILLEGAL_FUNCTION_CALL);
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
        // A phase whose last step was rejected is adopted after the next pass;
        // one that left no model the loop could go on from leaves the EM
        // estimates as they are.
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

ReportedRun runEstimation(const RunSetup& setup, const RunOptions& options) {
    ReportedRun run;
    run.title = setup.title;
    run.table = setup.table;
    run.design = setup.design;
    LoopClient client(setup, options);
    FitOptions fitOptions;
    fitOptions.maxPasses = options.maxPasses;
    const Outcome<FitResult> fit =
        fitModel(setup.table, setup.design, startValues(setup.design), fitOptions,
                 [&client](const PassProgress& progress) { return client.afterPass(progress); });
    completeScreen();
    if (!fit.ok()) {
        // The statistics of a pass fail after its M-step, which has shown
        // the pass number.
        if (fit.failure.step == FailureStep::STATISTICS) {
            showIterationNumber(fit.value.passes);
        }
        stopOnFailure(fit.failure);
    }
    run.fit = fit.value;
    // Final statistics; after Esc the change was taken against the same
    // parameters and so ends at 0, after the criterion it is kept.
    const FitResult& result = run.fit;
    refreshIterationScreen(
        passFigures(setup.table, classCount(setup.design), result.passes, result.estimates,
                    result.probabilities, result.statistics, result.logLikelihoodChange,
                    result.stop == FitStop::CRITERION),
        screenScheme);
    const Outcome<NullModel> null = nullModel(setup.table, result.statistics.lrChiSquare);
    if (!null.ok()) {
        stopOnFailure(null.failure);
    }
    run.null = null.value;
    showFitIndex(run.null.normedFitIndex);
    showStandardErrorCalculating(screenScheme);
    run.errors = standardErrors(setup.table, setup.design, result.estimates);
    run.criteria = informationCriteria(result.statistics.logLikelihood,
                                       freeParameterTotal(setup.design), setup.table.totalCases);
    run.classification =
        classify(trialCount(setup.table), classCount(setup.design), result.probabilities);
    return run;
}

int runProgram(const RunOptions& options) {
    startRun();
    RunFiles files;
    RunSetup setup;
    if (runSetupDialogue(files, setup)) {
        const ReportedRun run = runEstimation(setup, options);
        finishRun(files, run);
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

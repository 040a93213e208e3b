#include "cli/report_files.h"

#include <fstream>

#include "console/clock_text.h"
#include "console/run_time_error.h"
#include "console/sequential_file.h"
#include "estimation/model_store.h"
#include "input/frequency_file.h"
#include "report/results_report.h"
#include "report/run_log.h"
#include "statistics/classification.h"
#include "statistics/fit_statistics.h"

namespace {

/// The run log while a line is added to it. A record of the program's
/// lifetime rather than the writer's frame: an error stop unwinds past the
/// writer while the file is still registered as open.
SequentialFile logFile;

/// Fills the run-wide records the report and the log line read with one
/// model's values.
void fillRunRecords(const FittedModel& model) {
    const FrequencyData& data = *model.data;
    const ModelFit& fit = *model.fit;
    const ClassDesign& design = fit.design;
    resetModelStore();
    resetFitSummary();
    resetClassification();
    modelDesign.trials = static_cast<float>(data.trials);
    modelDesign.latentClasses = static_cast<float>(design.classes);
    modelDesign.constraintsInUse = design.constraintsInUse;
    frequencyTable.runTitle = data.title;
    frequencyTable.totalCases = data.totalCases;
    for (int k = 0; k <= data.trials; ++k) {
        frequencyTable.count[k] = data.count[k];
        frequencyTable.observedProportion[k] = data.observedProportion[k];
        estimationTables.expectedProportion[k] = fit.probabilities.expectedProportion[k];
        for (int j = 1; j <= design.classes; ++j) {
            estimationTables.joint[k][j] = fit.probabilities.joint[k][j];
            classificationProbability[k][j] = fit.result.classification[k][j - 1];
        }
    }
    for (int j = 1; j <= design.classes; ++j) {
        classParameters.prevalence[j] = fit.estimates.prevalence[j];
        classParameters.positiveProbability[j] = fit.estimates.positiveProbability[j];
        classParameters.prevalenceConstraint[j] = design.prevalenceConstraint[j];
        classParameters.probabilityConstraint[j] = design.probabilityConstraint[j];
        classParameters.prevalenceFixed[j] = design.prevalenceFixed[j] ? 1 : 0;
        classParameters.probabilityFixed[j] = design.probabilityFixed[j] ? 1 : 0;
        classParameters.prevalenceStdError[j] = fit.standardError[0][j];
        classParameters.probabilityStdError[j] = fit.standardError[1][j];
        classParameters.prevalenceOnBoundary[j] = fit.onBoundary[0][j] ? 1 : 0;
        classParameters.probabilityOnBoundary[j] = fit.onBoundary[1][j] ? 1 : 0;
    }
    classParameters.fixedPrevalenceCount = static_cast<float>(design.fixedPrevalenceCount);
    classParameters.fixedProbabilityCount = static_cast<float>(design.fixedProbabilityCount);
    classParameters.freeParameterCount = static_cast<float>(design.freeParameterCount);
    classParameters.stdErrorFailed = fit.standardErrorsFailed;
    const ModelResult& result = fit.result;
    fitSummary.pearsonChiSquare = result.pearsonChiSquare;
    fitSummary.lrChiSquare = result.lrChiSquare;
    fitSummary.logLikelihood = result.logLikelihood;
    fitSummary.degreesOfFreedom = result.degreesOfFreedom;
    fitSummary.pooledProbability = fit.pooledProbability;
    fitSummary.nullLrChiSquare = fit.nullLrChiSquare;
    fitSummary.normedFitIndex = result.normedFitIndex;
    fitSummary.aic = result.aic;
    fitSummary.sbc = result.sbc;
}

/// Puts the records back, so nothing of a model stays behind.
void clearRunRecords() {
    resetModelStore();
    resetFitSummary();
    resetClassification();
    resetFrequencyTable();
}

FileFailure failureOf(const CaughtError& caught) {
    return FileFailure{true, placedMessage(caught.context.fileName, caught.context.line,
                                           runTimeErrorLine(caught.error, caught.context))};
}

}  // namespace

std::string placedMessage(const std::string& fileName, long line, const std::string& message) {
    if (fileName.empty()) {
        return message;
    }
    return fileName + (line > 0 ? ":" + std::to_string(line) : "") + ": " + message;
}

std::string modelLogLine(const FittedModel& model) {
    fillRunRecords(model);
    std::string line = runLogLine(currentDateText(), currentTimeText());
    clearRunRecords();
    return line;
}

FileFailure writeReportFile(const std::string& fileName, const std::vector<FittedModel>& models) {
    if (models.empty()) {
        // Nothing fitted: the file is still replaced, by nothing.
        std::ofstream file(fileName, std::ios::binary | std::ios::trunc);
        return file ? FileFailure{} : FileFailure{true, fileName + ": cannot be written"};
    }
    CaughtError caught;
    const bool written = runCatchingErrorStop(
        [&] {
            resultsFileName = fileName;
            openSequentialFile(resultsFile, fileName, FileMode::WRITE);
            // A second process on the same report waits for nothing: it is
            // refused, and the file is replaced whole at the close or not at all.
            if (!lockAgainstOtherRuns(resultsFile)) {
                ErrorContext context;
                context.fileName = fileName;
                stopWithRunTimeError(RunTimeError::RESULTS_FILE_IN_USE, context);
            }
            keepWholeUntilClose(resultsFile);
            for (const FittedModel& model : models) {
                fillRunRecords(model);
                writeReportSections(static_cast<float>(model.fit->result.iterations));
            }
            closeFile(resultsFile);
        },
        caught);
    if (!written) {
        // Quietly, as the error stop closes: what could not be written is lost.
        closeAllFiles(false);
    }
    resetResultsReport();
    clearRunRecords();
    return written ? FileFailure{} : failureOf(caught);
}

FileFailure appendLogLines(const std::vector<FittedModel>& models) {
    CaughtError caught;
    const bool written = runCatchingErrorStop(
        [&] {
            for (const FittedModel& model : models) {
                const std::string line = modelLogLine(model);
                openSequentialFile(logFile, RUN_LOG_NAME, FileMode::APPEND);
                writeLine(logFile, line);
                closeFile(logFile);
            }
        },
        caught);
    if (!written) {
        closeAllFiles(false);
    }
    logFile = SequentialFile{};
    return written ? FileFailure{} : failureOf(caught);
}

#include "cli/report_files.h"

#include <utility>

#include "console/clock_text.h"
#include "console/run_time_error.h"
#include "console/sequential_file.h"
#include "report/results_report.h"
#include "report/run_log.h"

namespace {

/// What the report and the log line show of one model.
ReportedRun reportedRunOf(const FittedModel& model) {
    const FrequencyData& data = *model.data;
    const ModelFit& fit = *model.fit;
    ReportedRun run;
    run.title = data.title;
    run.table = data.table;
    run.design = fit.design;
    run.fit.passes = static_cast<float>(fit.result.iterations);
    run.fit.estimates = fit.estimates;
    run.fit.probabilities = fit.probabilities;
    run.fit.statistics.pearsonChiSquare = fit.result.pearsonChiSquare;
    run.fit.statistics.lrChiSquare = fit.result.lrChiSquare;
    run.fit.statistics.logLikelihood = fit.result.logLikelihood;
    run.fit.statistics.degreesOfFreedom = fit.result.degreesOfFreedom;
    run.null.pooledProbability = fit.pooledProbability;
    run.null.nullLrChiSquare = fit.nullLrChiSquare;
    run.null.normedFitIndex = fit.result.normedFitIndex;
    run.criteria.aic = fit.result.aic;
    run.criteria.sbc = fit.result.sbc;
    run.errors.failed = fit.standardErrorsFailed;
    for (int j = 1; j <= classCount(fit.design); ++j) {
        run.errors.prevalence[j] = fit.standardError[0][j];
        run.errors.probability[j] = fit.standardError[1][j];
        run.errors.prevalenceOnBoundary[j] = fit.onBoundary[0][j];
        run.errors.probabilityOnBoundary[j] = fit.onBoundary[1][j];
    }
    for (int k = 0;
         k <= trialCount(data.table) && k < static_cast<int>(fit.result.classification.size());
         ++k) {
        for (int j = 1; j <= classCount(fit.design); ++j) {
            run.classification.probability[k][j] =
                fit.result.classification[static_cast<size_t>(k)][static_cast<size_t>(j - 1)];
        }
    }
    return run;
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
    return runLogLine(currentDateText(), currentTimeText(), reportedRunOf(model));
}

FileFailure reportFileText(const std::string& fileName, const std::vector<FittedModel>& models,
                           std::string& text) {
    CaughtError caught;
    SequentialFile report;
    const bool written = runCatchingErrorStop(
        [&] {
            openTextInMemory(report, fileName);
            for (const FittedModel& model : models) {
                writeReportSections(report, reportedRunOf(model));
            }
            text = std::move(report.buffer);
        },
        caught);
    return written ? FileFailure{} : failureOf(caught);
}

std::string logLinesText(const std::vector<FittedModel>& models) {
    std::string lines;
    for (const FittedModel& model : models) {
        lines += modelLogLine(model) + "\r\n";
    }
    return lines;
}

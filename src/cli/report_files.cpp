#include "cli/report_files.h"

#include <fstream>

#include "console/clock_text.h"
#include "console/run_time_error.h"
#include "console/sequential_file.h"
#include "report/results_report.h"
#include "report/run_log.h"

namespace {

/// The run log while a line is added to it. A record of the program's
/// lifetime rather than the writer's frame, as the interactive run's files.
SequentialFile logFile;

/// Some data file has a model with figures.
bool anyFitted(const std::vector<DataFileResult>& results) {
    for (const DataFileResult& result : results) {
        for (const FitRecord& record : result.models) {
            if (record.fitted()) {
                return true;
            }
        }
    }
    return false;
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

std::string modelLogLine(const std::string& title, const FitRecord& record) {
    return runLogLine(currentDateText(), currentTimeText(), title, record);
}

FileFailure writeReportFile(const std::string& fileName,
                            const std::vector<DataFileResult>& results) {
    if (!anyFitted(results)) {
        // Nothing fitted: the file is still replaced, by nothing.
        std::ofstream file(fileName, std::ios::binary | std::ios::trunc);
        return file ? FileFailure{} : FileFailure{true, fileName + ": cannot be written"};
    }
    CaughtError caught;
    SequentialFile resultsFile;
    const bool written = runCatchingErrorStop(
        [&] {
            openSequentialFile(resultsFile, fileName, FileMode::WRITE);
            // A second process on the same report waits for nothing: it is
            // refused, and the file is replaced whole at the close or not at all.
            if (!lockAgainstOtherRuns(resultsFile)) {
                ErrorContext context;
                context.fileName = fileName;
                stopWithRunTimeError(RunTimeError::RESULTS_FILE_IN_USE, context);
            }
            keepWholeUntilClose(resultsFile);
            for (const DataFileResult& result : results) {
                for (const FitRecord& record : result.models) {
                    if (record.fitted()) {
                        writeReportSections(resultsFile, result.title, result.table, record);
                    }
                }
            }
            closeFile(resultsFile);
        },
        caught);
    if (!written) {
        // Quietly, as the error stop closes: what could not be written is lost.
        closeAllFiles(false);
    }
    return written ? FileFailure{} : failureOf(caught);
}

FileFailure appendLogLines(const std::vector<DataFileResult>& results) {
    CaughtError caught;
    const bool written = runCatchingErrorStop(
        [&] {
            for (const DataFileResult& result : results) {
                for (const FitRecord& record : result.models) {
                    if (!record.fitted()) {
                        continue;
                    }
                    const std::string line = modelLogLine(result.title, record);
                    openSequentialFile(logFile, RUN_LOG_NAME, FileMode::APPEND);
                    writeLine(logFile, line);
                    closeFile(logFile);
                }
            }
        },
        caught);
    if (!written) {
        closeAllFiles(false);
    }
    logFile = SequentialFile{};
    return written ? FileFailure{} : failureOf(caught);
}

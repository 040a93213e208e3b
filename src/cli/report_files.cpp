/*
 * Walks the data files and, within each, their models in order, and turns every record whose fit
 * succeeded into text. Reports are rendered into an in-memory SequentialFile, where an error stop
 * comes back as a FileFailure, while log lines are simply joined in a string.
 */
#include "cli/report_files.h"

#include <utility>

#include "console/clock_text.h"
#include "console/reading.h"
#include "console/run_time_error.h"
#include "console/sequential_file.h"
#include "report/results_report.h"
#include "report/run_log.h"

namespace {

FileFailure failureOf(const ReadFailure& caught) {
    return FileFailure{true, readFailureText(caught)};
}

}  // namespace

std::string placedMessage(const std::string& fileName, long line, const std::string& message) {
    return placedLine(fileName, line, message);
}

std::string modelLogLine(const std::string& title, const FitRecord& record) {
    // The clock is read on each call, so the lines of one run can bear different times.
    return runLogLine(currentDateText(), currentTimeText(), title, record);
}

FileFailure reportFileText(const std::string& fileName, const std::vector<DataFileResult>& results,
                           std::string& text) {
    SequentialFile report;
    const Outcome<std::monostate, ReadFailure> written = runCatchingErrorStop([&] {
        openTextInMemory(report, fileName);
        for (const DataFileResult& result : results) {
            for (const FitRecord& record : result.models) {
                if (record.fitted()) {
                    writeReportSections(report, result.title, result.table, record);
                }
            }
        }
        // Comes last, after every section is rendered, so a stop on the way leaves the caller's
        // text as it was.
        text = std::move(report.buffer);
    });
    return written.ok() ? FileFailure{} : failureOf(written.failure);
}

std::string logLinesText(const std::vector<DataFileResult>& results) {
    std::string lines;
    for (const DataFileResult& result : results) {
        for (const FitRecord& record : result.models) {
            if (record.fitted()) {
                lines += modelLogLine(result.title, record) + "\r\n";
            }
        }
    }
    return lines;
}

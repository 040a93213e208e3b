#include "cli/report_files.h"

#include <utility>

#include "console/clock_text.h"
#include "console/run_time_error.h"
#include "console/sequential_file.h"
#include "report/results_report.h"
#include "report/run_log.h"

namespace {

FileFailure failureOf(const CaughtError& caught) {
    return FileFailure{true, placedMessage(caught.context.fileName, caught.context.line,
                                           runTimeErrorLine(caught.error, caught.context))};
}

}  // namespace

std::string placedMessage(const std::string& fileName, long line, const std::string& message) {
    if (fileName.empty()) {
        return message;
    }
    // Appended piece by piece: GCC 12 at -O3 takes the insertion of
    // const char* + std::string for an overlapping copy (a false -Wrestrict).
    std::string placed = fileName;
    if (line > 0) {
        placed += ':';
        placed += std::to_string(line);
    }
    placed += ": ";
    placed += message;
    return placed;
}

std::string modelLogLine(const std::string& title, const FitRecord& record) {
    return runLogLine(currentDateText(), currentTimeText(), title, record);
}

FileFailure reportFileText(const std::string& fileName, const std::vector<DataFileResult>& results,
                           std::string& text) {
    CaughtError caught;
    SequentialFile report;
    const bool written = runCatchingErrorStop(
        [&] {
            openTextInMemory(report, fileName);
            for (const DataFileResult& result : results) {
                for (const FitRecord& record : result.models) {
                    if (record.fitted()) {
                        writeReportSections(report, result.title, result.table, record);
                    }
                }
            }
            text = std::move(report.buffer);
        },
        caught);
    return written ? FileFailure{} : failureOf(caught);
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

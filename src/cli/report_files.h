#pragma once

// The files of `talven fit` that the interactive program also writes: the
// report of each fitted model (-o), byte for byte as the interactive report,
// and the run log line of each fitted model (--log). Both are written by the
// report unit's own writers, from each model's record.

#include <string>
#include <vector>

#include "cli/model_results.h"

/// Where writing a file failed: "FILE: message" as the error stop says it.
struct FileFailure {
    bool failed = false;  ///< a file could not be written
    std::string text;     ///< "FILE: message" (or "FILE:LINE: message")
};

/// The interactive run's log line of a model of a data file titled `title`
/// (without its line end), dated now.
std::string modelLogLine(const std::string& title, const FitRecord& record);

/// Writes the reports of the fitted models of every data file one after the
/// other to fileName, replacing it (CR LF lines).
FileFailure writeReportFile(const std::string& fileName,
                            const std::vector<DataFileResult>& results);

/// Appends the log line of each fitted model to talven.log in the current
/// directory, one line per write as the interactive run does.
FileFailure appendLogLines(const std::vector<DataFileResult>& results);

/// "FILE:LINE: message", "FILE: message" or "message".
std::string placedMessage(const std::string& fileName, long line, const std::string& message);

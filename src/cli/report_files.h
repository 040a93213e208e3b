#pragma once

// The texts of `talven fit` that the interactive program also writes: the
// report of each fitted model (-o), byte for byte as the interactive report,
// and the run log line of each fitted model (--log). Both come from the
// report unit's own writers, from each model's record; cli/output_files puts
// them on disk.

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

/// The reports of the fitted models of every data file one after the other,
/// byte for byte as the interactive program writes its results file (CR LF
/// lines), for the file fileName; a failure while rendering them names that
/// file.
FileFailure reportFileText(const std::string& fileName, const std::vector<DataFileResult>& results,
                           std::string& text);

/// The log line of each fitted model with its line end, as the interactive
/// run adds its line to talven.log.
std::string logLinesText(const std::vector<DataFileResult>& results);

/// "FILE:LINE: message", "FILE: message" or "message".
std::string placedMessage(const std::string& fileName, long line, const std::string& message);

#pragma once

// The files of `talven fit` that the interactive program also writes: the
// report of each model (-o), byte for byte as the interactive report, and
// the run log line of each model (--log). Both are written by the report
// unit's own writers, from a model's values.

#include <string>
#include <vector>

#include "cli/model_fitting.h"
#include "input/file_values.h"

/// A fitted model with the data it was fitted to.
struct FittedModel {
    const FrequencyData* data = nullptr;  ///< the data file's values
    const ModelFit* fit = nullptr;        ///< the model's values
};

/// Where writing a file failed: "FILE: message" as the error stop says it.
struct FileFailure {
    bool failed = false;  ///< a file could not be written
    std::string text;     ///< "FILE: message" (or "FILE:LINE: message")
};

/// The interactive run's log line of a model (without its line end), dated now.
std::string modelLogLine(const FittedModel& model);

/// Writes the reports of the models one after the other to fileName,
/// replacing it (CR LF lines).
FileFailure writeReportFile(const std::string& fileName, const std::vector<FittedModel>& models);

/// Appends the log line of each model to talven.log in the current
/// directory, one line per write as the interactive run does.
FileFailure appendLogLines(const std::vector<FittedModel>& models);

/// "FILE:LINE: message", "FILE: message" or "message".
std::string placedMessage(const std::string& fileName, long line, const std::string& message);

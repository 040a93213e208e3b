#pragma once

#include <string>
#include <string_view>

#include "analysis/fit_record.h"

/// The run log in the current directory.
inline constexpr const char* RUN_LOG_NAME = "talven.log";

/// The log line of a fitted model (80 characters unless a figure
/// overflows), without its line end, from the date and time texts, the run
/// title and the model's final figures. FIDELITY 43
std::string runLogLine(std::string_view dateText, std::string_view timeText, std::string_view title,
                       const FitRecord& record);

/// Appends the model's line to talven.log with one write.
void appendRunLogLine(std::string_view title, const FitRecord& record);

#pragma once

#include <string>
#include <string_view>

#include "report/results_report.h"

/// The run log in the current directory.
inline constexpr const char* RUN_LOG_NAME = "talven.log";

/// The log line of the run (80 characters unless a figure overflows), without
/// its line end, from the date and time texts and the run's final figures.
std::string runLogLine(std::string_view dateText, std::string_view timeText,
                       const ReportedRun& run);

/// Appends the run's line to talven.log with one write.
void appendRunLogLine(const ReportedRun& run);

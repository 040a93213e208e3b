#pragma once

#include "console/sequential_file.h"

/// "Writing to Output file..." on row 24.
void showReportProgress();
/// Writes the whole report to the open results file (iterations: the passes
/// of the loop), appending the run log line after section 3, and closes it.
void writeResultsReport(SequentialFile& results, float iterations);

#pragma once

#include <string>

#include "analysis/fit_record.h"
#include "console/sequential_file.h"

/// "Writing to Output file..." on row 24.
void showReportProgress();
/// Writes the whole report of a fitted model to the open results file and
/// closes it (the report reaches the disk whole, or not at all), then
/// appends the run log line; end signals wait meanwhile. The title is line 1
/// of the data file, the table its scores.
void writeResultsReport(SequentialFile& results, const std::string& title, const ScoreTable& table,
                        const FitRecord& record);

/// The same report added to an open file, which stays open; no progress
/// line and no log line (the command line writes one report per model).
void writeReportSections(SequentialFile& results, const std::string& title, const ScoreTable& table,
                         const FitRecord& record);

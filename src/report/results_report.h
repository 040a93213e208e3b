#pragma once

#include <string>

#include "console/sequential_file.h"

/// The results file name, the answer to the second question.
extern std::string resultsFileName;
/// The results file, open from the dialogue until the report is written.
extern SequentialFile resultsFile;

/// Puts the name and the file back to their start values.
void resetResultsReport();

/// Opens the results file for appending or writing (an existing file is
/// replaced only when the report is written); refuses the data file and
/// the run log.
void openResultsFile(bool append);

/// "Writing to Output file..." on row 24.
void showReportProgress();
/// Writes the whole report, appending the run log line after section 3, and
/// closes the results file.
void writeResultsReport();

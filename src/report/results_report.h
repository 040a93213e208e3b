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
/// replaced only when the report is written, whole) and locks it against
/// other runs; refuses the data file, the run log and a file in use.
void openResultsFile(bool append);

/// "Writing to Output file..." on row 24.
void showReportProgress();
/// Writes the whole report, closes the results file (the report reaches the
/// disk whole, or not at all) and then appends the run log line; end signals
/// wait meanwhile.
void writeResultsReport();

/// The same report of the run-wide records with passes as its iteration
/// count, added to the open results file, which stays open; no progress line
/// and no log line. For a caller that fills the records itself.
void writeReportSections(float passes);

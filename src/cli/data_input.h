#pragma once

// The data files of `talven fit`: each read in the form that -i names (a
// counts file, a ratings file or a trials table, from a file or standard
// input) and made into the table of scores that the fit takes.

#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/model_results.h"
#include "console/reading.h"
#include "estimation/case_cells.h"

/// The table of scores 0..N of cells whose cases all have one number of
/// trials N of 3..12 (the counts of scores 0..N that the fit takes); refused,
/// with a message naming the file (shown as name), for any other cells:
/// several numbers of trials, or one outside 3..12. The one place that turns
/// cells away: the fit of cases with their own numbers of trials replaces it.
Reading<ScoreTable, std::string> fixedTrialsTable(const std::vector<CasesCell>& cells,
                                                  const std::string& name);

/// Refused, with a message naming the file (shown as name), when the report
/// of -o cannot be written of these cells and classes: its layout holds one
/// number of trials of 3..12 and at most 5 classes.
Checked checkReportLayout(const std::vector<CasesCell>& cells, int mostClasses,
                          const std::string& name);

/// Reads the data file fileName ("-": standard input) in the form of the
/// request into result: its title (--title, else a counts file's line 1 or
/// the file's name), its table and what the reader found (ratings: every
/// row's (n, k) and identifier, the rows without a rating), and a note for
/// standard error when a counts file has more counts than N + 1. Refused, with
/// the message for standard error ("FILE:LINE: message"): what its reader
/// refuses, what fixedTrialsTable refuses, and data -o cannot report
/// (checkReportLayout) when -o is asked for.
Checked readDataFile(const std::string& fileName, const FitRequest& request,
                     DataFileResult& result);

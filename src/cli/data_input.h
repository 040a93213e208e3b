#pragma once

// The data files of `talven fit`: each read in the form that -i names (a
// counts file, a ratings file or a trials table, from a file or standard
// input) into the cells that the analysis takes (analyseCells), with their
// table of scores when every case has one number of trials of 3..12.

#include <optional>
#include <string>
#include <vector>

#include "api/analysis_request.h"
#include "cli/command_line.h"
#include "cli/model_results.h"
#include "console/reading.h"
#include "estimation/case_cells.h"
#include "input/delimited_text.h"

/// Refused, with a message naming the file (shown as name), when the report
/// of -o cannot be written of these cells and classes: its layout holds one
/// number of trials of 3..12 and at most 5 classes.
Checked checkReportLayout(const std::vector<CasesCell>& cells, int mostClasses,
                          const std::string& name);

/// The separator a delimiter forces (',', ';', '\t' or ' ': --delimiter's
/// comma, semicolon, tab or blanks); none for any other (0: sniffed).
std::optional<FieldSeparator> separatorOfDelimiter(char delimiter);

/// Reads the data file fileName ("-": standard input) in the form of the
/// request into result: its title (--title, else a counts file's line 1 or
/// the file's name), its cells (and their table of scores when they make
/// one: scoreTableOfCells; a counts file of N up to 12 as the interactive
/// reader reads it) and what the reader found (ratings: every
/// row's (n, k) and identifier, the rows without a rating), and a note for
/// standard error when a counts file has more counts than N + 1. Refused, with
/// the message for standard error ("FILE:LINE: message"): what its reader
/// refuses, and data -o cannot report
/// (checkReportLayout) when -o is asked for.
Checked readDataFile(const std::string& fileName, const FitRequest& request,
                     DataFileResult& result);

/// The data of the analysis of a data file read into result: its cells and,
/// read as ratings, its ratings and raters, as `talven fit -i ratings` gives
/// them (their log L is of the rating patterns).
void setAnalysisData(const FitRequest& request, const DataFileResult& result,
                     AnalysisRequest& analysis);

/// For the rater-specific model, the fixed values of request's constraint
/// files (-k), read against result's raters into analysis; the first file's
/// refusal, none when all are read or the model is the equal one.
Checked addRaterConstraints(const FitRequest& request, const DataFileResult& result,
                            AnalysisRequest& analysis);

#pragma once

// A trials table: the aggregated form of ratings, one row per (trials,
// positives) pair with its number of cases.

#include <string>

#include "console/reading.h"
#include "input/cases_table.h"
#include "input/delimited_text.h"
#include "input/file_values.h"

/// Reads the table file fileName: rows of `trials positives cases`, separated
/// as a ratings file is (a semicolon, else a tab, else a comma, else blanks,
/// on the first line that is not blank; options.separator forces one; a
/// decimal comma where the separator is no comma), that line a header when no
/// cell of it is written as a number. Rows of one (trials, positives) pair add
/// up. Refused, with the file and line: a row of other than 3 cells, trials
/// that are not a whole number of at least 1 or more than MOST_TRIALS,
/// positives not a whole number from 0 to the trials, cases that are not a
/// number of at least 0, an open quote, a line longer than MOST_LINE_BYTES, no
/// rows, cases summing to 0 or beyond the range of a double, a file that is no
/// text and a read that fails.
Reading<CasesTable> readTrialsTableFile(const std::string& fileName,
                                        const ReadOptions& options = {});

/// As readTrialsTableFile, for a text in memory shown as name.
Reading<CasesTable> readTrialsTableText(const std::string& name, const std::string& text,
                                        const ReadOptions& options = {});

/// As readTrialsTableFile, for an open descriptor read to its end (standard
/// input) shown as name.
Reading<CasesTable> readTrialsTableDescriptor(const std::string& name, int descriptor,
                                              const ReadOptions& options = {});

#pragma once

// A trials table: the aggregated form of ratings, one row per (trials,
// positives) pair with its number of cases.

#include <istream>
#include <string>

#include "console/reading.h"
#include "input/cases_table.h"
#include "input/file_values.h"

/// Reads the table file fileName: rows of `trials positives cases`, separated
/// as a ratings file is (a comma, else a tab, else blanks, on the first line
/// that is not blank), that line a header when a cell of it is not a number.
/// Rows of one (trials, positives) pair add up. Refused, with the file and
/// line: a row of other than 3 cells, trials that are not a whole number of
/// at least 1, positives not a whole number from 0 to the trials, cases that
/// are not a number of at least 0, an open quote, no rows, cases summing to 0
/// or beyond the range of a double.
Reading<CasesTable, InputFailure> readTrialsTableFile(const std::string& fileName);

/// As readTrialsTableFile, for a text read whole (standard input) shown as name.
Reading<CasesTable, InputFailure> readTrialsTableText(const std::string& name,
                                                      const std::string& text);

/// As readTrialsTableFile, for a stream read to its end (standard input)
/// shown as name.
Reading<CasesTable, InputFailure> readTrialsTableStream(const std::string& name,
                                                        std::istream& stream);

#pragma once

// A ratings file: one row per case, one column per trial (a rater or an
// item), each cell 0, 1 or missing, aggregated as it is read into the cases
// of each (trials rated, positives) pair.

#include <istream>
#include <string>

#include "console/reading.h"
#include "input/cases_table.h"
#include "input/file_values.h"

/// Reads the ratings file fileName. The first line that is not blank decides
/// the separator (a comma, else a tab, else blanks) and is a header when a
/// cell of it, the id column's aside, is not a rating; a missing rating is an
/// empty cell, `NA`, `.` or `?`. idColumn, when not empty, is taken out of
/// the ratings: a column number (1 for the first) when it is all digits,
/// else the header's name. A row with no rating is left out and counted.
/// The table keeps every row's (n, k), and its identifier when there is an id
/// column, in the order of the file. Refused, with the file and line: a cell that is not a rating
/// (`column NAME: "text" is not 0, 1 or missing`, NAME the header's or the column's number), a row
/// of another number of cells than the first line, an open quote, an id column not found, no trial
/// column, no rated case.
Reading<CasesTable, InputFailure> readRatingsFile(const std::string& fileName,
                                                  const std::string& idColumn = "");

/// As readRatingsFile, for a text read whole (standard input) shown as name.
Reading<CasesTable, InputFailure> readRatingsText(const std::string& name, const std::string& text,
                                                  const std::string& idColumn = "");

/// As readRatingsFile, for a stream read to its end (standard input) shown as
/// name.
Reading<CasesTable, InputFailure> readRatingsStream(const std::string& name, std::istream& stream,
                                                    const std::string& idColumn = "");

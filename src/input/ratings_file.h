#pragma once

// A ratings file: one row per case, one column per trial (a rater or an
// item), each cell 0, 1 or missing, aggregated as it is read into the cases
// of each (trials rated, positives) pair.

#include <string>

#include "console/reading.h"
#include "input/cases_table.h"
#include "input/delimited_text.h"
#include "input/file_values.h"

/// Reads the ratings file fileName. The first line that is not blank decides
/// the separator (a semicolon, else a tab, else a comma, else blanks;
/// options.separator forces one) and is a header when its cells, the id
/// column's aside, are names: none a rating or written as a number. A rating
/// is 0 or 1, also as 0.0 and 1.0 (a decimal comma where the separator is no
/// comma) and TRUE and FALSE in any case; a missing rating is an empty cell,
/// NA, N/A, #N/A, NaN, NULL (in any case), `.` or `?`. options.idColumn,
/// when not empty, is taken out of the ratings: a column number (1 for the
/// first) when it is all digits, else the header's name. A row with no
/// rating is left out and counted. The table keeps every row's (n, k), and
/// its identifier when there is an id column, in the order of the file.
/// Refused, with the file and line: a cell that is no rating (`column NAME:
/// "text" is no rating: ...` listing what is one, NAME the header's or the
/// column's number), a row of another number of cells than the first line,
/// more trial columns than MOST_TRIALS, a line longer than MOST_LINE_BYTES,
/// an open quote, an id column not found, no trial column, no rated case, a
/// file that is no text (a workbook, UTF-16) and a read that fails.
Reading<CasesTable> readRatingsFile(const std::string& fileName, const ReadOptions& options = {});

/// As readRatingsFile, for a text in memory shown as name.
Reading<CasesTable> readRatingsText(const std::string& name, const std::string& text,
                                    const ReadOptions& options = {});

/// As readRatingsFile, for an open descriptor read to its end (standard
/// input) shown as name.
Reading<CasesTable> readRatingsDescriptor(const std::string& name, int descriptor,
                                          const ReadOptions& options = {});

#pragma once

// What `talven fit` found for one data file: the data set's record (the
// data and, per number of classes asked for, the model's record) with what
// the file adds. Every output (text, JSON, CSV, the posterior CSV, the
// reports, the log lines and the chart) is written from these values alone,
// read through the record readers of the library.

#include <optional>
#include <string>
#include <vector>

#include "analysis/fit_record.h"
#include "api/data_file_record.h"
#include "api/data_set_record.h"
#include "api/record_readers.h"
#include "cli/command_line.h"
#include "estimation/case_cells.h"

/// One data file: what was read and the record of each model asked for.
/// (DataFileRecord: its file's name and title, or why it has none.)
struct DataFileResult : DataFileRecord {
    InputForm input = InputForm::COUNTS;  ///< the form it was read in
    std::vector<std::string> caseIds;     ///< ratings with --id: every row's identifier
    /// Ratings: every row's ratings, rater by rater (for the rater-specific
    /// model); raters their columns.
    std::vector<int> ratings;
    int raters = 0;
    /// For standard error: what was read or fitted other than it looks.
    std::vector<std::string> notes;
};

#pragma once

// The results of `talven fit` as CSV (RFC 4180 quoting, LF line ends): the
// model table, written from the field table (output_fields.h), and the
// classification probabilities (--posterior).

#include <string>
#include <vector>

#include "cli/model_results.h"

/// A header row, then one row per model of every data file. The columns are
/// the fields that hold one value (classes .. standard_errors); with several
/// data files a first column "file" says which. With --starts and
/// --bootstrap their fields follow (random_starts .. standard_start_is_best,
/// bootstrap_replicates, bootstrap_lr_p, bootstrap_blrt_p). Values that do
/// not exist are empty.
std::string modelTableCsv(const std::vector<DataFileResult>& results);

/// classes, score, count, p1..p5 (empty beyond C), most_likely_class: one
/// row per fitted model and score; with several data files a first column
/// "file".
std::string posteriorCsv(const std::vector<DataFileResult>& results);

/// A field as RFC 4180 writes it: quoted (with quotes doubled) when it holds
/// a comma, a quote, a CR or a LF.
std::string csvField(const std::string& text);

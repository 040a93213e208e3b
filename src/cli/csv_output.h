#pragma once

// The results of `talven fit` as CSV (RFC 4180 quoting, LF line ends): the
// model table, written from the field table (api/model_fields.h), and the
// classification probabilities (--posterior).

#include <string>
#include <vector>

#include "cli/model_results.h"
#include "console/durable_write.h"

/// A header row, then one row per model of every data file, the first column
/// "file" saying which. The other columns are the fields that hold one value
/// (classes .. standard_errors); with --starts and --bootstrap their fields
/// follow (random_starts .. standard_start_is_best, bootstrap_replicates,
/// bootstrap_lr_p, bootstrap_blrt_p). Values that do not exist are empty. A
/// data file that could not be read has one row: its name, and its error in
/// the status column. Written row by row; false as soon as put is.
bool writeModelTableCsv(const std::vector<DataFileResult>& results, const TextPiece& put);

/// The model table's text whole (for a caller that keeps it: the page).
std::string modelTableCsv(const std::vector<DataFileResult>& results);

/// file, classes, score, count, class_1..class_C (C the most classes of a
/// fitted model; empty beyond the row's own), most_likely_class: one row per
/// fitted model and score. A trials table has a column trials before score;
/// ratings have one row per fitted model and case in the file's order, with
/// the columns case (its identifier of --id, else its number among the rows),
/// trials and score in place of score and count, and for a case without a
/// rating 0 trials and empty class columns. Written row by row, so that
/// what is held at once is one model's posteriors of the cells, never the
/// text; false as soon as put is.
bool writePosteriorCsv(const std::vector<DataFileResult>& results, const TextPiece& put);

/// file, classes, class, parameter ("prevalence" or "probability"),
/// estimate, standard_error (empty where none is shown: fixed, at the
/// boundary, or failed), fixed, at_boundary ("true"/"false"): one row per
/// parameter of every fitted model, each class's prevalence then its
/// probability of a positive outcome.
std::string estimatesCsv(const std::vector<DataFileResult>& results);

/// The decision rules of every fitted model of every data file whose
/// positive classes could be named (rules_csv.h: rulesCsvHeader): the
/// header, then a row per model, number of trials and rule.
std::string rulesCsv(const std::vector<DataFileResult>& results);

/// A field as RFC 4180 writes it: quoted (with quotes doubled) when it holds
/// a comma, a quote, a CR or a LF.
std::string csvField(const std::string& text);

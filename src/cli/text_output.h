#pragma once

// The results of `talven fit` for a person at a terminal, within 80
// columns: per data file the data line, a table of the fit (log L, the LR
// and Pearson chi-squares with their p values) and one of the information
// criteria, one aligned row per model with the lowest SBC marked in both,
// then the estimates of each fitted model. Figures too wide for their
// column lose decimals or take the exponent form, so that the columns stay
// aligned; longer lines are broken.

#include <string>
#include <vector>

#include "cli/model_results.h"

/// Widest line of the text output.
inline constexpr std::size_t TEXT_WIDTH = 80;

/// What the text shows beyond its tables.
struct TextOptions {
    /// The decision rules of every fitted model (--rules all), not only of
    /// the one of the lowest SBC.
    bool allRules = false;
};

/// The whole text for every data file, sections separated by an empty line;
/// after the estimates, the decision rules (rules_output.h).
std::string resultsText(const std::vector<DataFileResult>& results,
                        const TextOptions& options = {});

/// The text of one model (its index among data.models) as the whole text of
/// its data set shows it, without the data line: the headings of each table
/// with the model's row (as wide as the whole table, '*' when it has the
/// lowest SBC of the set), the notes that concern it, and its estimates; of
/// the lowest SBC its decision rules and the kappas too.
std::string modelText(const DataSetRecord& data, std::size_t model);

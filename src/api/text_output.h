#pragma once

// The results of an analysis for a person at a terminal, within 80
// columns, as `talven fit` and the page write them and Python's
// Fit.summary() shows a model: per data file the data line, a table of the
// fit (log L, the LR and Pearson chi-squares with their p values) and one of
// the information criteria, one aligned row per model with the lowest SBC
// marked in both, then the estimates of each fitted model. Figures too wide
// for their column lose decimals or take the exponent form, so that the
// columns stay aligned; longer lines are broken.

#include <cstddef>
#include <string>
#include <vector>

#include "api/data_file_record.h"

/// Widest line of the text output.
inline constexpr std::size_t TEXT_WIDTH = 80;

/// What the text shows beyond its tables.
struct TextOptions {
    /// The decision rules of every fitted model (--rules all), not only of
    /// the one of the lowest SBC.
    bool allRules = false;
};

/// The text of one data file: the data line and its tables, then after the
/// estimates the decision rules (rules_text.h); or the line that says why
/// it has no models.
std::string dataFileText(const DataFileRecord& file, const TextOptions& options = {});

/// The whole text for every data file (of a front end's own type that is a
/// DataFileRecord), sections separated by an empty line.
template <class File>
std::string resultsText(const std::vector<File>& files, const TextOptions& options = {}) {
    std::string text;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (i > 0) {
            text += '\n';
        }
        text += dataFileText(files[i], options);
    }
    return text;
}

/// The text of one model (its index among data.models) as the whole text of
/// its data set shows it, without the data line: the headings of each table
/// with the model's row (as wide as the whole table, '*' when it has the
/// lowest SBC of the set), the notes that concern it, and its estimates; of
/// the lowest SBC its decision rules and the kappas too.
std::string modelText(const DataSetRecord& data, std::size_t model);

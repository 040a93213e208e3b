#pragma once

// From the cells of a data set and the models asked for to their records,
// through the analysis `talven fit` runs, with the options it builds: the
// same choices give the same estimates, to the last bit.

#include <optional>
#include <vector>

#include "analysis/analysis_options.h"
#include "analysis/fit_record.h"
#include "cli/command_line.h"
#include "cli/fit_command.h"
#include "estimation/case_cells.h"

/// One model asked for: C, and the fixed values of its design when the
/// caller gave some.
struct ModelChoice {
    int classes = 0;                         ///< C
    std::optional<ClassDesign> fixedValues;  ///< a constrained design; none: nothing fixed
};

/// The data as the analysis saw it and the record of every model asked for.
struct AnalysedData {
    std::vector<CasesCell> cells;  ///< the data's cells, as given
    /// The counts of scores 0..N when every case has one number of trials N
    /// of 3..12 (the models are then the score table's).
    ScoreTable table;
    /// Other cells: the cells prepared, which the models are of.
    std::optional<TrialsTable> trials;
    std::vector<FitRecord> models;  ///< in the order of the choices
};

// The options of the analysis of a request are talven fit's own
// (analysisOptions of cli/fit_command.h); stopRequested is left for the
// caller.

/// Every model of the cells, fitted as `talven fit` fits a data file: the
/// models that need fixed values and were given none are not fitted
/// (NEEDS_CONSTRAINTS). A failure of the whole analysis (an invalid cell,
/// memory, threads, the caller's stop) comes back as the outcome's failure.
Outcome<AnalysedData> analyseCells(const std::vector<CasesCell>& cells,
                                   const std::vector<ModelChoice>& models,
                                   const AnalysisOptions& options);

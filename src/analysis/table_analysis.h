#pragma once

// The analysis of one table in one call: every design fitted (from many
// starts when asked) and bootstrapped when asked; a front end declares its
// options and calls this.

#include <vector>

#include "analysis/analysis_options.h"
#include "analysis/fit_record.h"

/// The record of every design, in their order. Of a table with its score
/// table (TrialsTable::scores), by the options' method: by the classic
/// method with neither random starts nor replicates each design is fitted
/// from its usual start values on the calling thread (no progress);
/// otherwise fitFromManyStarts, then bootstrapModels, on the options'
/// threads. Of cells the same by the accelerated method whatever the
/// options say: the classic method is the interactive loop over a score
/// table, and there is none here, which the records say
/// (Convergence::method).
Outcome<std::vector<FitRecord>> analyseTable(const TrialsTable& table,
                                             const std::vector<ClassDesign>& designs,
                                             const AnalysisOptions& options,
                                             const ProgressCallback& progress = {});

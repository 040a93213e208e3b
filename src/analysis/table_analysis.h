#pragma once

// The analysis of one table in one call: every design fitted (from many
// starts when asked) and bootstrapped when asked; a front end declares its
// options and calls this.

#include <vector>

#include "analysis/analysis_options.h"
#include "analysis/fit_record.h"

/// The record of every design, in their order. By the classic method with
/// neither random starts nor replicates each design is fitted from its
/// usual start values on the calling thread (no progress); otherwise
/// fitFromManyStarts, then bootstrapModels, on the options' threads.
Outcome<std::vector<FitRecord>> analyseTable(const ScoreTable& table,
                                             const std::vector<ClassDesign>& designs,
                                             const AnalysisOptions& options,
                                             const ProgressCallback& progress = {});

#pragma once

// The figures a user of a fitted model asks for, in the users' terms: the
// 95 % intervals of the estimates that stay in 0..1 (logit intervals, and
// the profile likelihood's for an estimate on its bound), the decision
// rules "k or more of the n trials positive" of every number of trials with
// their intervals (and the bootstrap's percentile intervals when there are
// replicates), the kappa the model implies, and how well it classifies
// (ICL, the average posteriors, the expected classification table). Made
// after the fits and the bootstrap, from the records alone.

#include <vector>

#include "analysis/analysis_options.h"
#include "analysis/fit_record.h"

/// The figures of one record with figures: the positive classes as
/// `options` name them, the rules of N (of a table with its score table) or
/// of every n with cases (of cells), the profile intervals searched as
/// profileIntervalAtBound says with the seed and fits of `fitOptions`.
AccuracyFigures accuracyFigures(const TrialsTable& table, const FitRecord& record,
                                const AccuracyOptions& options, const AnalysisOptions& fitOptions);

/// accuracyFigures of every record with figures, when options.accuracy says
/// so; every profile interval a task of its own on the options' threads
/// (the same figures on any number), one by one when none can be had.
void addAccuracyFigures(std::vector<FitRecord>& records, const TrialsTable& table,
                        const AnalysisOptions& options);

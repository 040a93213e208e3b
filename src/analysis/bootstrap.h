#pragma once

// The parametric bootstrap of fitted models and the bootstrap likelihood
// ratio test (BLRT) of C - 1 against C classes. Each replicate is one task
// with its own generator, seeded from (seed, model, replicate), so the p
// values are the same on any number of threads; only the counts the p
// values need are kept, never the replicates' fits.

#include <vector>

#include "analysis/accelerated_starts.h"
#include "analysis/analysis_options.h"
#include "analysis/fit_record.h"
#include "statistics/random_draws.h"

/// How a refit of the accelerated method spends its evaluations: runs of at
/// most 300 evaluations from every start, then the best two on to their end.
/// Over 2,700 refits of replicates of twelve_items.dat (and 1,800 of
/// rugged.dat) this ends below the best of the same starts each taken to
/// its end in 4 (5), in a quarter of the time; runs of 30 in 24 per 1,800.
inline constexpr StartSearch BOOTSTRAP_REFIT_SEARCH{300, 2};

/// Every record that the stop criterion ended gets B replicate tables of the
/// data's cases drawn from its expected proportions; each is refitted from
/// the usual start values, from the generating values and from K random
/// starts, and the best refit's LR chi-square is set against the data's
/// (lrP, when df > 0). The same tables refitted with C + 1 classes (from the
/// usual start, the data's C + 1 fit and K random starts), when C + 1 was
/// fitted too and the C class design is nested in it (nestedDesigns), give
/// the BLRT p value reported on the C + 1 class record; otherwise that
/// record's blrtNote says why it has none. By the accelerated method the
/// refits search as BOOTSTRAP_REFIT_SEARCH says, and the C + 1 class refit
/// also starts from the replicate's own C class refit (with K > 0) and is
/// never below it (bestFitNotBelowFewer), so that no replicate's BLRT
/// statistic is below 0.
/// `given` are the designs as the fits were asked for (the usual start is
/// theirs; the records' classes may have been ordered since). With B > 0
/// every record with figures carries a BootstrapSummary; the records come
/// back in their order. A total that rounds to fewer than one case makes no
/// bootstrap possible: the summaries say so and nothing is drawn. The
/// progress is of the phase BOOTSTRAP.
/// The design of C - 1 classes is nested in the design of C: either both
/// fix nothing, or classes 1..C - 1 of `more` carry exactly the fixed values
/// of `fewer` (the same parameters fixed at the same values) and class C of
/// `more` is free in both its parameters. Only then is the BLRT a test of
/// one model against a larger one.
bool nestedDesigns(const ClassDesign& fewer, const ClassDesign& more);

/// Of models fitted to cells (a table without its score table; their
/// CellsFigures) by the accelerated method whatever the options say: each
/// replicate keeps the cases of every number of trials n, M_n rounded,
/// drawn over the cells k = 0..n as the model expects them, so that the
/// replicates observe what the data did; `cases` of the summary is the sum
/// of the rounded M_n.
Outcome<std::vector<FitRecord>> bootstrapModels(const TrialsTable& table,
                                                std::vector<FitRecord> records,
                                                const std::vector<ClassDesign>& given,
                                                const AnalysisOptions& options,
                                                const ProgressCallback& progress = {});

/// A bootstrap replicate of cells: for each number of trials n its cases
/// M_n, rounded, drawn over the cells k = 0..n in proportion to `expected`
/// (the cases a model expects of every cell of the grid, CellsFigures),
/// made into a trials table. An n whose cases round to 0 has none.
TrialsTable replicateOfCells(const TrialsTable& table, const std::vector<double>& expected,
                             RandomEngine& engine);

#pragma once

// The analysis of cases with their own numbers of trials, in one call for
// every front end (the command line, the R package, the Python module):
// the cells of the data, the designs and the options in, the table the
// models were fitted to and every model's record out.
//
// The cells become the one table of the analysis (analysisTableOf), which
// carries the score table of N when every case has one number of trials N
// of MIN_TRIALS..MAX_TRIALS: analyseTable then takes the score table's
// arithmetic, so that their figures are the interactive program's to the
// bit, by either method. Any other cells (several numbers of trials, or one
// outside 3..12) are fitted by the cells' model (trials_model.h) by the
// accelerated method: the classic method is the interactive loop over a
// score table, and there is none here, so it is taken as the accelerated
// method, which the records say (Convergence::method). Many starts, the
// bootstrap with the BLRT, the threads and the solution warnings are the
// score table's, with each bootstrap replicate keeping the cases of every
// number of trials.

#include <optional>
#include <vector>

#include "analysis/analysis_options.h"
#include "analysis/fit_record.h"
#include "estimation/case_cells.h"
#include "estimation/trials_model.h"
#include "statistics/agreement.h"

/// What an analysis of cells fitted and found.
struct CellsAnalysis {
    /// The table of scores 0..N the models were fitted to, when every case
    /// has one number of trials N of MIN_TRIALS..MAX_TRIALS: the records are
    /// then the score table's (no CellsFigures). None otherwise: the records
    /// are of `trials` and carry their CellsFigures.
    std::optional<ScoreTable> scoreTable;
    /// The table the models were fitted to, always (analysisTableOf): the
    /// cells prepared, their numbers of trials, their cases and the grid
    /// (cellGrid) that the CellsFigures and cellPosteriors follow, carrying
    /// the score table above when there is one.
    TrialsTable trials;
    /// The record of every design, in their order.
    std::vector<FitRecord> models;
    /// Fleiss' kappa of the cases, of the cells alone.
    FleissKappa kappa;
};

/// The largest number of trials of a cell with cases (0 for none): the N
/// whose designs need fixed values (needsConstraints), since the cells hold
/// no information on more parameters than the trials of their largest n.
int largestObservedTrials(const std::vector<CasesCell>& cells);

/// Every design fitted to the cells (analyseTable of their analysisTableOf;
/// see the top). Fails when a cell is invalid (INVALID_CELL, as
/// trialsTableOf) and as the analysis fails (out
/// of memory, threads, the caller's stop); a model that fails has its
/// failure in its record.
Outcome<CellsAnalysis> analyseCells(const std::vector<CasesCell>& cells,
                                    const std::vector<ClassDesign>& designs,
                                    const AnalysisOptions& options,
                                    const ProgressCallback& progress = {});

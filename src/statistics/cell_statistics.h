#pragma once

// Goodness of fit, the null model and the classification of a model of
// cases with their own numbers of trials (estimation/trials_model.h), over
// the grid of cells: every k = 0..n of every n that has cases. A cell
// without cases counts as an unobserved score of a score table does, so
// for one n every figure is the score table's (goodness_of_fit.h,
// class_membership.h). The information criteria are informationCriteria
// of goodness_of_fit.h with M the cases of all cells.

#include "estimation/trials_model.h"
#include "statistics/goodness_of_fit.h"

/// Sum over the numbers of trials with cases of n, less the design's free
/// parameters: each n has n + 1 cells whose cases sum to its own total, so
/// n free cells. 0 or below for a design that is not identified.
double cellDegreesOfFreedom(const TrialsTable& table, const ClassDesign& design);

/// The statistics of the estimates over the grid, with E = M_n P(k | n)
/// the expected cases of a cell and O its observed ones: Pearson's sum of
/// (O - E)^2 / E, the LR chi-square 2 sum of O ln(O / E) over the cells
/// with cases, the log likelihood sum of O ln P(k | n) (as the pass of
/// trials_model.h sums it, to the bit), and cellDegreesOfFreedom. A cell
/// neither observed nor expected adds nothing; an observed cell that the
/// estimates make impossible fails (IMPOSSIBLE_SCORE, where = its
/// positives, value = its trials), then an infinite LR chi-square or log
/// likelihood (OVERFLOW, quantity names it) and a log likelihood that is not
/// a number (LIKELIHOOD_NOT_A_NUMBER); step STATISTICS. A Pearson
/// chi-square beyond the range of a double (a cell with cases expected
/// below it, at n in the hundreds) is no failure: it is infinite, the other
/// figures as they are.
Outcome<FitStatistics> cellFitStatistics(const TrialsTable& table, const ClassDesign& design,
                                         const Estimates& estimates);

/// The single binomial of all the cells, against which the model is judged.
struct CellNullModel {
    double pooledProbability = 0;  ///< p0, the positive trials over all the trials
    double lrChiSquare = 0;        ///< the LR chi-square of p0 over the grid
    double normedFitIndex = 0;     ///< (null - model) / null, at least 0; 0 when null is 0
};

/// The null model and the fit index against the model's LR chi-square. An
/// infinite or undefined null LR chi-square fails (OVERFLOW, step
/// NULL_MODEL, quantity "null model LR chi-square").
Outcome<CellNullModel> cellNullModel(const TrialsTable& table, double lrChiSquare);

/// The entropy R2 of the posteriors of the grid: 1 - (sum over the cells of
/// their cases times the entropy of their row) / (M ln C); 1 for one class.
double cellEntropyR2(const TrialsTable& table, const CellPosteriors& posteriors);

/// The class (1..C) with the highest posterior of the cell at grid
/// position `cell`; ties go to the higher-numbered class, as for a score.
int mostLikelyClass(const CellPosteriors& posteriors, long cell);

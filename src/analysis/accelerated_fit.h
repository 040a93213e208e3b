#pragma once

// Fits that reach a maximum of the likelihood in few EM passes, for the
// fits whose arithmetic need not repeat the interactive loop's: SQUAREM
// (squared extrapolation, step length scheme S3 of Varadhan and Roland,
// 2008) around the fast EM pass, and plain EM on the same pass to compare
// it with.
//
// A SQUAREM cycle from estimates x: two EM passes give x1 = F(x) and x2 =
// F(x1); with r = x1 - x and v = (x2 - x1) - r, the step length is
// alpha = |r| / |v|, kept between a least and a greatest step, and the
// extrapolated point x + 2 alpha r + alpha^2 v is kept inside the parameter
// space; unless alpha is about 1 an EM pass from it stabilises it. If the
// result is not a number, or its log likelihood is below that of x, the
// cycle falls back to x2, which EM guarantees does not lower the
// likelihood: the fit never goes down.
//
// The fit ends where a cycle changed log L by at most relativeChange of it,
// an EM pass from the estimates changes it by less than passChange, and the
// largest gradient component a move inside the space could follow is
// within its tolerance (a free parameter on its bound counts 0): ending
// GRADIENT. Where the gradient falls slower than log L can show (a flat or
// degenerate maximum) it ends FLAT instead, and after maxEvaluations passes
// EVALUATION_LIMIT in any case.
//
// The same fits run on a table with its score table (the fast pass,
// fast_em_pass.h) and on the cells of cases with their own numbers of
// trials (the pass of trials_model.h); the algorithm is one. Each gives the
// ModelFit of its start (model_fit.h): the estimates and their log
// likelihood alone (rankingOnly), the evaluations, the gradient and the
// ending.

#include "analysis/model_fit.h"
#include "estimation/model_values.h"
#include "estimation/trials_model.h"

/// Steady cycles in a row whose total change decides a stall: STALLED_CYCLES
/// steady cycles in a row that together changed log L by no more than one
/// steady cycle may, the other tests met but the gradient above its
/// tolerance, end the fit FLAT: log L has converged where the gradient
/// cannot show it (a flat or degenerate maximum, two classes of one
/// probability), or EM crawls along a ridge; the polish (polishFit) takes
/// it on.
inline constexpr int STALLED_CYCLES = 20;

/// What a fit is told.
struct AcceleratedFitOptions {
    /// Steady: a whole cycle changes log L by at most this times |log L|.
    double relativeChange = 1e-10;
    /// And an EM pass from the estimates changes it by less than this (or
    /// than its resolution, as meetsStopCriterion takes it): a hundredth of
    /// the interactive loop's criterion, so that on a flat ridge, where EM
    /// crawls by less than its criterion per pass and stops, the fit goes
    /// on past where EM would stop.
    double passChange = STOP_CRITERION / 100;
    /// The largest gradient component (largestFreeGradient) divided by the
    /// cases M may be at most this: a per-case tolerance, so that a table
    /// of a million cases is held to the same standard as one of a hundred.
    /// Over random designs SQUAREM then ends within 1e-6 of the maximum in
    /// all but some 4 % of fits (EM to its criterion: 40 %), and the polish
    /// (polishFit) takes those the rest of the way in a few Newton steps.
    /// Infinite: the fit ends at its first steady cycle with no gradient
    /// taken (largestGradient not a number), for a start that a polish
    /// takes on.
    double gradientTolerance = 1e-6;
    /// A free parameter whose derivative points out of the space is on its
    /// bound when moving it there would raise log L by at most this per
    /// case (onItsBound with a gain of this times M).
    double boundTolerance = 1e-12;
    /// EM maps (passes) at most; the fit ends EVALUATION_LIMIT after them.
    long maxEvaluations = 1000000;
};

/// SQUAREM from `start` to one of its ends (see the top): on the fast pass
/// of a table with its score table (TrialsTable::scores), else on the pass
/// of its cells. Gives the design, the estimates where it ended (fixed
/// values laid) and their kernel log likelihood as the statistics' log
/// likelihood (rankingOnly), the EM maps computed (each one pass) as
/// evaluations, the cycles as steps, largestFreeGradient at the estimates
/// and the ending. Fails when an observed score (or a cell with cases) is
/// impossible under the start (IMPOSSIBLE_SCORE, step WEIGHTING; of a cell
/// where = its positives, value = its trials; the value holds the start).
Outcome<ModelFit> acceleratedFit(const TrialsTable& table, const ClassDesign& design,
                                 const Estimates& start, const AcceleratedFitOptions& options = {});

/// Plain EM on the same pass as acceleratedFit, ended as the interactive
/// loop ends: when a pass changes log L by less than `stopCriterion`
/// (meetsStopCriterion), ending CRITERION, or after maxPasses passes (0: no
/// limit), PASS_LIMIT. The estimates are those of the last pass, log L
/// theirs, the passes its steps; evaluations counts the pass that gave that
/// log L.
struct PlainEmOptions {
    double stopCriterion = STOP_CRITERION;  ///< the loop ends when the change is below it
    long maxPasses = 0;                     ///< passes at most; 0: no limit
    double boundTolerance = 1e-12;          ///< as AcceleratedFitOptions's, for largestGradient
};
Outcome<ModelFit> plainEmFit(const TrialsTable& table, const ClassDesign& design,
                             const Estimates& start, const PlainEmOptions& options = {});

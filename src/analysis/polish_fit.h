#pragma once

// Takes a fit the last way to its maximum: Newton-Raphson on the analytic
// gradient and second derivatives of the log likelihood in the free
// parameters, with the bounds of the parameter space and a step-halving
// safeguard, so that the figures reported are those of the maximum and not
// of where a slower method stopped.
//
// Each step works in the chart where the free prevalences are taken against
// the largest of them (which stays well inside its bounds); a free
// parameter on its bound whose derivative points out of the space is held
// there (and first put exactly on it, if that does not lower log L), and
// so is the probability of a class of prevalence 0, which the likelihood
// does not depend on. The Newton step of the rest, d = (-H)^-1 g, is taken
// in the eigenvectors of -H with every curvature by its size (at least
// 1e-10 of the largest): near a maximum, where -H is positive definite,
// that is Newton's step; at a saddle it climbs along the negative
// curvature, and along a flat direction (two classes of one probability)
// it stays bounded. The step is cut back onto a bound it crosses and halved
// until the fit improves: log L rises, or, where a step gains less than the
// rounding of log L, stays within that rounding while the gradient falls.
// A polished fit is never below the one it started from. The same polish
// climbs the likelihood of a score table and that of the cells of cases
// with their own numbers of trials (trials_model.h).
//
// It ends GRADIENT with the largest gradient component within its
// tolerance; FLAT where no halving of the step improved the fit: a flat or
// degenerate maximum (two classes of one probability), where the gradient
// cannot fall further than the rounding of log L lets a step show; and
// STEP_LIMIT after maxSteps steps.

#include "analysis/model_fit.h"
#include "estimation/model_values.h"
#include "estimation/trials_model.h"

/// What a polish is told.
struct PolishOptions {
    /// The largest gradient component (largestFreeGradient) divided by the
    /// cases may be at most this; a hundredth of the accelerated fit's, which
    /// a Newton step reaches from there in one or two steps.
    double gradientTolerance = 1e-8;
    /// A free parameter whose derivative points out of the space is on its
    /// bound when moving it there would raise log L by at most this per
    /// case, as for the accelerated fit.
    double boundTolerance = 1e-12;
    int maxSteps = 200;    ///< Newton steps at most (a ridge may need some 150)
    int maxHalvings = 40;  ///< halvings of one step at most (2^-40 of it)
};

/// Polishes `start` (a fit of the design, fixed values laid) on the
/// likelihood of the table's score table when it has one, else of its
/// cells, into the ModelFit of its end: the design, the estimates (fixed
/// values as given) and their log likelihood as modelDerivatives sums it
/// (sum of n_k ln e_k) as the statistics' (rankingOnly), the evaluations of
/// the log likelihood and its derivatives, the Newton steps as steps,
/// largestFreeGradient at the end and the ending. Fails when an observed
/// score (or a cell with cases) is impossible under it (IMPOSSIBLE_SCORE;
/// of a cell where = its positives, value = its trials; the value holds the
/// start).
Outcome<ModelFit> polishFit(const TrialsTable& table, const ClassDesign& design,
                            const Estimates& start, const PolishOptions& options = {});

#pragma once

// The EM map of em_pass.h computed for speed, for the fits that need not
// repeat the interactive loop's rounding: the powers of p and 1 - p by
// repeated multiplication instead of pow, the classes in CLASS_LANES padded
// lanes so that every per-class loop has a fixed trip count the compiler
// turns into vector instructions, and the table's constants prepared once.
// A pass gives the next estimates and, from the E-step it needs anyway, the
// log likelihood of the estimates it started from.
//
// Lanes are numbered from 0: lane l holds class l + 1. The lanes beyond C
// hold a class of prevalence 0 and probability 0, whose joint probabilities
// are exact zeros: they add nothing to any sum, and the M-step leaves them
// as they are.

#include "estimation/model_values.h"

/// Lanes of every per-class array: the most classes, rounded up to a whole
/// number of 4-wide (or 2-wide) vector registers.
inline constexpr int CLASS_LANES = 8;
static_assert(CLASS_LANES >= MAX_LATENT_CLASSES, "every class needs a lane");

/// The parameters of a model in lanes.
struct LaneEstimates {
    alignas(64) double prevalence[CLASS_LANES] = {};   ///< lane l: prevalence of class l + 1
    alignas(64) double probability[CLASS_LANES] = {};  ///< lane l: probability of class l + 1
};

/// Classes 1..classes of `estimates` in lanes 0..classes-1; the other lanes 0.
LaneEstimates laneEstimatesOf(const Estimates& estimates, int classes);

/// Lanes 0..classes-1 as classes 1..classes; the other entries 0.
Estimates estimatesOf(const LaneEstimates& lanes, int classes);

/// What a pass needs of a table and a design, prepared once per pair.
struct FastModel {
    int trials = 0;                                  ///< N
    int classes = 0;                                 ///< C
    double trialCount = 0;                           ///< N as the M-step divides by it
    double totalCases = 0;                           ///< M
    double observedProportion[MAX_TRIALS + 1] = {};  ///< o_k
    double coefficient[MAX_TRIALS + 1] = {};         ///< C(N, k)
    ClassDesign design;                              ///< its fixed values, laid after the M-step
};

/// The prepared model of a table and a design.
FastModel fastModelOf(const ScoreTable& table, const ClassDesign& design);

/// The result of one pass.
struct FastPass {
    LaneEstimates next;        ///< the EM map of the estimates given (fixed values laid)
    double logLikelihood = 0;  ///< kernel log likelihood of the estimates given
};

/// One EM pass from `estimates`: the E-step, the weighting of the observed
/// proportions, the M-step and the fixed values of the design, as emPass
/// does them, with the log likelihood sum of n_k ln e_k of the estimates
/// given. Equal to emPass and fitStatistics to a few units in the last
/// place (the powers are rounded differently). Fails as emPass does: an
/// observed score that the estimates make impossible (IMPOSSIBLE_SCORE, step
/// WEIGHTING, where = the score); the value then holds the estimates given.
Outcome<FastPass> fastEmPass(const FastModel& model, const LaneEstimates& estimates);

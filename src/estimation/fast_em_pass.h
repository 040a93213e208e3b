#pragma once

// The EM map of em_pass.h computed for speed, for the fits that need not
// repeat the interactive loop's rounding: the powers of p and 1 - p by
// repeated multiplication instead of pow, the classes in padded
// lanes so that every per-class loop has a fixed trip count the compiler
// turns into vector instructions, and the table's constants prepared once.
// A pass gives the next estimates and, from the E-step it needs anyway, the
// log likelihood of the estimates it started from. Up to CLASS_LANES classes
// take CLASS_LANES lanes; more take WIDE_CLASS_LANES, the same code on
// twice the lanes.
//
// Lanes are numbered from 0: lane l holds class l + 1. The lanes beyond C
// hold a class of prevalence 0 and probability 0, whose joint probabilities
// are exact zeros: they add nothing to any sum, and the M-step leaves them
// as they are.

#include "estimation/model_values.h"

/// Lanes of every per-class array of a model of up to CLASS_LANES classes:
/// a whole number of 4-wide (or 2-wide) vector registers.
inline constexpr int CLASS_LANES = 8;
/// Lanes of a model of more classes, up to MAX_CLASSES.
inline constexpr int WIDE_CLASS_LANES = 16;
static_assert(WIDE_CLASS_LANES >= MAX_CLASSES, "every class needs a lane");

/// The parameters of a model in `Lanes` lanes.
template <int Lanes>
struct ClassLanes {
    static constexpr int LANES = Lanes;          ///< lanes of the arrays
    alignas(64) double prevalence[Lanes] = {};   ///< lane l: prevalence of class l + 1
    alignas(64) double probability[Lanes] = {};  ///< lane l: probability of class l + 1
};

/// The parameters of a model of up to CLASS_LANES classes.
using LaneEstimates = ClassLanes<CLASS_LANES>;
/// The parameters of a model of up to WIDE_CLASS_LANES classes.
using WideLaneEstimates = ClassLanes<WIDE_CLASS_LANES>;

/// Classes 1..classes of `estimates` in lanes 0..classes-1; the other lanes
/// 0 (classes at most Lanes).
template <int Lanes>
ClassLanes<Lanes> classLanesOf(const Estimates& estimates, int classes);

/// Classes 1..classes of `estimates` in CLASS_LANES lanes.
inline LaneEstimates laneEstimatesOf(const Estimates& estimates, int classes) {
    return classLanesOf<CLASS_LANES>(estimates, classes);
}

/// Lanes 0..classes-1 as classes 1..classes; the other entries 0.
template <int Lanes>
Estimates estimatesOf(const ClassLanes<Lanes>& lanes, int classes);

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
template <int Lanes>
struct FastPassOf {
    ClassLanes<Lanes> next;    ///< the EM map of the estimates given (fixed values laid)
    double logLikelihood = 0;  ///< kernel log likelihood of the estimates given
};
/// The result of one pass in CLASS_LANES lanes.
using FastPass = FastPassOf<CLASS_LANES>;
/// The result of one pass in WIDE_CLASS_LANES lanes.
using WideFastPass = FastPassOf<WIDE_CLASS_LANES>;

/// One EM pass from `estimates`: the E-step, the weighting of the observed
/// proportions, the M-step and the fixed values of the design, as emPass
/// does them, with the log likelihood sum of n_k ln e_k of the estimates
/// given. Equal to emPass and fitStatistics to a few units in the last
/// place (the powers are rounded differently). Fails as emPass does: an
/// observed score that the estimates make impossible (IMPOSSIBLE_SCORE, step
/// WEIGHTING, where = the score); the value then holds the estimates given.
/// For CLASS_LANES and WIDE_CLASS_LANES lanes (the model's classes at most
/// the lanes): the padding lanes give the same figures in either.
template <int Lanes>
Outcome<FastPassOf<Lanes>> fastEmPass(const FastModel& model, const ClassLanes<Lanes>& estimates);

#pragma once

// Random draws for random start values and bootstrap score tables. Every draw
// is a pure function of a generator passed by reference: the generator's
// output is fixed by the C++ standard (std::mt19937_64), and the draws turn it
// into numbers by arithmetic written here or by Boost.Random's (header-only,
// the same with every standard library), so a seed gives the same numbers
// on every machine built with the same libraries. Nothing here keeps state
// of its own.

#include <cstdint>
#include <random>
#include <vector>

#include "estimation/model_values.h"

/// The generator of every draw: its sequence for a given seed is fixed by the
/// C++ standard.
using RandomEngine = std::mt19937_64;

/// One step of the splitmix64 sequence: advances state and returns a well
/// mixed 64-bit value of it (a change of one input bit flips about half the
/// output bits).
std::uint64_t splitMix64(std::uint64_t& state);

/// The seed of one task's generator: a mix of the run's seed, the model (its
/// number of classes), the kind of task (see TaskStream) and the task's index,
/// so that each task draws the same numbers whatever thread runs it and in
/// whatever order.
std::uint64_t taskSeed(std::uint64_t seed, int model, int stream, std::uint64_t index);

/// The kinds of task that draw random numbers, each its own stream of seeds.
enum TaskStream : int {
    RANDOM_START_STREAM = 1,          ///< one random start of a fit of the data
    BOOTSTRAP_STREAM = 2,             ///< one bootstrap replicate: its table and its random starts
    PROFILE_STREAM = 3,               ///< the random starts of one profile-likelihood interval
    RATER_START_STREAM = 4,           ///< one random start of a rater-specific or tied fit
    RATER_BOOTSTRAP_STREAM = 5,       ///< one replicate of the test of equal accuracy
    RATER_IDENTIFICATION_STREAM = 6,  ///< the random points of the identification check
};

/// A uniform number in [0, 1): the top 53 bits of one output, scaled exactly.
double drawUnit(RandomEngine& engine);

/// A uniform number in [low, high).
double drawUniform(RandomEngine& engine, double low, double high);

/// A standard exponential number, -ln(1 - u), never negative.
double drawExponential(RandomEngine& engine);

/// Random start values of the design: the free prevalences from a flat
/// Dirichlet distribution scaled to the share the fixed ones leave, the free
/// probabilities uniform on 0.02..0.98, then the fixed values laid over them
/// as layFixedValues lays them. Draws C exponentials, then C uniforms, whether
/// fixed or not, so a fixed value does not shift the numbers the other
/// classes get.
Estimates drawRandomStart(RandomEngine& engine, const ClassDesign& design);

/// A multinomial table of `cases` cases over the cells of `proportions`
/// (scaled to their sum, which must be positive): the count of each cell.
/// A cell of proportion 0 never receives a case. Draws one binomial per
/// cell, the cases not yet placed over the cell's share of the proportions
/// not yet passed (Boost.Random's exact sampler, BTRD or inversion: the
/// same numbers with every standard library), so that a table costs the
/// same for a thousand cases and for a hundred thousand million.
std::vector<double> drawMultinomial(RandomEngine& engine, long cases,
                                    const std::vector<double>& proportions);

#pragma once

// The defaults and limits of an analysis request, defined once: every front
// end (the command line, the R package, the Python module) takes them from
// here, and the checks of analysis_request.h and data_arrays.h refuse what
// lies outside them in the words of refusals.h.

#include <cstdint>
#include <limits>

#include "analysis/model_fit.h"
#include "estimation/model_constants.h"
#include "input/trials_limit.h"

/// Classes of a model: 1 to MOST_CLASSES.
inline constexpr unsigned long long MOST_CLASSES = MAX_CLASSES;

/// Trials of a case: 1 to MOST_TRIALS (input/trials_limit.h, where the file
/// readers check it too). A model of C classes whose 2C - 1
/// parameters outnumber the trials is fitted only with fixed values (its
/// status is "needs constraints" without them), so N = 1 and 2 are data like
/// any other.
inline constexpr unsigned long long FEWEST_TRIALS = 1;

/// Random starts and bootstrap replicates: 0 to MOST_REPEATS, far beyond any
/// useful run and small enough that counts of fits stay within an int.
inline constexpr unsigned long long MOST_REPEATS = 1000000;

/// Threads: 1 to MOST_THREADS (0 in a request: the processors available).
inline constexpr unsigned long long MOST_THREADS = 1024;

/// Seeds: any 64-bit whole number.
inline constexpr unsigned long long MOST_SEED = std::numeric_limits<std::uint64_t>::max();

/// The limit of the passes of a classic fit: no pass after the counter stops
/// is counted (FIDELITY 2). An accelerated fit counts its evaluations in a
/// long.
inline constexpr unsigned long long MOST_PASSES = PASS_COUNTER_LIMIT;
inline constexpr unsigned long long MOST_EVALUATIONS = std::numeric_limits<long>::max();

/// The defaults of a request left unsaid.
inline constexpr int DEFAULT_FEWEST_CLASSES = 1;  ///< classes 1..5
inline constexpr int DEFAULT_MOST_CLASSES = 5;
inline constexpr std::uint64_t DEFAULT_SEED = 1;
inline constexpr long DEFAULT_MAX_ITERATIONS = 1000000;
/// Random starts of the accelerated method (DEFAULT_RANDOM_STARTS of
/// analysis_options.h, 20); the classic method's default is the usual start
/// alone.
inline constexpr int DEFAULT_CLASSIC_STARTS = 0;

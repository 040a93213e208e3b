#pragma once

// Sizes and constants of the model, shared by the estimation, the statistics
// and everything that shows them (the index convention of the arrays they
// size: estimation/model_values.h).

inline constexpr int MIN_TRIALS = 3;          ///< fewest trials of a design
inline constexpr int MAX_TRIALS = 12;         ///< most trials
inline constexpr int MAX_LATENT_CLASSES = 5;  ///< most classes
/// Storage for the free parameters, indexed from 1 (9 at most: C = 5 with
/// nothing fixed).
inline constexpr int MAX_FREE_PARAMETERS = 10;

/// The EM loop ends when the log likelihood changes by less than this.
inline constexpr double STOP_CRITERION = 1e-08;
/// Difference step h of the derivatives during a Newton-Raphson phase.
inline constexpr double NEWTON_DIFFERENCE_STEP = 1e-07;
/// Difference step h of the derivatives for the standard errors.
inline constexpr double STANDARD_ERROR_DIFFERENCE_STEP = 5e-06;

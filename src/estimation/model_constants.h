#pragma once

// Sizes and constants of the model, shared by the estimation, the statistics
// and everything that shows them (the index convention of the arrays they
// size: estimation/model_values.h).
//
// Two kinds of limit: what the core can hold (MAX_CLASSES, MAX_TRIALS of a
// score table, MAX_FREE_PARAMETERS), which sizes its arrays, and what the
// interactive program asks for and lays out (MIN_TRIALS..MAX_TRIALS and
// 1..MAX_LATENT_CLASSES: its dialogue, its constraint files, its report),
// which the core never checks.

inline constexpr int MIN_TRIALS = 3;   ///< fewest trials the interactive program takes
inline constexpr int MAX_TRIALS = 12;  ///< most trials of a score table, and of the dialogue
/// Most classes of the interactive program: its dialogue, its constraint
/// files and the layout of its screens and report.
inline constexpr int MAX_LATENT_CLASSES = 5;
/// Most classes of any model of the core: every array over the classes has
/// MAX_CLASSES + 1 entries.
inline constexpr int MAX_CLASSES = 10;
static_assert(MAX_CLASSES >= MAX_LATENT_CLASSES, "the core holds every interactive design");
/// Most free parameters, 2 MAX_CLASSES - 1 (C classes with nothing fixed);
/// the vectors over them are indexed from 1.
inline constexpr int MAX_FREE_PARAMETERS = 2 * MAX_CLASSES - 1;

/// The EM loop ends when the log likelihood changes by less than this.
inline constexpr double STOP_CRITERION = 1e-08;
/// Difference step h of the derivatives during a Newton-Raphson phase.
inline constexpr double NEWTON_DIFFERENCE_STEP = 1e-07;
/// Difference step h of the derivatives for the standard errors.
inline constexpr double STANDARD_ERROR_DIFFERENCE_STEP = 5e-06;

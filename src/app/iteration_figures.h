#pragma once

// The figures of the iteration screen, taken from the run's table, its
// number of classes and the estimates and statistics of a pass.

#include "estimation/model_values.h"
#include "report/iteration_screen.h"
#include "statistics/goodness_of_fit.h"

/// The observed side of the iteration screen: the counts and observed
/// proportions of the table for C classes, and the stop criterion.
ObservedFigures observedFigures(const ScoreTable& table, int classes);

/// What a pass shows: its number, the expected proportions, the statistics,
/// the change of the log likelihood and the estimates of the C classes.
PassFigures passFigures(const ScoreTable& table, int classes, float pass,
                        const Estimates& estimates, const ModelProbabilities& probabilities,
                        const FitStatistics& statistics, double change, bool stoppedByCriterion);

#pragma once

// The data and constraint files' values as the core takes them, for the
// command line.

#include <string>

#include "estimation/model_values.h"
#include "input/file_values.h"

/// The design of C classes: unconstrained, or with the constraint file's
/// fixed values.
ClassDesign designFor(int classes, const ConstraintValues* constraints);

/// The interactive run's message for a failure of the core: the same text
/// its error stop shows (`Observed score impossible under the fixed values:
/// "score 3"`).
std::string failureText(const Failure& failure);

/// The score table of a data file.
ScoreTable scoreTableOf(const FrequencyData& data);

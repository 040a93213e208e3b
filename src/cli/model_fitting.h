#pragma once

// The data and constraint files' values as the core takes them, for the
// command line.

#include "estimation/model_values.h"
#include "input/file_values.h"

/// The design of C classes: unconstrained, or with the constraint file's
/// fixed values.
ClassDesign designFor(int classes, const ConstraintValues* constraints);

/// The score table of a data file.
ScoreTable scoreTableOf(const FrequencyData& data);

#pragma once

#include <string>

#include "console/sequential_file.h"

/// The constraint file name, typed at the constraint question.
extern std::string constraintFileName;

/// Asks for the constraint file, reads 2C values (refusing values above 1
/// and fixed prevalences that sum to more than 1), marks the fixed
/// parameters, derives the last prevalence and counts them. Sets
/// constraintsInUse. The file must not be the results file.
void readConstraintFile();

/// readConstraintFile without its question: reads constraintFileName for C
/// classes (classCount()) with the same checks.
void loadConstraintFile();

/// Puts the constraint file name back to its start value.
void resetConstraintFile();

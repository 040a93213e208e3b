#pragma once

#include "console/sequential_file.h"
#include "estimation/model_values.h"

/// The design read from a constraint file, or what was wrong.
struct ConstraintFileReading {
    bool ok = false;      ///< design holds what the file fixes
    ClassDesign design;   ///< the classes with their fixed values and counts
    ReadFailure failure;  ///< when not ok: file, line and text
};

/// Reads 2C values from the open file (first the C prevalences, then the C
/// probabilities; a negative value leaves its parameter free) and closes the
/// file (also when it is refused); the design derives the last prevalence
/// when C - 1 are fixed. Refused: a value above 1 (as soon as it is read),
/// fixed prevalences summing to more than 1, all C prevalences given and
/// summing to less than 1, and the failures of reading a number.
ConstraintFileReading readConstraintFile(SequentialFile& file, int classes);

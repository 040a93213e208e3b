#pragma once

#include "console/sequential_file.h"
#include "estimation/model_store.h"

/// The values a constraint file fixes. Classes are numbered 1..C.
struct FixedValues {
    double prevalenceConstraint[MAX_LATENT_CLASSES + 1] = {};   ///< >= 0 fixes the prevalence
    double probabilityConstraint[MAX_LATENT_CLASSES + 1] = {};  ///< >= 0 fixes the probability
    bool prevalenceFixed[MAX_LATENT_CLASSES + 1] = {};          ///< the prevalence is fixed
    bool probabilityFixed[MAX_LATENT_CLASSES + 1] = {};         ///< the probability is fixed
    /// Fixed prevalences (at most C - 1: with C - 1 fixed the last follows);
    /// single precision, as the degrees of freedom it enters are.
    float fixedPrevalenceCount = 0;
    /// Fixed probabilities; single precision for the same reason.
    float fixedProbabilityCount = 0;
};

/// The fixed values read from a constraint file, or what was wrong.
struct ConstraintReading {
    bool ok = false;      ///< values holds what the file fixes
    FixedValues values;   ///< the fixed values
    FileFailure failure;  ///< when not ok: file, line and text
};

/// Reads 2C values from the open file (first the C prevalences, then the C
/// probabilities; a negative value leaves its parameter free), derives the
/// last prevalence when C - 1 are fixed, and closes the file (also when it is
/// refused). Refused: a value
/// above 1, fixed prevalences summing to more than 1, and the failures of
/// reading a number.
ConstraintReading readConstraintFile(SequentialFile& file, int classes);

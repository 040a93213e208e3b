#pragma once

// The data and constraint files read into values, for a caller without a
// dialogue (the command line). The checks and messages are the interactive
// readers' own; a refusal comes back as a value instead of ending the run.

#include <string>

#include "estimation/model_constants.h"

/// Why a file was refused: the reader's message and where it was found.
struct InputFailure {
    std::string message;   ///< e.g. `Not a number: "12abc"`
    std::string fileName;  ///< the file as named; empty when the failure concerns none
    long line = 0;         ///< line of the file, 0 when there is none
};

/// A frequency data file as read.
struct FrequencyData {
    std::string title;                               ///< line 1, as read
    int trials = 0;                                  ///< N, 3..12
    double count[MAX_TRIALS + 1] = {};               ///< cases with k positive outcomes, k = 0..N
    double totalCases = 0;                           ///< sum of the counts
    double observedProportion[MAX_TRIALS + 1] = {};  ///< count[k] / totalCases
};

/// What reading a data file gave: the data, or the refusal.
struct FrequencyReading {
    bool ok = false;       ///< data holds the file's contents
    FrequencyData data;    ///< when ok
    InputFailure failure;  ///< when not ok
};

/// Reads a data file for N trials (3..12), as the interactive reader does
/// after the trials question. With trials 0, N is the number of counts in the
/// file minus 1 (the first 13 counts at most, so N is at most 12); fewer than
/// 4 counts are refused.
FrequencyReading readFrequencyData(const std::string& fileName, int trials);

/// The fixed values of a constraint file for C classes, as the interactive
/// reader leaves them (the last prevalence derived when C - 1 are fixed).
struct ConstraintValues {
    double prevalence[MAX_LATENT_CLASSES + 1] = {};      ///< >= 0 fixes class j's prevalence
    double probability[MAX_LATENT_CLASSES + 1] = {};     ///< >= 0 fixes class j's probability
    bool prevalenceFixed[MAX_LATENT_CLASSES + 1] = {};   ///< class j's prevalence is fixed
    bool probabilityFixed[MAX_LATENT_CLASSES + 1] = {};  ///< class j's probability is fixed
    // Single precision and whole, as the design holds them: they enter the
    // degrees of freedom and the free parameters exactly.
    float fixedPrevalenceCount = 0;   ///< independent fixed prevalences, at most C - 1
    float fixedProbabilityCount = 0;  ///< fixed probabilities
};

/// What reading a constraint file gave.
struct ConstraintReading {
    bool ok = false;          ///< values holds the file's constraints
    ConstraintValues values;  ///< when ok
    InputFailure failure;     ///< when not ok
};

/// Reads a constraint file for C classes (1..5) with the interactive
/// reader's checks (values above 1, fixed prevalences above 1 in sum).
ConstraintReading readConstraintValues(const std::string& fileName, int classes);

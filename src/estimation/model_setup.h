#pragma once

// Building the values a fit starts from: the score table with its binomial
// coefficients, the design with its fixed values, and the start values.

#include <span>

#include "estimation/model_values.h"

/// Row N of Pascal's triangle, C(N, 0..N), built by the additive rule; the
/// entries beyond N are 0. Needs 0 <= trials <= MAX_TRIALS.
struct BinomialRow {
    double coefficient[MAX_TRIALS + 1] = {};  ///< C(N, k)
};
BinomialRow binomialCoefficients(int trials);

/// The table of N trials from the counts of scores 0..N (counts.size() must
/// be N + 1): the total summed in score order, each proportion count / total
/// (FIDELITY 9), and the binomial coefficients. A zero or infinite total is
/// the caller's to refuse before (the proportions would have no value).
ScoreTable makeScoreTable(int trials, std::span<const double> counts);

/// The parameters of a model of C classes: C prevalences, C - 1 of them
/// independent since they sum to 1, and C probabilities; 2C - 1 in all.
int modelParameterCount(int classes);

/// True when C classes have more parameters than N trials can identify:
/// some must be fixed from a constraint file.
bool needsConstraints(int trials, int classes);

/// The parameters of the design that its fixed values leave free.
int parametersLeftFree(const ClassDesign& design);

/// C classes with nothing fixed: 2C - 1 free parameters.
ClassDesign unconstrainedDesign(int classes);

/// A constraint value that leaves its parameter free (any value below 0 does).
inline constexpr double FREE_CONSTRAINT_VALUE = -1;

/// C classes with the values of a constraint file: C prevalences, then C
/// probabilities; a value >= 0 fixes its parameter, a negative one leaves it
/// free. When C - 1 prevalences are fixed the last one is derived (1 minus
/// their sum, at least 0) and marked fixed too; all C fixed count as C - 1.
/// Refuses a value above 1 (CONSTRAINT_ABOVE_ONE, where = its position 1..2C;
/// prevalences are checked before their sum, probabilities after), fixed
/// prevalences summing above 1 beyond decimal or single-precision rounding
/// (FIXED_PREVALENCES_ABOVE_ONE, value = the sum), and all C prevalences
/// given summing below 1 by as much (FIXED_PREVALENCES_BELOW_ONE, value = the
/// sum); a derived last prevalence is not given. The counts: FIDELITY 7.
Outcome<ClassDesign> constrainedDesign(int classes, std::span<const double> prevalences,
                                       std::span<const double> probabilities);

/// The start values of the design's number of classes, with the fixed values
/// laid over them (FIDELITY 5).
Estimates startValues(const ClassDesign& design);

/// Lays every constraint value >= 0 over its parameter (only when the design
/// uses constraints); when some prevalences are fixed and some free, the free
/// ones are rescaled to share 1 minus the fixed ones in their proportions.
/// The probabilities that are not fixed keep their values. FIDELITY 6
Estimates layFixedValues(const ClassDesign& design, Estimates estimates);

#pragma once

// The plain values the estimation core takes and returns: the observed
// scores, the design, the estimates and the model's score probabilities, and
// the failures that end a computation. Every value is self-contained: copies
// are independent, and no function of the core keeps state between calls.
//
// The one index convention of the core and of everything that reads its
// values: classes are numbered j = 1..C, and an array over the classes has
// MAX_CLASSES + 1 entries with entry 0 unused; scores (numbers of
// positive outcomes) are k = 0..N, and an array over the scores has
// MAX_TRIALS + 1 entries. A table over both is indexed [k][j].

#include "estimation/failure_kinds.h"
#include "estimation/model_constants.h"
#include "estimation/outcome.h"

/// The observed frequencies of scores 0..N and what is derived from them.
struct ScoreTable {
    /// N, at most MAX_TRIALS (3..12 interactively); single precision: FIDELITY 1.
    float trials = 0;
    double count[MAX_TRIALS + 1] = {};                ///< cases with k positive outcomes
    double totalCases = 0;                            ///< M, the sum of the counts
    double observedProportion[MAX_TRIALS + 1] = {};   ///< count[k] / M
    double binomialCoefficient[MAX_TRIALS + 1] = {};  ///< C(N, k), exact in double
};

/// The number of classes and the parameters a constraint file fixes.
struct ClassDesign {
    /// C, 1..MAX_CLASSES (1..5 interactively); single precision: FIDELITY 1.
    float classes = 0;
    bool constraintsInUse = false;  ///< fixed values are laid over the estimates
    double prevalenceConstraint[MAX_CLASSES + 1] = {};  ///< >= 0 fixes the prevalence (FIDELITY 7)
    double probabilityConstraint[MAX_CLASSES + 1] =
        {};                                       ///< >= 0 fixes the probability (FIDELITY 7)
    bool prevalenceFixed[MAX_CLASSES + 1] = {};   ///< the prevalence is fixed (or derived)
    bool probabilityFixed[MAX_CLASSES + 1] = {};  ///< the probability is fixed
    /// Independent fixed prevalences, at most C - 1 (FIDELITY 7); single
    /// precision and whole (FIDELITY 1), as the two counts below.
    float fixedPrevalenceCount = 0;
    /// Fixed probabilities.
    float fixedProbabilityCount = 0;
    /// 2C - 1 - the two counts above.
    float freeParameterCount = 0;
};

// The whole numbers of the values above as loop bounds, indices and integer
// arithmetic: each conversion is exact (FIDELITY 1).

/// N of the table.
inline int trialCount(const ScoreTable& table) {
    return static_cast<int>(table.trials);
}
/// C of the design.
inline int classCount(const ClassDesign& design) {
    return static_cast<int>(design.classes);
}
/// The independent fixed prevalences of the design.
inline int fixedPrevalenceTotal(const ClassDesign& design) {
    return static_cast<int>(design.fixedPrevalenceCount);
}
/// The fixed probabilities of the design.
inline int fixedProbabilityTotal(const ClassDesign& design) {
    return static_cast<int>(design.fixedProbabilityCount);
}
/// The free parameters of the design.
inline int freeParameterTotal(const ClassDesign& design) {
    return static_cast<int>(design.freeParameterCount);
}

/// The parameters of the model.
struct Estimates {
    double prevalence[MAX_CLASSES + 1] = {};           ///< share of the cases in class j
    double positiveProbability[MAX_CLASSES + 1] = {};  ///< P(positive trial | class j)
};

/// What the model says about each score: the E-step's table.
struct ModelProbabilities {
    double joint[MAX_TRIALS + 1][MAX_CLASSES + 1] = {};  ///< P(score k and class j)
    double expectedProportion[MAX_TRIALS + 1] = {};      ///< P(score k), sum over j
};

/// Why a computation of the core could not give its result: NONE, or one
/// of the kinds of the table in failure_kinds.h, in its order.
enum class FailureKind {
    NONE,  ///< no failure
#define TALVEN_FAILURE_KIND(kind, error, quoted, meaning) kind,
    TALVEN_FAILURE_KINDS(TALVEN_FAILURE_KIND)
#undef TALVEN_FAILURE_KIND
};

/// The step of a computation where a failure arose.
enum class FailureStep {
    NONE,              ///< no failure
    CONSTRAINTS,       ///< building a constrained design
    WEIGHTING,         ///< the weighting of an EM pass, before its M-step
    STATISTICS,        ///< the fit statistics after an EM pass's M-step
    FINAL_STATISTICS,  ///< the fit statistics after the loop
    NULL_MODEL,        ///< the null model
    TASKS,             ///< the tasks of an analysis (its starts and replicates)
};

/// Failure::where of a failure that concerns no score or position.
inline constexpr int NO_FAILURE_POSITION = -1;

/// A failure as a value: what, where, and the offending value.
struct Failure {
    FailureKind kind = FailureKind::NONE;  ///< what went wrong; NONE for success
    FailureStep step = FailureStep::NONE;  ///< in which step
    int where = NO_FAILURE_POSITION;       ///< the score, or the position of a value
    const char* quantity = "";             ///< the statistic concerned, e.g. "LR chi-square"
    double value = 0;                      ///< the offending value, when there is one
    /// True for a failure, false for the NONE of success.
    bool failed() const { return kind != FailureKind::NONE; }
};

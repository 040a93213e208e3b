#pragma once

// Decision rules of a fitted model: some classes are named positive (the
// cases truly positive), the others negative, and the rule "k or more of
// the n trials positive" calls a case positive. With S the positive
// classes, P = sum over S of pi_j their prevalence and T_j(k) = P(X >= k)
// for X binomial (n, p_j), the rule's
//   sensitivity     P(score >= k | positive) = sum_S pi_j T_j(k) / P,
//   specificity     P(score < k | negative)  = sum_notS pi_j (1 - T_j(k)) / (1 - P),
//   called positive P(score >= k)             = sum_j pi_j T_j(k),
//   PPV  P(positive | called positive) = sum_S pi_j T_j(k) / P(score >= k),
//   NPV  P(negative | called negative) = sum_notS pi_j (1 - T_j(k)) / P(score < k),
// Youden's J = sensitivity + specificity - 1; at a prevalence rho given by
// the user PPV = rho Se / (rho Se + (1 - rho)(1 - Sp)) and NPV = (1 - rho)
// Sp / ((1 - rho) Sp + rho (1 - Se)). Each figure comes with its gradient in
// the model's parameters, d T_j(k) / d p_j = n P(Y = k - 1) for Y binomial
// (n - 1, p_j), so that its delta-method interval follows from the
// covariance of the estimates.

#include <string>
#include <vector>

#include "estimation/model_values.h"
#include "estimation/parameter_errors.h"
#include "statistics/proportion_intervals.h"

/// Two classes whose probabilities of a positive outcome differ by no more
/// than this cannot be told apart: one cannot be positive and the other not.
inline constexpr double COINCIDENT_PROBABILITY = 1e-6;

/// The classes a rule counts as truly positive.
struct PositiveClasses {
    bool named = false;                   ///< the positive classes could be named
    bool positive[MAX_CLASSES + 1] = {};  ///< class j counts as positive
    std::string note;                     ///< why they could not be named; empty when named
};

/// The default positive classes of a model: of two classes the one with the
/// higher probability of a positive outcome, of more those above 0.5. None
/// (with the note saying why) for one class, when no class or every class
/// would be positive, when a positive and a negative class coincide
/// (COINCIDENT_PROBABILITY), or when the positive or the negative classes
/// hold no cases.
PositiveClasses defaultPositiveClasses(int classes, const Estimates& estimates);

/// The classes of `given` (numbers 1..C) as the positive ones, refused as
/// the default is (and for a number outside 1..C) with a note.
PositiveClasses givenPositiveClasses(int classes, const Estimates& estimates,
                                     const std::vector<int>& given);

/// A figure and its gradient in the model's parameters.
struct GradedFigure {
    double value = 0;            ///< the figure
    double complement = 0;       ///< 1 - the figure, from its own sums
    ParameterGradient gradient;  ///< d figure / d parameter
};

/// The figures of one rule "at least k of n positive".
struct RuleValues {
    GradedFigure sensitivity;     ///< P(score >= k | positive)
    GradedFigure specificity;     ///< P(score < k | negative)
    GradedFigure ppv;             ///< at the model's prevalence, or the one given
    GradedFigure npv;             ///< likewise
    GradedFigure youden;          ///< sensitivity + specificity - 1
    GradedFigure calledPositive;  ///< P(score >= k): the share of cases called positive
};

/// The figures of the rule "at least `atLeast` of `trials` positive"
/// (1 <= atLeast <= trials) under the model of classes 1..`classes`, the
/// predictive values at `prevalence` when it lies in 0..1 and at the
/// model's own prevalence of the positive classes otherwise (pass NaN).
/// The positive classes must be named.
RuleValues ruleValues(int trials, int atLeast, int classes, const Estimates& estimates,
                      const PositiveClasses& positive, double prevalence);

/// One rule with its intervals.
struct DecisionRule {
    int atLeast = 0;            ///< k: the rule calls a case positive at k or more positive
    double sensitivity = 0;     ///< P(score >= k | positive)
    double specificity = 0;     ///< P(score < k | negative)
    double ppv = 0;             ///< at the model's prevalence
    double npv = 0;             ///< at the model's prevalence
    double youden = 0;          ///< Youden's J
    double calledPositive = 0;  ///< the share of cases called positive
    double givenPpv = 0;        ///< at the prevalence given (not a number without one)
    double givenNpv = 0;        ///< likewise
    bool best = false;          ///< the rule of the highest J of its table (the first of a tie)
    // 95 % intervals by the delta method on the logit scale (J's on -1..1).
    Interval sensitivityCi;     ///< of the sensitivity
    Interval specificityCi;     ///< of the specificity
    Interval ppvCi;             ///< of the PPV
    Interval npvCi;             ///< of the NPV
    Interval youdenCi;          ///< of J
    Interval calledPositiveCi;  ///< of the share called positive
    Interval givenPpvCi;        ///< of the PPV at the prevalence given
    Interval givenNpvCi;        ///< of the NPV at the prevalence given
    // Percentile intervals of the bootstrap replicates' refits, when there are some.
    Interval sensitivityBoot;     ///< of the sensitivity
    Interval specificityBoot;     ///< of the specificity
    Interval ppvBoot;             ///< of the PPV
    Interval npvBoot;             ///< of the NPV
    Interval youdenBoot;          ///< of J
    Interval calledPositiveBoot;  ///< of the share called positive
};

/// The rules k = 1..n of one number of trials n.
struct RuleTable {
    int trials = 0;                   ///< n
    std::vector<DecisionRule> rules;  ///< k = 1..n in order
};

/// Every rule of a model.
struct DecisionRules {
    PositiveClasses positive;       ///< the classes counted positive
    double prevalence = 0;          ///< P, the positive classes' prevalence
    Interval prevalenceCi;          ///< its delta-method logit interval
    double givenPrevalence = 0;     ///< the prevalence given, or not a number
    std::vector<RuleTable> tables;  ///< one per number of trials, ascending; none when not named
    int bootstrapReplicates = 0;    ///< the refits behind the percentile intervals; 0 for none
};

/// The rules of every number of trials in `trials` (each at least 1) with
/// the delta-method intervals of the standard errors (none where they
/// failed, or for a figure on its bound), the best J marked. With the
/// positive classes not named the tables are empty.
DecisionRules decisionRules(const std::vector<int>& trials, int classes, const Estimates& estimates,
                            const StandardErrors& errors, const PositiveClasses& positive,
                            double givenPrevalence);

/// The figures of a model with probabilities on their bounds, which the
/// delta method holds fixed (the specificity of a negative class that never
/// says positive is 1, or 1 - 1e-40, with no variance from it): every
/// interval is widened to reach the figure's value at `atEnds`, the
/// estimates with each probability on its bound moved to the far end of its
/// profile-likelihood interval and the others as estimated, and a figure on
/// a bound of its scale without an interval gets one from there to that
/// value.
void addBoundIntervals(DecisionRules& rules, int classes, const Estimates& atEnds);

/// The classes of a replicate's estimates in ascending order of their
/// probability of a positive outcome (equal ones keep their order), as the
/// records' classes are, so that class j means the same as in the data's fit.
Estimates orderedByProbability(int classes, const Estimates& estimates);

/// The percentile intervals of every rule from the estimates of the
/// bootstrap refits (each in the order of the data's fit's classes), with
/// the positive classes of the data's fit.
void addPercentileIntervals(DecisionRules& rules, int classes,
                            const std::vector<Estimates>& replicates);

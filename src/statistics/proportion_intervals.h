#pragma once

// Intervals of figures that are proportions (a prevalence, a probability, a
// sensitivity): 95 % intervals by the delta method on the logit scale, which
// stay inside 0..1 where the Wald interval on the figure's own scale leaves
// it near a bound, and percentile intervals of bootstrap replicates. The
// delta method takes the figure's gradient and the covariance of the
// estimates it is a function of, so that any model's figures (a score
// table's, a rater's) get the same intervals.

#include <vector>

#include "estimation/analytic_derivatives.h"
#include "estimation/parameter_errors.h"

/// The 97.5 % point of the standard normal distribution: the half-width of
/// a 95 % interval in standard errors.
inline constexpr double NORMAL_975 = 1.959963984540054;

/// An interval [lower, upper] of a figure, or none.
struct Interval {
    bool available = false;  ///< false: no interval (the bounds are not numbers)
    double lower = 0;        ///< the lower bound
    double upper = 0;        ///< the upper bound
};

/// The derivative of a figure in every parameter of the model, each
/// prevalence taken on its own, by prevalenceIndex / probabilityIndex
/// (analytic_derivatives.h).
struct ParameterGradient {
    double entry[MODEL_PARAMETER_SLOTS] = {};  ///< d figure / d parameter
};

/// g^T V g of a gradient in K free parameters and their covariance
/// (entries 1..size): the delta method's variance of the figure.
double deltaVariance(const FreeVector& gradient, const FreeMatrix& covariance, int size);

/// The delta method's variance of a figure of a fitted model: its gradient
/// mapped to the free parameters of the standard errors' layout (a fixed
/// parameter or an estimate held on its bound varies with none) and the
/// covariance of those. Not a number when the standard errors failed.
double deltaVariance(const ParameterGradient& gradient, const StandardErrors& errors);

/// The delta method's covariance of two figures of a fitted model, a^T V b
/// with both gradients mapped to the free parameters as deltaVariance maps
/// one; not a number when the standard errors failed.
double deltaCovariance(const ParameterGradient& a, const ParameterGradient& b,
                       const StandardErrors& errors);

/// The 95 % interval of a proportion `estimate` strictly inside 0..1 with
/// the variance `variance` of the estimate: logit(estimate) +- z sd /
/// (estimate (1 - estimate)), taken back by the logistic function. A
/// variance of 0 gives [estimate, estimate]. None for an estimate on or
/// outside a bound, or a variance that is negative or not a finite number.
Interval logitInterval(double estimate, double variance, double z = NORMAL_975);

/// The same with the complement 1 - estimate given as computed on its own
/// (a specificity of 1 - 1e-40 from the false positives' own sum), so that
/// the logit keeps its digits where 1 - estimate would lose them. None when
/// either part is not above 0 (a logitInterval of an estimate of 1 has none).
Interval logitIntervalOfParts(double estimate, double complement, double variance,
                              double z = NORMAL_975);

/// The same for a figure on the scale lower..upper (Youden's J on -1..1):
/// the logit interval of (estimate - lower) / (upper - lower), mapped back.
Interval logitIntervalOn(double estimate, double variance, double lower, double upper,
                         double z = NORMAL_975);

/// The percentile interval of bootstrap values: the 2.5 % and 97.5 %
/// quantiles (interpolated between order statistics, R's type 7); values
/// that are not numbers are left out. None with fewer than two values.
Interval percentileInterval(std::vector<double> values);

/// The intervals of the estimates of a model.
struct EstimateIntervals {
    Interval prevalence[MAX_CLASSES + 1];   ///< of the prevalence of class j
    Interval probability[MAX_CLASSES + 1];  ///< of its probability of a positive outcome
};

/// The logit intervals of every free estimate strictly inside 0..1 from its
/// standard error. None for a fixed value (and the one prevalence of one
/// class), an estimate held on its bound (its interval is the profile
/// likelihood's: profile_intervals.h) and every estimate when the standard
/// errors failed.
EstimateIntervals logitEstimateIntervals(const ClassDesign& design, const Estimates& estimates,
                                         const StandardErrors& errors);

#pragma once

// The analysis of a ratings matrix by the rater-specific latent class model
// (estimation/rater_model.h), and the test of equal accuracy against the
// model of tied raters.
//
// A fit runs SQUAREM (squared extrapolation, step scheme S3) around the EM
// pass to a steady log likelihood, then polishes it with Newton steps on the
// analytic derivatives (Levenberg damped, backtracking inside the space),
// with the estimates that reach 0 or 1 laid on their bound and held.
// A model of C classes is fitted from random starts, from the tied fit of
// the same C spread over the raters, and from the fit of C - 1 classes with
// each class split in two (once exactly, which keeps its log likelihood,
// and once pulled apart), so that the fit is never below either. Whether
// the model is identified is decided by the rank of the Jacobian of the
// moments the observed rater sets determine, at random points.

#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/analysis_options.h"
#include "analysis/rater_record.h"
#include "estimation/model_values.h"
#include "estimation/rater_model.h"

/// Fits the design from the start (fixed values laid on it).
RaterFit fitRaterDesign(const RaterPatterns& patterns, const RaterDesign& design,
                        const RaterEstimates& start, const RaterFitOptions& options = {});

/// A random start: flat Dirichlet prevalences, probabilities uniform on
/// 0.02..0.98 (one per class with equal accuracy), the fixed values laid.
RaterEstimates randomRaterStart(std::uint64_t seed, const RaterDesign& design);

/// The identification of the design on the rater sets of the patterns: the
/// rank of the Jacobian, in the free parameters, of the moments
/// E prod_(r in S) x_r of the subsets S of the sets of raters that rated a
/// case, of 1, 2, ... raters in turn until the rank is full or no moment is
/// left, at three random points.
RaterIdentification raterIdentification(const RaterPatterns& patterns, const RaterDesign& design,
                                        std::uint64_t seed);

/// The standard errors of the estimates (a maximum of the design's fit).
RaterErrors raterStandardErrors(const RaterPatterns& patterns, const RaterDesign& design,
                                const RaterEstimates& estimates,
                                double boundMargin = RaterFitOptions{}.boundMargin);

/// The delta method's variance g^T V g of a figure whose derivatives in
/// the parameters of the errors' covariance (errors.parameters, in order)
/// are `gradient`; not a number when the errors failed or the sizes differ.
double raterDeltaVariance(const RaterErrors& errors, const std::vector<double>& gradient);

/// The derivatives of one estimate (a prevalence: rater NO_RATER) in the
/// parameters of the errors' covariance: 1 at its own parameter, and for
/// class C's prevalence -1 at every prevalence there.
std::vector<double> raterEstimateGradient(const RaterErrors& errors, const RaterDesign& design,
                                          const RaterParameter& estimate);

/// The positive class of a model of two classes, the one of the higher mean
/// P(positive) over the raters (class 2 on a tie); 0 for other numbers.
int raterPositiveClass(const RaterDesign& design, const RaterEstimates& estimates);

/// The 95 % intervals of the estimates (a maximum of the design's fit) by
/// the delta method on the logit scale from the errors, an estimate held
/// on its bound (within boundMargin of 0 or 1) from itself to the bound,
/// and with two classes each rater's sensitivity and specificity.
RaterIntervals raterIntervals(const RaterDesign& design, const RaterEstimates& estimates,
                              const RaterErrors& errors,
                              double boundMargin = RaterFitOptions{}.boundMargin);

/// The design of tied raters nested in a rater design: the same classes
/// with equal accuracy, a class fixed where the design fixes its raters at
/// one value. None when a class's fixed values differ, or some of a class's
/// raters are fixed and others not at a value all share (nothing tied
/// nests it then).
std::optional<RaterDesign> tiedDesignOf(const RaterDesign& design);

/// The rater models of the designs (ascending classes): options.randomStarts
/// random starts each besides the usual one and those from the fits before,
/// on options.threads threads; with testEqualAccuracy the tied model of each
/// and the test, and options.replicates bootstrap replicates of it drawn
/// from the tied fit with the data's own sets of raters. tiedStarts, when
/// given per design, add a start to its tied fit (the equal-accuracy fit of
/// another method). The results do not depend on the number of threads.
Outcome<std::vector<RaterRecord>> analyseRaters(
    const RaterPatterns& patterns, const std::vector<RaterDesign>& designs,
    const AnalysisOptions& options, bool testEqualAccuracy,
    const std::vector<std::optional<RaterEstimates>>& tiedStarts = {},
    const RaterFitOptions& fitOptions = {});

/// Rater estimates of an equal-accuracy fit: each class's probability for
/// every rater.
RaterEstimates spreadEstimates(const Estimates& estimates, int classes, int raters);

#pragma once

// The rater-specific latent class model of a ratings matrix (latent class
// analysis of binary items): C classes, each with a prevalence and one
// P(positive) per rater, the ratings of a case independent given its class.
// A case's missing ratings are left out of its likelihood (missing at
// random). The data are the distinct rating patterns (which raters rated,
// and which of them said 1) with their cases, so that the work of a pass
// grows with the patterns, not the cases.
//
// The equal-accuracy model (every rater of a class with one P(positive), the
// model of the score tables) is the same model with the raters of each class
// tied: a design with equalAccuracy set. Its log likelihood here is that of
// the rating patterns, which is the score table's log likelihood less the
// sum over the cases of ln C(n_i, k_i).
//
// Classes are j = 1..C as everywhere in the core; raters are r = 0..n-1, in
// the order of the matrix's columns. The free-parameter vector of a design
// (freeRaterParameters) is the prevalences of classes 1..C-1 (class C's is
// 1 less their sum), then the free probabilities class by class, rater by
// rater (one per class with equal accuracy).

#include <array>
#include <cstdint>
#include <vector>

#include "estimation/case_cells.h"
#include "estimation/model_values.h"

/// The raters a ratings matrix of this model may have: the patterns are bit
/// masks, and the identification check and the information grow with them.
inline constexpr int MAX_RATERS = 24;

/// One distinct rating pattern and its cases.
struct RatingPattern {
    std::uint32_t observed = 0;  ///< bit r: rater r rated the case
    std::uint32_t positive = 0;  ///< bit r: rater r said 1 (never outside observed)
    double cases = 0;            ///< how many cases had this pattern
};

/// The rating patterns of a ratings matrix.
struct RaterPatterns {
    int raters = 0;  ///< n, the matrix's columns, 1..MAX_RATERS
    /// The distinct patterns with at least one rating, by (observed,
    /// positive).
    std::vector<RatingPattern> patterns;
    /// Every row's pattern (an index into patterns), -1 for a row with no
    /// rating; empty for patterns made from counts.
    std::vector<long> patternOfCase;
    double totalCases = 0;        ///< cases with at least one rating
    long casesWithoutRating = 0;  ///< rows with no rating at all, in no pattern
};

/// The patterns of `rows` x `columns` ratings (columns 1..MAX_RATERS; a
/// caller checks), each 0, 1 or RATING_MISSING (anything else counts as
/// missing). Rating (r, c) is ratings[r * rowStride + c * columnStride].
RaterPatterns raterPatternsOf(const int* ratings, long rows, int columns, long rowStride,
                              long columnStride);

/// The patterns of `raters` raters from patterns in any order, possibly
/// repeated and with no cases (merged, sorted, the empty ones dropped); no
/// rows.
RaterPatterns raterPatternsOfCounts(int raters, const std::vector<RatingPattern>& patterns);

/// The sum over the rated cases of ln C(n_i, k_i): the score table's log
/// likelihood of the equal-accuracy model less this is the log likelihood
/// of the rating patterns.
double ratingsLogCoefficients(const std::vector<RatedCase>& cases);

/// The classes, the raters, and the probabilities a constraint fixes.
struct RaterDesign {
    int classes = 1;  ///< C, 1..MAX_CLASSES
    int raters = 1;   ///< n, 1..MAX_RATERS
    /// All raters of a class share one P(positive): the equal-accuracy model.
    bool equalAccuracy = false;
    /// [j][r]: rater r's P(positive) in class j is fixed. With equal accuracy
    /// a class is fixed when any of its raters is, at the first such value.
    bool probabilityFixed[MAX_CLASSES + 1][MAX_RATERS] = {};
    double probabilityValue[MAX_CLASSES + 1][MAX_RATERS] = {};  ///< the fixed values, 0..1
};

/// The design of C classes and n raters with nothing fixed.
RaterDesign raterDesign(int classes, int raters, bool equalAccuracy = false);

/// The fixed probabilities of the design (with equal accuracy: the classes
/// fixed).
int fixedRaterProbabilities(const RaterDesign& design);

/// The parameters of the model.
struct RaterEstimates {
    double prevalence[MAX_CLASSES + 1] = {};               ///< share of the cases in class j
    double probability[MAX_CLASSES + 1][MAX_RATERS] = {};  ///< P(rater r says 1 | class j)
};

/// One free parameter: a prevalence (rater NO_RATER), a rater's probability,
/// or with equal accuracy a class's probability (rater ALL_RATERS).
struct RaterParameter {
    int classIndex = 1;  ///< j
    int rater = 0;       ///< r, NO_RATER or ALL_RATERS
};

/// RaterParameter::rater of a prevalence.
inline constexpr int NO_RATER = -1;
/// RaterParameter::rater of an equal-accuracy class's probability.
inline constexpr int ALL_RATERS = -2;

/// The free parameters of the design, in the order of the vector.
std::vector<RaterParameter> freeRaterParameters(const RaterDesign& design);

/// The free parameters' values at the estimates.
std::vector<double> raterParameterVector(const RaterDesign& design,
                                         const RaterEstimates& estimates);

/// The estimates of a free-parameter vector (class C's prevalence derived,
/// the fixed values laid, equal accuracy spread to every rater).
RaterEstimates raterEstimatesOf(const RaterDesign& design, const std::vector<double>& vector);

/// Lays the design's fixed values over the estimates, and with equal
/// accuracy gives every rater of a class rater 0's probability.
void layRaterFixedValues(const RaterDesign& design, RaterEstimates& estimates);

/// The log likelihood of the observed rating patterns: the sum over the
/// patterns of cases x ln sum_j pi_j prod_(r rated) p_jr^x (1 - p_jr)^(1-x).
/// -infinity when a pattern has probability 0.
double raterLogLikelihood(const RaterPatterns& patterns, const RaterDesign& design,
                          const RaterEstimates& estimates);

/// One EM pass from the estimates (fixed values laid on the result). A class
/// whose expected cases are 0 keeps its probabilities. logLikelihood
/// receives the log likelihood at the estimates given.
RaterEstimates raterEmPass(const RaterPatterns& patterns, const RaterDesign& design,
                           const RaterEstimates& estimates, double& logLikelihood);

/// A class membership per class, entry 0 unused.
using ClassWeights = std::array<double, MAX_CLASSES + 1>;

/// P(class j | pattern) of every pattern.
std::vector<ClassWeights> raterPosteriors(const RaterPatterns& patterns, const RaterDesign& design,
                                          const RaterEstimates& estimates);

/// The log likelihood and its analytic derivatives in the free parameters.
struct RaterDerivatives {
    double logLikelihood = 0;
    std::vector<double> gradient;  ///< K entries
    std::vector<double> hessian;   ///< K x K, row-major
};

/// The log likelihood, gradient and Hessian at the estimates (which must
/// hold no free probability on 0 or 1 that a pattern contradicts).
RaterDerivatives raterDerivatives(const RaterPatterns& patterns, const RaterDesign& design,
                                  const RaterEstimates& estimates);

/// The expected cases of every pattern: the cases whose raters were those of
/// the pattern, times the pattern's model probability.
std::vector<double> expectedPatternCases(const RaterPatterns& patterns, const RaterDesign& design,
                                         const RaterEstimates& estimates);

/// The agreement of two raters over the cases both rated.
struct PairResidual {
    int first = 0;        ///< r
    int second = 0;       ///< s > r
    double cases = 0;     ///< cases both rated
    double observed = 0;  ///< of them, cases where the two agreed
    double expected = 0;  ///< the cases times the model's P(agree)
    /// (observed - expected) / sqrt(cases P (1 - P)); 0 when the variance is
    /// 0.
    double residual = 0;
};

/// The bivariate residuals of every pair of raters (r < s, in order): a
/// large one says the two agree more (or less) than independence within the
/// classes allows. The estimates' own uncertainty is not in the variance.
std::vector<PairResidual> bivariateResiduals(const RaterPatterns& patterns,
                                             const RaterDesign& design,
                                             const RaterEstimates& estimates);

/// The entropy R2 of the posteriors: 1 - sum of -u ln u over cases and
/// classes / (M ln C); 1 for one class.
double raterEntropyR2(const RaterPatterns& patterns, const RaterDesign& design,
                      const RaterEstimates& estimates);

/// The likelihood-ratio statistic of the patterns against the saturated
/// model of each set of raters (a multinomial per set of raters that
/// rated), and its degrees of freedom: the possible patterns less the
/// sets less the free parameters.
struct PatternFit {
    double g2 = 0;
    /// The Pearson chi-square over every possible pattern of each set of
    /// raters, those never observed included.
    double pearson = 0;
    double degreesOfFreedom = 0;
};

/// The pattern G2 and Pearson chi-square of the estimates.
PatternFit patternFit(const RaterPatterns& patterns, const RaterDesign& design,
                      const RaterEstimates& estimates);

#pragma once

// What the analysis of ratings by the rater-specific model finds for one
// model: plain values, which the fit record of every model carries for the
// outputs (fit_record.h) and rater_analysis.h makes.

#include <optional>
#include <vector>

#include "estimation/rater_model.h"
#include "statistics/goodness_of_fit.h"
#include "statistics/proportion_intervals.h"

/// How a rater fit is made.
struct RaterFitOptions {
    /// SQUAREM ends when a cycle changes log L by at most this times |log L|.
    double relativeChange = 1e-11;
    /// EM maps at most in SQUAREM.
    long maxEvaluations = 4000;
    /// Newton steps of the polish at most (0: no polish).
    int polishSteps = 50;
    /// An estimate this near 0 or 1 (a prevalence near 0) is on its bound.
    double boundMargin = 1e-7;
};

/// A fit of one design from one start.
struct RaterFit {
    RaterEstimates estimates;
    double logLikelihood = 0;  ///< of the rating patterns
    long evaluations = 0;      ///< EM maps
    int newtonSteps = 0;       ///< polish steps taken
    /// The largest gradient component of the parameters off their bounds.
    double largestGradient = 0;
    /// The polish ended with the gradient above 1e-6 per case: a flat or
    /// degenerate maximum (an empty class, two classes alike) that no
    /// Newton step could climb within the rounding of log L.
    bool flat = false;
};

/// What the rank of the information says of a design.
struct RaterIdentification {
    int parameters = 0;  ///< K, the free parameters
    int rank = 0;        ///< the largest rank of the Jacobian at the random points
    /// K <= the moments the rater sets can determine and rank K.
    bool identified = false;
};

/// Standard errors from the observed information (minus the analytic
/// Hessian), over the free parameters off their bounds.
struct RaterErrors {
    double prevalence[MAX_CLASSES + 1] = {};
    double probability[MAX_CLASSES + 1][MAX_RATERS] = {};
    bool prevalenceOnBound[MAX_CLASSES + 1] = {};               ///< at 0 or 1: no error
    bool probabilityOnBound[MAX_CLASSES + 1][MAX_RATERS] = {};  ///< at 0 or 1: no error
    /// The information was not positive definite: no errors at all.
    bool failed = false;
    /// The parameters of the covariance (the free ones off their bounds).
    std::vector<RaterParameter> parameters;
    std::vector<double> covariance;  ///< of those, row-major
};

/// How the interval of an estimate was made.
enum class RaterIntervalMethod {
    NONE,   ///< no interval (a fixed value, failed errors, a class held empty)
    LOGIT,  ///< the delta method's logit interval from the observed information
    /// An estimate held on its bound 0 or 1: the interval from the estimate
    /// to the bound, no wider (the information says nothing of its width).
    BOUND,
};

/// 95 % intervals of the estimates of a rater model, and of each rater's
/// sensitivity and specificity of a model of two classes.
struct RaterIntervals {
    Interval prevalence[MAX_CLASSES + 1];
    RaterIntervalMethod prevalenceMethod[MAX_CLASSES + 1] = {};
    Interval probability[MAX_CLASSES + 1][MAX_RATERS];
    RaterIntervalMethod probabilityMethod[MAX_CLASSES + 1][MAX_RATERS] = {};
    /// Of two classes, the class of the higher mean P(positive) (class 2 on
    /// a tie); 0 for other numbers of classes.
    int positiveClass = 0;
    /// P(positive) in the positive class; its interval is the probability's.
    Interval sensitivity[MAX_RATERS];
    /// 1 - P(positive) in the other class, its logit interval from the
    /// probability's variance.
    Interval specificity[MAX_RATERS];
};

/// The likelihood-ratio test of equal accuracy within the classes.
struct EqualAccuracyTest {
    bool asked = false;      ///< the analysis was asked for the test
    bool available = false;  ///< both models fitted and nested
    double lr = 0;           ///< 2 (log L raters - log L tied), never below 0
    int degreesOfFreedom = 0;
    std::optional<double> p;  ///< chi-square tail; none for no degrees of freedom
    /// The parametric bootstrap p, (1 + replicates at or above lr) / (B + 1).
    std::optional<double> bootstrapP;
    int replicates = 0;  ///< B
};

/// How a rater model came out.
enum class RaterStatus {
    FITTED,             ///< the best of its starts, polished
    NEEDS_CONSTRAINTS,  ///< not identified: nothing fitted
    FAILED,             ///< no start reached a finite log likelihood
};

/// Everything known about one rater-specific model.
struct RaterRecord {
    RaterDesign design;
    RaterStatus status = RaterStatus::FITTED;
    RaterIdentification identification;
    RaterFit fit;
    int freeParameters = 0;
    int starts = 0;        ///< starts fitted
    int startsAtBest = 0;  ///< of them, those within 1e-6 of the best log L
    /// The log L the usual start reached (before the polish of the best).
    double usualStartLogLikelihood = 0;
    RaterErrors errors;
    RaterIntervals intervals;  ///< of the estimates, from the errors
    InformationCriteria criteria;
    double entropyR2 = 1;
    PatternFit patternFit;
    std::vector<double> expectedCases;  ///< per pattern
    std::vector<PairResidual> residuals;
    /// The tied model of the same classes (the equal-accuracy model on the
    /// patterns), when it nests.
    std::optional<RaterFit> tied;
    EqualAccuracyTest test;
};

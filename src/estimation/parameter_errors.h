#pragma once

// Standard errors of the estimates from the negative inverse of the second
// derivatives of the log likelihood at the final estimates: numerical ones
// for a score table as the interactive program takes them (forward
// differences), or the analytic observed information (analytic_derivatives.h),
// which the cells of a trials table always take.

#include "estimation/likelihood_derivatives.h"
#include "estimation/trials_model.h"

/// How the second derivatives behind standard errors were taken.
enum class StandardErrorMethod {
    NUMERICAL,  ///< forward differences of the log likelihood (the interactive program's)
    ANALYTIC,   ///< the exact observed information, in closed form
};

/// Standard errors of every parameter; 0 for a fixed one.
struct StandardErrors {
    /// How the matrix of second derivatives was taken.
    StandardErrorMethod method = StandardErrorMethod::NUMERICAL;
    double prevalence[MAX_CLASSES + 1] = {};   ///< of the prevalence of class j
    double probability[MAX_CLASSES + 1] = {};  ///< of the probability of class j
    /// A variance of a free parameter was negative, infinite or not a number
    /// (not at a maximum, or singular derivatives): no standard errors
    /// (FIDELITY 23).
    bool failed = false;
    FreeVector variance;  ///< the variance of each free parameter, entries 1..K
    /// The covariance matrix of the free parameters, minus the inverse of
    /// the second derivatives, entries [1..K][1..K] in the order of layout.
    FreeMatrix covariance;
    /// The free parameters the matrix is over: the design's, with the
    /// estimates on the boundary held.
    FreeParameterLayout layout;
    bool prevalenceOnBoundary[MAX_CLASSES + 1] = {};   ///< at 0 or 1: no standard error
    bool probabilityOnBoundary[MAX_CLASSES + 1] = {};  ///< at 0 or 1: no standard error
    /// The prevalence of class j is 1 minus prevalences that are all fixed or
    /// held on the boundary: derived from those values, no estimate of its
    /// own and no standard error (its variance is 0 by construction).
    bool prevalenceDerived[MAX_CLASSES + 1] = {};

    // What the matrix of second derivatives that was inverted says of them.
    int parameters = 0;             ///< K of the matrix (the free parameters left free)
    bool singular = false;          ///< the inversion met a zero pivot: no inverse
    bool negativeDefinite = false;  ///< every eigenvalue below 0: a strict maximum
    /// Largest over smallest absolute eigenvalue; infinite when one is 0 or
    /// the matrix holds a non-number. 1 for a matrix of one parameter.
    double conditionNumber = 0;
    /// When failed and not singular: the first free parameter (1..K) whose
    /// variance was unusable, and its place in the layout.
    int failedParameter = 0;
    FreeParameterSlot failedSlot;
    /// The second derivative of that parameter is not below 0: the log
    /// likelihood does not curve down along it.
    bool failedCurvatureNotNegative = false;
};

/// The covariance of every parameter of C classes, entries [1..2C][1..2C]:
/// 1..C the prevalences of classes 1..C, C + 1..2C their probabilities.
struct ParameterCovariance {
    double entry[2 * MAX_CLASSES + 1][2 * MAX_CLASSES + 1] = {};
};

/// The covariances of the standard errors' free parameters laid out over all
/// the parameters, symmetric: the dependent prevalence's from the prevalence
/// block, 0 for a fixed or derived parameter (and the one prevalence of one
/// class), NaN for an estimate held on the boundary, and NaN throughout when
/// the standard errors failed. The standard errors are the roots of its
/// diagonal.
ParameterCovariance parameterCovariance(const StandardErrors& errors, int classes);

/// Standard errors whose matrix has a condition number at least this are
/// too sensitive to the differences' rounding to be trusted.
inline constexpr double UNRELIABLE_CONDITION_NUMBER = 1e8;

/// The standard errors are there but cannot be trusted: the matrix inverted
/// is not negative definite or is ill-conditioned.
bool standardErrorsUnreliable(const StandardErrors& errors);

/// One Jacobi rotation in the plane (p, q) of a symmetric K x K matrix
/// (entries 1..K) that makes a[p][q] zero: a becomes J^T a J, and the
/// eigenvectors in the columns of vectors, when given, become vectors J.
void jacobiRotation(FreeMatrix& a, FreeMatrix* vectors, int p, int q, int size);

/// The eigenvalues of a symmetric K x K matrix (entries 1..K), by cyclic
/// Jacobi rotations, in no particular order.
FreeVector symmetricEigenvalues(const FreeMatrix& matrix, int size);

/// The dependent prevalence of class j has a variance below 0 (the sum of
/// the prevalences' covariances; its standard error holds that variance,
/// not a root): it has no standard error.
bool dependentVarianceNegative(const StandardErrors& errors, int j);

/// The standard errors at the estimates. A free estimate within
/// 2 STANDARD_ERROR_DIFFERENCE_STEP of 0 or 1 is held fixed at its value
/// for the second derivatives and marked on the boundary; it gets no
/// standard error, and the variances are those of the remaining free
/// parameters (entries of the layout with it held). The dependent
/// prevalence's variance is the sum of the prevalence block of the
/// covariance matrix; a negative one is left as it is, not rooted.
/// FIDELITY 23, 24, 25
///
/// `method` NUMERICAL takes the second derivatives of a table with a score
/// table (TrialsTable::scores) by forward differences of step
/// STANDARD_ERROR_DIFFERENCE_STEP, as the interactive program does; ANALYTIC,
/// and every table of cells alone whatever `method` says, from the analytic
/// second derivatives (modelDerivatives), method ANALYTIC. An observed score
/// or cell that the estimates make impossible then leaves a matrix of NaNs:
/// failed.
StandardErrors standardErrors(const TrialsTable& table, const ClassDesign& design,
                              const Estimates& estimates,
                              StandardErrorMethod method = StandardErrorMethod::NUMERICAL);

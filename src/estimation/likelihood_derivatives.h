#pragma once

// The log likelihood as a function of the free parameters, its numerical
// derivatives and the inverse of the matrix of second derivatives, on values.
// Vectors and matrices are indexed from 1 to K, the number of free
// parameters: first the prevalence parameters, then the probabilities.

#include "estimation/model_values.h"

/// One free parameter: which class and which of its two parameters.
struct FreeParameterSlot {
    bool isPrevalence = false;  ///< a prevalence; otherwise a probability of a positive outcome
    int classNumber = 0;        ///< its class, 1..C
};

/// FreeParameterLayout::dependentClass when every prevalence is fixed
/// (FIDELITY 17).
inline constexpr int NO_DEPENDENT_CLASS = 0;

/// The order of the free parameters, used alike by packing, unpacking and
/// the standard errors.
struct FreeParameterLayout {
    int dependentClass = NO_DEPENDENT_CLASS;  ///< class whose prevalence is 1 - the others
    int prevalenceParameters = 0;             ///< P: C - 1 - fixed prevalences
    int total = 0;                            ///< K: the design's free parameters
    bool anyPrevalenceFixed = false;          ///< some prevalence takes a constraint value
    double fixedPrevalenceSum = 0;            ///< f: the fixed prevalences summed in class order
    FreeParameterSlot slot[MAX_FREE_PARAMETERS + 1] = {};  ///< entries 1..K
};

/// The layout of a design: the dependent class is the first class whose
/// prevalence is not fixed; the prevalences of the other free classes, then
/// the free probabilities, in class order. FIDELITY 17
FreeParameterLayout freeParameterLayout(const ClassDesign& design);

/// A vector of the free parameters (or of their derivatives).
struct FreeVector {
    double value[MAX_FREE_PARAMETERS + 1] = {};  ///< entries 1..K
};

/// The dependent class's prevalence at a point, as the likelihood takes it:
/// with s the prevalence parameters summed in order, 1 - s, or (1 - f) - s
/// when some prevalence is fixed (FIDELITY 17). Meaningful only with a
/// dependent class.
double dependentPrevalence(const FreeParameterLayout& layout, const FreeVector& point);

/// A K x K matrix.
struct FreeMatrix {
    double entry[MAX_FREE_PARAMETERS + 1][MAX_FREE_PARAMETERS + 1] = {};  ///< [1..K][1..K]
};

/// The free parameters of a set of estimates.
FreeVector packFreeParameters(const ClassDesign& design, const Estimates& estimates);

/// The model that a point of the free parameters stands for.
struct WorkingModel {
    Estimates estimates;  ///< fixed values, free values, and the dependent prevalence
    double expectedProportion[MAX_TRIALS + 1] = {};  ///< C(N,k) times the sum over the classes
    double logLikelihood = 0;  ///< sum of n_k ln e_k over the scores with e_k > 0
};

/// Evaluates a point: unpacks it (the dependent prevalence is 1 minus the
/// fixed ones and the other free ones), the score probabilities and the
/// kernel log likelihood of the counts. A score with expected proportion <= 0
/// (or not a number) adds nothing. FIDELITY 17, 18
WorkingModel evaluateFreeParameters(const ScoreTable& table, const ClassDesign& design,
                                    const FreeVector& point);

/// Forward differences of the log likelihood with step h.
struct Gradient {
    /// The point after the differences: each entry shifted by +h and back by
    /// -h, its bits not necessarily restored (FIDELITY 19).
    FreeVector point;
    FreeVector gradient;          ///< entries first..K; the others 0
    WorkingModel lastEvaluation;  ///< the evaluation made last
};
Gradient forwardGradient(const ScoreTable& table, const ClassDesign& design, FreeVector point,
                         int first, double h);

/// The gradient at a point and the matrix of second derivatives by
/// differences of forward differences (upper triangle, mirrored): FIDELITY 19.
struct SecondDerivatives {
    FreeVector point;             ///< the point as the differences left it
    FreeVector gradient;          ///< forward gradient at the point given
    FreeMatrix hessian;           ///< second derivatives
    WorkingModel lastEvaluation;  ///< the last entry raised by 2h (FIDELITY 19, 22)
};
SecondDerivatives secondDerivatives(const ScoreTable& table, const ClassDesign& design,
                                    const FreeVector& point, double h);

/// The inverse of a K x K matrix by Gauss-Jordan elimination without row
/// exchanges. A pivot of 0 or not a number makes it singular: every entry of
/// the inverse is then a quiet NaN. FIDELITY 20
struct MatrixInverse {
    FreeMatrix inverse;     ///< the inverse, or NaN throughout
    bool singular = false;  ///< no inverse
};
MatrixInverse invertMatrix(const FreeMatrix& matrix, int size);

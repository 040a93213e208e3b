#pragma once

// The first and second derivatives of the log likelihood in closed form.
//
// With b_j(k) = C(N,k) p_j^k (1 - p_j)^(N-k) the binomial of class j and
// e_k = sum_j pi_j b_j(k) the model's proportion of score k, the kernel log
// likelihood is log L = sum_k n_k ln e_k, and
//   d log L / d pi_j = sum_k n_k b_j(k) / e_k,
//   d log L / d p_j  = sum_k n_k pi_j b_j'(k) / e_k,
//   d2 log L / da db = sum_k n_k (e_ab / e_k - e_a e_b / e_k^2),
// where e_a = de_k/da is b_j(k) for pi_j and pi_j b_j'(k) for p_j, and the
// only second derivatives of e_k are e_{pi_j p_j} = b_j'(k) and
// e_{p_j p_j} = pi_j b_j''(k). The derivatives of the binomial,
//   b'(k)  = C(N,k) [k p^(k-1) q^(N-k) - (N-k) p^k q^(N-k-1)],
//   b''(k) = C(N,k) [k(k-1) p^(k-2) q^(N-k) - 2k(N-k) p^(k-1) q^(N-k-1)
//                    + (N-k)(N-k-1) p^k q^(N-k-2)]   (q = 1 - p),
// are taken term by term with powers by repeated multiplication: a term
// whose power would be negative has a factor 0 and is left out, so they hold
// at p = 0 and p = 1 as well, where the quotient forms (k - Np) / (pq) fail.
//
// These are derivatives in the model's parameters, every prevalence taken
// on its own; the free parameters of a design (the prevalences summing to
// 1, the fixed values held) are a linear chart of them, and the chart's
// derivatives are the model's mapped through it.

#include "estimation/likelihood_derivatives.h"

/// Index of the prevalence of class j (1..C) among the model's parameters.
inline constexpr int prevalenceIndex(int j) {
    return j;
}
/// Index of the probability of class j (1..C) among the model's parameters.
inline constexpr int probabilityIndex(int j) {
    return MAX_CLASSES + j;
}
/// Entries of the model's parameter vectors: indices 1..2 MAX_CLASSES.
inline constexpr int MODEL_PARAMETER_SLOTS = 2 * MAX_CLASSES + 1;

/// The log likelihood and its derivatives in every prevalence and
/// probability, each taken as a parameter of its own.
struct ModelDerivatives {
    double logLikelihood = 0;                     ///< sum of n_k ln e_k over the observed scores
    double gradient[MODEL_PARAMETER_SLOTS] = {};  ///< by prevalenceIndex / probabilityIndex
    /// Second derivatives by the same indices (only when asked for).
    double hessian[MODEL_PARAMETER_SLOTS][MODEL_PARAMETER_SLOTS] = {};
};

struct TrialsTable;

/// The derivatives at `estimates` (classes 1..classes), the second ones when
/// withHessian. Of a table with a score table (TrialsTable::scores) the
/// sums above, over the observed scores only: an unobserved score adds
/// nothing whatever the model expects there; an observed score the model
/// makes impossible fails (IMPOSSIBLE_SCORE, where = the score; step NONE,
/// callers set their own).
///
/// Of the cells of cases with their own numbers of trials (trials_model.h)
/// the same derivatives summed over the cells with cases, every term taken
/// as its logarithm and divided by the cell's probability e before it
/// leaves the log space, b / e = exp(ln b - ln e), so that no power
/// underflows at n in the thousands; b / e is the class's share of the
/// log-sum-exp over pi, so no exponential is taken beyond those of the
/// likelihood. Inside 0..1, b' / b = (k - n p) / (p q) and b'' / b = (b' /
/// b)^2 - k / p^2 - (n - k) / q^2; on a bound (or within 1e-100 of one) the
/// terms of the binomial's derivatives are taken one by one as at the top.
/// A cell with cases that the model makes impossible fails
/// (IMPOSSIBLE_SCORE, where = its positives, value = its trials; step
/// NONE).
Outcome<ModelDerivatives> modelDerivatives(const TrialsTable& table, int classes,
                                           const Estimates& estimates, bool withHessian);

/// A linear chart of the model's parameters: raising coordinate i by t
/// raises model parameter `raised[i]` by t and lowers `lowered[i]` (0: none)
/// by as much, which keeps the prevalences' sum. Coordinates 1..size.
struct ParameterChart {
    int size = 0;                               ///< coordinates in use
    int raised[MAX_FREE_PARAMETERS + 1] = {};   ///< model index each coordinate raises
    int lowered[MAX_FREE_PARAMETERS + 1] = {};  ///< model index it lowers; 0 when none
};

/// The chart of a layout's free parameters: a prevalence entry raises its
/// class and lowers the dependent class, a probability entry raises its own.
ParameterChart chartOf(const FreeParameterLayout& layout);

/// The gradient in a chart's coordinates: u_i . G for each column u_i.
FreeVector chartGradient(const ParameterChart& chart, const ModelDerivatives& derivatives);

/// The second derivatives in a chart's coordinates, U^T H U; exactly
/// symmetric.
FreeMatrix chartHessian(const ParameterChart& chart, const ModelDerivatives& derivatives);

/// The gradient in the free parameters of a layout (the layout's chart).
FreeVector freeGradient(const FreeParameterLayout& layout, const ModelDerivatives& derivatives);

/// The second derivatives in the free parameters of a layout.
FreeMatrix freeHessian(const FreeParameterLayout& layout, const ModelDerivatives& derivatives);

/// True when a free parameter at `value` whose derivative `slope` points
/// out of the space (below 0, or above 1 when hasUpperBound) is on its
/// bound: moving it there would raise log L by at most `boundGain`. The
/// gain is taken as |slope| times the distance, which bounds it where log L
/// is concave along the parameter.
bool onItsBound(double slope, double value, double boundGain, bool hasUpperBound);

/// The free class of the largest prevalence; 0 when there is none.
int largestFreePrevalence(const ClassDesign& design, const Estimates& estimates);

/// The largest component of the gradient in the free parameters that a
/// move inside the parameter space could follow: a free parameter on its
/// bound (onItsBound) counts 0. The free prevalences are taken against the
/// largest of them (so the chart's dependent class is never the one on a
/// bound): class j's component is d/d pi_j - d/d pi_ref, and its bound is
/// pi_j = 0. A fixed parameter counts nothing. At a maximum of the
/// likelihood over the parameter space this is 0; a component that is not a
/// number makes it one.
double largestFreeGradient(const ClassDesign& design, const Estimates& estimates,
                           const ModelDerivatives& derivatives, double boundGain);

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
    return MAX_LATENT_CLASSES + j;
}
/// Entries of the model's parameter vectors: indices 1..2 MAX_LATENT_CLASSES.
inline constexpr int MODEL_PARAMETER_SLOTS = 2 * MAX_LATENT_CLASSES + 1;

/// The log likelihood and its derivatives in every prevalence and
/// probability, each taken as a parameter of its own.
struct ModelDerivatives {
    double logLikelihood = 0;                     ///< sum of n_k ln e_k over the observed scores
    double gradient[MODEL_PARAMETER_SLOTS] = {};  ///< by prevalenceIndex / probabilityIndex
    /// Second derivatives by the same indices (only when asked for).
    double hessian[MODEL_PARAMETER_SLOTS][MODEL_PARAMETER_SLOTS] = {};
};

/// The derivatives at `estimates` (classes 1..classes), the second ones when
/// withHessian. Sums run over the observed scores only: an unobserved score
/// adds nothing whatever the model expects there. An observed score the
/// model makes impossible fails (IMPOSSIBLE_SCORE, where = the score; step
/// NONE, callers set their own).
Outcome<ModelDerivatives> modelDerivatives(const ScoreTable& table, int classes,
                                           const Estimates& estimates, bool withHessian);

/// The gradient in the free parameters of the layout: a prevalence entry is
/// its class's derivative minus the dependent class's (raising it lowers the
/// dependent prevalence as much), a probability entry is its class's.
FreeVector freeGradient(const FreeParameterLayout& layout, const ModelDerivatives& derivatives);

/// The second derivatives in the free parameters of the layout, mapped as
/// the gradient is.
FreeMatrix freeHessian(const FreeParameterLayout& layout, const ModelDerivatives& derivatives);

/// The largest component of the gradient in the free parameters that a
/// move inside the parameter space could follow: a free parameter within
/// boundTolerance of a bound whose derivative points out of the space
/// counts 0 (it is on its bound). The free prevalences are taken against
/// the largest of them (so the chart's dependent class is never the one on
/// a bound): class j's component is d/d pi_j - d/d pi_ref, and its bound is
/// pi_j = 0. A fixed parameter counts nothing. At a maximum of the
/// likelihood over the parameter space this is 0.
double largestFreeGradient(const ClassDesign& design, const Estimates& estimates,
                           const ModelDerivatives& derivatives, double boundTolerance);

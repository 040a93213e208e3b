#pragma once

// Agreement among the trials of a case (raters judging the same case):
// Fleiss' kappa of the data and the kappa a latent class model implies.
//
// For cases i with n_i trials of which x_i are positive, N cases,
// nbar = sum n_i / N and pbar = sum x_i / sum n_i, Fleiss' kappa of two
// categories is, in the form of Fleiss and Cuzick (1979) for numbers of
// raters that vary,
//   kappa = 1 - sum_i x_i (n_i - x_i) / n_i / (N (nbar - 1) pbar (1 - pbar)),
// which for one n is Fleiss' (1971) (Pbar - Pe) / (1 - Pe). It depends on
// the cases' (n, k) counts alone. Its large-sample standard error is the
// delta method's over the cases taken as a sample: kappa is a function of
// three means over the cases (of x (n - x) / n, of x and of n), whose
// covariance is estimated from the cases themselves (the non-null standard
// error, not the one under kappa = 0).
//
// A model of classes with prevalences pi_c and probabilities p_c makes two
// trials of a case agree beyond chance by the intraclass correlation
//   kappa_model = sum_c pi_c (p_c - p)^2 / (p (1 - p)),  p = sum_c pi_c p_c,
// which is the value Fleiss' kappa estimates when the data follow the model.

#include <vector>

#include "estimation/case_cells.h"
#include "estimation/model_values.h"
#include "statistics/proportion_intervals.h"

/// Fleiss' kappa of some cases and its standard error.
struct FleissKappa {
    bool available = false;    ///< false without agreement to measure (see fleissKappa)
    double kappa = 0;          ///< the kappa
    double standardError = 0;  ///< its large-sample standard error
};

/// The kappa of the cells (n, k, cases). None when the cases have fewer
/// than two trials on average, no positive or no negative trial, or fewer
/// than two cases (and for cells with trials below 1).
FleissKappa fleissKappa(const std::vector<CasesCell>& cells);

/// The kappa implied by the model of classes 1..`classes`, with its
/// gradient in the model's parameters; not a number when p is 0 or 1.
struct ModelKappa {
    double kappa = 0;            ///< sum_c pi_c (p_c - p)^2 / (p (1 - p))
    ParameterGradient gradient;  ///< d kappa / d parameter
};
ModelKappa modelKappa(int classes, const Estimates& estimates);

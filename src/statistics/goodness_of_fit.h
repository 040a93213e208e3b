#pragma once

// Goodness of fit on values: the chi-squares and log likelihood of a model,
// the one-class null model with the normed fit index, and the information
// criteria. (Tail probabilities: chi_square_tail.h.)

#include "estimation/model_values.h"

/// The fit statistics of one set of estimates.
struct FitStatistics {
    double pearsonChiSquare = 0;  ///< sum of (n_k - M e_k)^2 / (M e_k)
    double lrChiSquare = 0;       ///< 2 sum of n_k ln(n_k / (M e_k)) over observed scores
    double logLikelihood = 0;     ///< kernel sum of n_k ln e_k
    double degreesOfFreedom = 0;  ///< N - free parameters; 0 or below when not identified
};

/// The statistics of the expected proportions of `probabilities`, summed in
/// score order. A score neither observed nor expected adds nothing; an
/// observed score with expected proportion 0 fails (IMPOSSIBLE_SCORE, where =
/// the score); an infinite Pearson chi-square, LR chi-square or log
/// likelihood fails in that order (OVERFLOW, quantity names it); then a log
/// likelihood that is not a number (LIKELIHOOD_NOT_A_NUMBER). The failure's
/// step is STATISTICS; callers may set their own. FIDELITY 10, 11
Outcome<FitStatistics> fitStatistics(const ScoreTable& table, const ClassDesign& design,
                                     const ModelProbabilities& probabilities);

/// The LR chi-square of fitStatistics with each ln(o / e) taken as ln o -
/// ln e: finite where o / e is beyond the range of a double (a score
/// observed and expected below 1e-308 of the cases), where the quotient's
/// logarithm is infinite.
double lrChiSquareInLogs(const ScoreTable& table, const ModelProbabilities& probabilities);

/// The single binomial fitted to the pooled outcomes, against which the
/// model is judged.
struct NullModel {
    double pooledProbability = 0;                   ///< p0, positive outcomes per trial
    double nullExpectedCount[MAX_TRIALS + 1] = {};  ///< C(N,k) p0^k (1-p0)^(N-k) M
    /// LR chi-square of the null model, summed in single precision
    /// (FIDELITY 4).
    float nullLrChiSquare = 0;
    double normedFitIndex = 0;  ///< (null - model) / null, at least 0 (FIDELITY 14)
    /// The same LR chi-square summed in double, for the outputs that carry
    /// every figure to full precision.
    double doubleNullLrChiSquare = 0;
    double doubleNormedFitIndex = 0;  ///< the fit index against doubleNullLrChiSquare
};

/// The null model and the fit index against the model's LR chi-square. A
/// null LR chi-square beyond single precision fails (OVERFLOW, step
/// NULL_MODEL, quantity "null model LR chi-square"). FIDELITY 4, 14
Outcome<NullModel> nullModel(const ScoreTable& table, double lrChiSquare);

/// Information criteria of a fitted model.
struct InformationCriteria {
    double aic = 0;   ///< -2 log L + 2 K
    double sbc = 0;   ///< -2 log L + K ln(M)
    double abic = 0;  ///< -2 log L + K ln((M + 2) / 24), the sample-size adjusted BIC
    double caic = 0;  ///< -2 log L + K (ln(M) + 1), the consistent AIC
};

/// The criteria from the log likelihood, the free parameters K and the cases M.
InformationCriteria informationCriteria(double logLikelihood, int freeParameterCount,
                                        double totalCases);

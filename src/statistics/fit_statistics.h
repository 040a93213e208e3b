#pragma once

/// The fit statistics of the run.
struct FitSummary {
    double pearsonChiSquare = 0;        ///< Pearson chi-square of the model
    double lrChiSquare = 0;             ///< likelihood-ratio chi-square of the model
    double logLikelihood = 0;           ///< kernel log likelihood, scaled by the cases
    double degreesOfFreedom = 0;        ///< N - freeParameterCount
    double pooledProbability = 0;       ///< positive probability of the null model
    double nullExpectedCount[13] = {};  ///< expected count of score k under the null model
    float nullLrChiSquare = 0;  ///< LR chi-square of the null model, summed in single precision
    double normedFitIndex = 0;  ///< (null - model) / null, never below 0
    double aic = 0;             ///< -2 log L + 2 free parameters
    double sbc = 0;             ///< -2 log L + free parameters x ln(cases)
};

extern FitSummary fitSummary;

/// Puts the summary back to its start values.
void resetFitSummary();

/// Chi-squares, log likelihood and degrees of freedom from
/// observedProportion, expectedProportion and totalCases. A score with
/// observed and expected proportion 0 adds 0 to every statistic;
/// an observed score with expected proportion 0 ends the run (IMPOSSIBLE_SCORE).
void accumulateFitStatistics();
/// Null model and normed fit index.
void computeNullModel();
/// AIC and SBC from the final log likelihood.
void computeInformationCriteria();

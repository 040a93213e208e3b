#pragma once

#include "estimation/model_constants.h"
#include "report/screen_colours.h"

/// Above this the Pearson chi-square no longer fits "######.#########" and
/// the iteration screen shows it in exponent form (FIDELITY 33).
inline constexpr double PEARSON_EXPONENT_LIMIT = 999999.99;

/// The observed side of the iteration screen, fixed for the run.
struct ObservedFigures {
    int trials = 0;                                  ///< N
    int classes = 0;                                 ///< C
    double count[MAX_TRIALS + 1] = {};               ///< cases with k positive outcomes
    double totalCases = 0;                           ///< sum of the counts
    double observedProportion[MAX_TRIALS + 1] = {};  ///< count[k] / totalCases
    double stopCriterion = 0;                        ///< shown after "Stop:"
};

/// What one pass shows on the iteration screen.
struct PassFigures {
    int trials = 0;   ///< N
    int classes = 0;  ///< C
    /// The pass counter, single precision (FIDELITY 2, 31).
    float iteration = 0;
    double totalCases = 0;                                    ///< scales the expected proportions
    double expectedProportion[MAX_TRIALS + 1] = {};           ///< model probability of score k
    double pearsonChiSquare = 0;                              ///< Pearson chi-square
    double lrChiSquare = 0;                                   ///< likelihood-ratio chi-square
    double degreesOfFreedom = 0;                              ///< N - free parameters
    double logLikelihood = 0;                                 ///< kernel log likelihood
    double logLikelihoodChange = 0;                           ///< |log L - previous log L|
    bool stoppedByCriterion = false;                          ///< the last figures stay
    double prevalence[MAX_LATENT_CLASSES + 1] = {};           ///< class j's prevalence
    double positiveProbability[MAX_LATENT_CLASSES + 1] = {};  ///< class j's P(positive)
};

/// Clears the screen and draws the fixed part of the iteration screen with
/// the counts and observed proportions.
void drawIterationScreen(const ObservedFigures& observed);
/// Expected frequencies and proportions, statistics and the parameter table,
/// in the normal colours.
void refreshIterationScreen(const PassFigures& figures, const ScreenColours& colours);
/// The pass number at row 3, column 64.
void showIterationNumber(float iteration);
/// The fit-index line on row 8.
void showFitIndex(double normedFitIndex);

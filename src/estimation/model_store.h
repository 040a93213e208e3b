#pragma once

// The model: design, class parameters and the working tables of the EM
// iteration. Classes are numbered 1..C and scores 0..N; index 0 of the class
// arrays is unused.

#include "estimation/model_constants.h"

/// The design of the run, fixed by the setup dialogue.
struct ModelDesign {
    float trials = 0;               ///< N, whole number 3..12
    float latentClasses = 0;        ///< C, whole number 1..5
    bool constraintsInUse = false;  ///< a constraint file has been read
};

/// Per class prevalence and probability of a positive outcome, with their
/// constraints and standard errors.
struct ClassParameters {
    double prevalence[MAX_LATENT_CLASSES + 1] = {};             ///< share of cases in class j
    double positiveProbability[MAX_LATENT_CLASSES + 1] = {};    ///< P(positive trial | class j)
    double prevalenceConstraint[MAX_LATENT_CLASSES + 1] = {};   ///< >= 0 fixes the prevalence
    double probabilityConstraint[MAX_LATENT_CLASSES + 1] = {};  ///< >= 0 fixes the probability
    int prevalenceFixed[MAX_LATENT_CLASSES + 1] = {};           ///< 1 when the prevalence is fixed
    int probabilityFixed[MAX_LATENT_CLASSES + 1] = {};          ///< 1 when the probability is fixed
    float fixedPrevalenceCount = 0;                           ///< fixed prevalences, at most C - 1
    float fixedProbabilityCount = 0;                          ///< fixed probabilities
    float freeParameterCount = 0;                             ///< 2C - 1 - the two counts above
    double prevalenceStdError[MAX_LATENT_CLASSES + 1] = {};   ///< standard error of prevalence
    double probabilityStdError[MAX_LATENT_CLASSES + 1] = {};  ///< standard error of probability
    bool stdErrorFailed = false;  ///< a variance came out negative: no standard errors
    int prevalenceOnBoundary[MAX_LATENT_CLASSES + 1] = {};   ///< 1: at 0 or 1, no std error
    int probabilityOnBoundary[MAX_LATENT_CLASSES + 1] = {};  ///< 1: at 0 or 1, no std error
};

/// Working tables of the EM iteration, sized for the largest design.
struct EstimationTables {
    double binomialCoefficient[15] = {};            ///< C(N, k), 0 beyond N
    double joint[16][MAX_LATENT_CLASSES + 1] = {};  ///< joint[k][j]
    double expectedProportion[16] = {};             ///< model probability of score k
};

extern ModelDesign modelDesign;
extern ClassParameters classParameters;
extern EstimationTables estimationTables;

/// Puts the three records back to their start values.
void resetModelStore();

/// N as a whole number (modelDesign.trials).
int trialCount();
/// C as a whole number (modelDesign.latentClasses).
int classCount();

/// Fills binomialCoefficient for N by the additive rule of the triangle.
void computeBinomialCoefficients();
/// Start values by C, then applyFixedValues.
void setStartValues();
/// Lays every constraint value >= 0 over its parameter (when constraints are
/// in use); when some prevalences are fixed and some free, the free ones are
/// rescaled to share 1 minus the fixed ones in their proportions.
void applyFixedValues();

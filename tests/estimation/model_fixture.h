#pragma once

// Sets up the records of a design as the setup dialogue leaves them, and runs
// the estimation loop in the driver's pass order, without the key poll.

#include <functional>
#include <initializer_list>
#include <vector>

#include "app/program_driver.h"
#include "app/run_state.h"
#include "estimation/em_iteration.h"
#include "estimation/model_store.h"
#include "input/frequency_file.h"
#include "statistics/fit_statistics.h"

/// A fresh run with N trials, C classes and the counts of scores 0..N:
/// totals, observed proportions, binomial coefficients and 2C - 1 free
/// parameters, nothing fixed; no start values yet.
inline void setUpDesign(int trials, int classes, std::initializer_list<double> counts) {
    resetRun();
    modelDesign.trials = static_cast<float>(trials);
    modelDesign.latentClasses = static_cast<float>(classes);
    int k = 0;
    for (double count : counts) {
        frequencyTable.count[k++] = count;
    }
    frequencyTable.totalCases = 0;
    for (int score = 0; score <= trials; ++score) {
        frequencyTable.totalCases += frequencyTable.count[score];
    }
    for (int score = 0; score <= trials; ++score) {
        frequencyTable.observedProportion[score] =
            frequencyTable.count[score] / frequencyTable.totalCases;
    }
    computeBinomialCoefficients();
    classParameters.freeParameterCount = static_cast<float>(2 * classes - 1);
}

/// Fixes parameters as a constraint file would: values >= 0 fix, negative
/// ones leave free. The counts and the free-parameter count follow.
inline void fixParameters(const std::vector<double>& prevalences,
                          const std::vector<double>& probabilities, float fixedPrevalences) {
    modelDesign.constraintsInUse = true;
    int j = 1;
    for (double value : prevalences) {
        classParameters.prevalenceConstraint[j] = value;
        classParameters.prevalenceFixed[j++] = value >= 0 ? 1 : 0;
    }
    j = 1;
    float fixedProbabilities = 0;
    for (double value : probabilities) {
        classParameters.probabilityConstraint[j] = value;
        classParameters.probabilityFixed[j++] = value >= 0 ? 1 : 0;
        fixedProbabilities += value >= 0 ? 1 : 0;
    }
    classParameters.fixedPrevalenceCount = fixedPrevalences;
    classParameters.fixedProbabilityCount = fixedProbabilities;
    classParameters.freeParameterCount =
        2 * modelDesign.latentClasses - 1 - fixedPrevalences - fixedProbabilities;
}

/// One pass: E-step, weighting, M-step, E-step, statistics.
inline void runOnePass() {
    runState.iteration += 1;
    computeJointProbabilities();
    weightByObservedProportions();
    updateParameters();
    computeJointProbabilities();
    updateFitStatistics();
}

/// Start values, then passes until the change is strictly below 1e-08 (or
/// maxPasses have run), then the final E-step and statistics. afterPass, when
/// given, looks at the model after every pass. Returns the number of passes.
inline int runUntilConverged(int maxPasses = 100000,
                             const std::function<void()>& afterPass = nullptr) {
    setStartValues();
    runState.iteration = 0;
    for (int pass = 1; pass <= maxPasses; ++pass) {
        runOnePass();
        if (afterPass) {
            afterPass();
        }
        if (runState.logLikelihoodChange < runState.stopCriterion) {
            runState.stoppedByCriterion = true;
            break;
        }
    }
    computeJointProbabilities();
    updateFitStatistics();
    return static_cast<int>(runState.iteration);
}

#pragma once

// Small designs on the core's values: a score table from counts, a design
// with the values of a constraint file, and a fit to the stop criterion.

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <vector>

#include "analysis/model_fit.h"
#include "estimation/em_pass.h"
#include "estimation/model_setup.h"

/// The table of N trials from the counts of scores 0..N.
inline ScoreTable tableOf(int trials, std::initializer_list<double> counts) {
    const std::vector<double> values(counts);
    return makeScoreTable(trials, values);
}

/// C classes with the values of a constraint file: >= 0 fixes, negative
/// leaves free.
inline ClassDesign fixedDesign(std::initializer_list<double> prevalences,
                               std::initializer_list<double> probabilities) {
    const std::vector<double> p(prevalences);
    const std::vector<double> q(probabilities);
    const Outcome<ClassDesign> design = constrainedDesign(static_cast<int>(p.size()), p, q);
    EXPECT_TRUE(design.ok());
    return design.value;
}

/// The estimates of C classes: the prevalences and the probabilities of a
/// positive trial of classes 1..C.
inline Estimates estimatesOf(std::initializer_list<double> prevalences,
                             std::initializer_list<double> probabilities) {
    Estimates estimates;
    int j = 1;
    for (const double p : prevalences) {
        estimates.prevalence[j++] = p;
    }
    j = 1;
    for (const double q : probabilities) {
        estimates.positiveProbability[j++] = q;
    }
    return estimates;
}

/// From the start values to the stop criterion (or maxPasses), calling
/// afterPass with every pass's progress.
inline FitResult fitToCriterion(const ScoreTable& table, const ClassDesign& design,
                                int maxPasses = 100000,
                                const std::function<void(const PassProgress&)>& afterPass = {}) {
    FitOptions options;
    options.maxPasses = maxPasses;
    const Outcome<FitResult> fit =
        fitModel(table, design, startValues(design), options, [&](const PassProgress& progress) {
            if (afterPass) {
                afterPass(progress);
            }
            return PassDecision{};
        });
    EXPECT_TRUE(fit.ok());
    return fit.value;
}

/// One EM pass from estimates (with their E-step table computed afresh).
inline EmPassResult passFrom(const ScoreTable& table, const ClassDesign& design,
                             const Estimates& estimates) {
    const Outcome<EmPassResult> pass =
        emPass(table, design, estimates, modelProbabilities(table, classCount(design), estimates));
    EXPECT_TRUE(pass.ok());
    return pass.value;
}

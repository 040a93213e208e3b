#pragma once

// One pass of the EM algorithm on values: the E-step, the weighting of the
// observed proportions, the M-step, and the E-step of the new estimates.

#include "estimation/model_values.h"

/// E-step: joint[k][j] = C(N,k) pi_j p_j^k (1 - p_j)^(N-k), multiplied left
/// to right, and their sum over the classes for every score. FIDELITY 9
ModelProbabilities modelProbabilities(const ScoreTable& table, int classes,
                                      const Estimates& estimates);

/// Each observed proportion spread over the classes in proportion to joint
/// (the posterior share times the observed proportion). A score with expected
/// and observed proportion 0 gets no weight; an observed score with expected
/// proportion 0 fails (IMPOSSIBLE_SCORE, where = the score). FIDELITY 10
Outcome<ModelProbabilities> weightByObservedProportions(const ScoreTable& table, int classes,
                                                        const ModelProbabilities& probabilities);

/// M-step: new prevalences and probabilities from the weighted table, then
/// the fixed values laid over them. A class with prevalence 0 keeps its
/// probability from `previous` (FIDELITY 10).
Estimates maximisationStep(const ScoreTable& table, const ClassDesign& design,
                           const ModelProbabilities& weighted, const Estimates& previous);

/// The new estimates of a pass and the E-step table they give.
struct EmPassResult {
    Estimates estimates;               ///< after the M-step (fixed values laid)
    ModelProbabilities probabilities;  ///< modelProbabilities of those estimates
};

/// One EM pass from `estimates`, whose E-step table `current` the caller
/// already has (modelProbabilities of the same estimates, or the previous
/// pass's result): weighting, M-step, E-step. The result's table is exactly
/// what the next pass's first E-step would compute, so it is never computed
/// twice (FIDELITY 9). Fails as weightByObservedProportions (step WEIGHTING).
Outcome<EmPassResult> emPass(const ScoreTable& table, const ClassDesign& design,
                             const Estimates& estimates, const ModelProbabilities& current);

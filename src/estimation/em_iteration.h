#pragma once

/// E-step: joint[k][j] and expectedProportion[k] for the current parameters.
void computeJointProbabilities();
/// Distributes each observed proportion over the classes in proportion to
/// joint. A score with expected and observed proportion 0 gets no weight; an
/// observed score with expected proportion 0 ends the run (IMPOSSIBLE_SCORE).
void weightByObservedProportions();
/// An observed score that the model gives probability 0: the fixed values
/// make the data impossible, so the run stops (IMPOSSIBLE_SCORE, "score k").
[[noreturn]] void stopOnImpossibleScore(int score);
/// M-step: new prevalences and probabilities from the weighted table, then
/// applyFixedValues. A class with prevalence 0 keeps its probability.
void updateParameters();

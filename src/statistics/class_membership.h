#pragma once

// The probability that a case with each score belongs to each class: the
// posterior class probabilities of the fitted model.

#include "estimation/model_values.h"

/// Classification probabilities of every score.
struct Classification {
    /// P(class j | score k); rows of impossible scores are 0 (FIDELITY 26).
    double probability[MAX_TRIALS + 1][MAX_CLASSES + 1] = {};
};

/// joint / expected proportion for every score 0..N and class 1..C, from the
/// E-step table of the final estimates.
Classification classify(int trials, int classes, const ModelProbabilities& probabilities);

/// The class (1..C) with the highest probability for the score; ties go to
/// the higher-numbered class (FIDELITY 26).
int mostLikelyClass(const Classification& classification, int classes, int score);

/// The entropy R2 of the classification: 1 - (sum over scores of the count
/// times the entropy of the score's row) / (M ln C); 1 for one class.
double entropyR2(const ScoreTable& table, int classes, const Classification& classification);

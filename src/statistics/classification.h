#pragma once

/// P(class j | score k), filled by computeClassificationProbabilities.
extern double classificationProbability[13][6];

/// Puts the table back to zeros.
void resetClassification();
/// The classification probabilities of one score row (0 for every class when
/// the score's expected proportion is 0).
void computeClassificationRow(int score);
/// All rows.
void computeClassificationProbabilities();
/// The class (1..C) with the highest probability for score k; ties go to the
/// higher-numbered class.
int mostLikelyClass(int score);

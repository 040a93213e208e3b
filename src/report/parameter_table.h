#pragma once

// The table of class parameters shared by the iteration screen and the
// Newton-Raphson panel: three heading lines from column 1 at rows R + 5 to
// R + 7, then class j's row at R + 7 + j.

// The display thresholds are single-precision constants widened (FIDELITY 3,
// 32): a probability at or above the first rounds to 1.0000 and needs its
// units digit; a positive one at or below the second makes 1 - p do so.
inline constexpr double UNITS_DIGIT_THRESHOLD = static_cast<double>(0.99995f);
inline constexpr double NEGATIVE_UNITS_THRESHOLD = static_cast<double>(5e-05f);

/// R: the base row of the table (N when N >= 8, else 8).
int parameterTableBaseRow(int trials);

/// The three heading lines at rows base + 5 to base + 7, from column 1, each
/// followed by blanks through lastBlankColumn (none when it is 35 or less).
void drawParameterHeading(int baseRow, int lastBlankColumn);

/// Class j's row from column 1: its number in column 4, then the prevalence,
/// the probabilities of a negative and of a positive outcome, ten columns
/// each; a value shows its units digit only when it rounds to 1 (FIDELITY 32).
void drawParameterRow(int row, int j, double prevalence, double positiveProbability);

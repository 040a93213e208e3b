#pragma once

// The one limit on the trials of a case in the data the command line reads
// (a counts file's N, a ratings file's trial columns, a table's trials), and
// its one refusal, checked before anything of that size is kept.

#include "console/reading.h"

/// The most trials a case may have: far beyond any panel of raters or test,
/// and small enough that the cells of every n up to it stay few.
inline constexpr int MOST_TRIALS = 1000;

/// Refused, with the limit's message ("1001 trials: a case has at most 1000
/// trials"), when trials is more than MOST_TRIALS; what counts them
/// ("trial columns", "trials") begins the message.
Checked checkTrialsLimit(long long trials, const char* what = "trials");

#pragma once

// How a failure of the library is told to the user, alike for the
// interactive error stop and the command line's message: the run-time error
// of its kind and the text it quotes, both from the one table of kinds
// (estimation/failure_kinds.h).

#include <string>

#include "console/run_time_error.h"
#include "estimation/model_values.h"

/// The run-time error of a failure and its context, e.g. IMPOSSIBLE_SCORE
/// with the text "score 3". Needs a failure (kind not NONE).
ReadFailure failureError(const Failure& failure);

/// The message of a failure, as the error stop's first line shows it:
/// `Observed score impossible under the fixed values: "score 3"` (FIDELITY 45).
std::string failureMessage(const Failure& failure);

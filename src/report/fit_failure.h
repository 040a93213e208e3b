#pragma once

// How a failure of a fit is told to the user: the run-time error and the
// text that goes with it, alike for the interactive error stop and the
// command line's message.

#include <optional>

#include "console/run_time_error.h"
#include "estimation/model_values.h"

/// The run-time error of a failure that a fit or its null model ends with:
/// an impossible score (its text "score 3"), an overflow (the statistic that
/// overflowed) or a log likelihood that is no number; nothing for any other
/// kind.
std::optional<CaughtError> fitFailureError(const Failure& failure);

#pragma once

// The readers' convention: Reading<T>, the Outcome<T, ReadFailure> of
// everything that reads a file or the user's words, the command line's
// checks among them (ReadFailure and its words are run_time_error.h's).

#include <string>
#include <utility>
#include <variant>

#include "console/run_time_error.h"
#include "estimation/outcome.h"

/// A value read, or what was wrong. Every reader of a file returns one, and
/// only the interactive front end turns a failure into the error stop.
/// Reading<> has no value, only success or its failure.
template <class T = std::monostate>
using Reading = Outcome<T, ReadFailure>;

/// A step that may be refused with a worded message and gives nothing else:
/// the option checks of the command line and the steps of the table readers.
using Checked = Reading<>;

/// A reading of a T that failed with failure.
template <class T>
Reading<T> failedReading(ReadFailure failure) {
    return failedOutcome<T>(std::move(failure));
}

/// The refusal of a step with message, found at context.
template <class T = std::monostate>
Reading<T> refusedWith(std::string message, ErrorContext context = {}) {
    return failedReading<T>(ReadFailure{{}, std::move(context), std::move(message)});
}

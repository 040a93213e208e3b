#pragma once

// The one convention of every part of TALVEN for a result that may fail:
// Outcome<T, F>, the value and the failure that prevented it. The failure
// says what went wrong and where; each kind of failure is worded by one
// table (the core's in failure_kinds.h, the readers' in
// console/error_messages.cpp, the front door's in api/refusals.h), never at
// the place that finds it. Nothing here depends on another header of the
// project, so that the core and every layer above it share it.

#include <string>

/// Where a failure was found, when it concerns a file, a line or a value
/// the user gave.
struct ErrorContext {
    std::string fileName;   ///< the file as the user named it; empty when none
    long line = 0;          ///< line of the file, 0 when there is none
    std::string text = {};  ///< the offending text or value; empty when none
    /// A line after the place saying what to do instead ("A file of one row
    /// per case ..."); empty for none.
    std::string hint = {};
};

struct Failure;

/// A result, or the failure that prevented it. On failure, value holds what
/// was reached before it (for example the passes and estimates of a fit).
/// F is the failure of the layer that computes it: the core's Failure
/// (model_values.h), a reader's or the command line's ReadFailure
/// (console/reading.h), the front door's Refusal (api/refusals.h); each has
/// failed(), false for the failure a default F is.
template <class T, class F = Failure>
struct Outcome {
    T value{};    ///< the result (partial when failed)
    F failure{};  ///< says what went wrong and where; nothing (!failed()) on success
    /// True when the computation succeeded.
    bool ok() const { return !failure.failed(); }
};

/// An outcome of a T that failed with failure.
template <class T, class F>
Outcome<T, F> failedOutcome(F failure) {
    Outcome<T, F> outcome;
    outcome.failure = static_cast<F&&>(failure);
    return outcome;
}

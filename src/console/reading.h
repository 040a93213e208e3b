#pragma once

// The readers' convention for a value that may be refused: Reading<T>, the
// sibling of the core's Outcome<T> for everything that reads a file or the
// user's words.

#include <string>
#include <utility>
#include <variant>

#include "console/run_time_error.h"

/// A failure of a file that the caller turns into its error stop.
struct ReadFailure {
    RunTimeError error = RunTimeError::DEVICE_IO_ERROR;  ///< what went wrong
    ErrorContext context;                                ///< file, line and text
};

/// A value read, or what was wrong: the readers' sibling of the core's
/// Outcome<T>. Every reader of a file returns one, and only the interactive
/// front end turns a failure into the error stop. Failure is a ReadFailure
/// for the readers of a file; a reader for a caller without the stop may
/// give it worded instead (the command line's option checks give the usage
/// error's text). Reading<> has no value, only success or its failure.
template <class T = std::monostate, class Failure = ReadFailure>
struct Reading {
    T value{};            ///< the value read; when failed, as far as it got
    bool failed = false;  ///< failure says what was wrong
    Failure failure{};    ///< when failed
    /// True when the value was read.
    bool ok() const { return !failed; }
};

/// A step that may be refused with a worded message and gives nothing else:
/// the option checks of the command line and the steps of the table readers.
using Checked = Reading<std::monostate, std::string>;

/// A reading of a T that failed with failure.
template <class T, class Failure = ReadFailure>
Reading<T, Failure> failedReading(Failure failure) {
    Reading<T, Failure> reading;
    reading.failed = true;
    reading.failure = std::move(failure);
    return reading;
}

/// The refusal of a step, worded.
inline Checked refusedWith(std::string message) {
    return failedReading<std::monostate>(std::move(message));
}

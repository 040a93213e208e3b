#pragma once

// The readers' failure: what a file or the user's words were refused for and
// where, as the Outcome<T, ReadFailure> (Reading<T>) of everything that reads
// a file or the user's words, the command line's checks among them.

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "console/run_time_error.h"
#include "estimation/outcome.h"

/// Why a file or the user's words were refused, and where. A reader of a
/// file gives the run-time error that the interactive program stops with
/// (worded by runTimeErrorLine); a refusal that no run-time error names (the
/// command line's checks of its options, the table readers' own checks)
/// gives its words in message. Nothing failed when it has neither.
struct ReadFailure {
    std::optional<RunTimeError> error = {};  ///< the error stop's error, when there is one
    ErrorContext context = {};               ///< file, line and text
    std::string message = {};                ///< the words of a refusal; empty: the error's
    /// True for a failure, false for the nothing of success.
    bool failed() const { return error.has_value() || !message.empty(); }
};

/// The line that says what was refused: message when it has one, else the
/// run-time error's line (`Not a number: "12abc"`).
std::string readFailureLine(const ReadFailure& failure);

/// "FILE:LINE: message", "FILE: message" or "message": a message placed in
/// its file as the command line and the library's callers show it.
std::string placedLine(const std::string& fileName, long line, const std::string& message);

/// The failure's line placed in its file and line (placedLine): the one
/// text of a reader's refusal outside the interactive program.
std::string readFailureText(const ReadFailure& failure);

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

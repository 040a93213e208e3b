#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "estimation/outcome.h"

/// Every failure that ends a run. The message texts live in one table in
/// error_messages.cpp, shared by the error stop, the library's callers and
/// the tests. FIDELITY 45
enum class RunTimeError {
    BAD_FILE_NAME_OR_NUMBER,      ///< "Bad file name or number": empty file name
    BAD_FILE_NAME,                ///< "Bad file name"
    FILE_NOT_FOUND,               ///< "File not found"
    PATH_NOT_FOUND,               ///< "Path not found"
    PERMISSION_DENIED,            ///< "Permission denied"
    PATH_FILE_ACCESS_ERROR,       ///< "Path/File access error" (e.g. a directory)
    TOO_MANY_FILES,               ///< "Too many files"
    INPUT_PAST_END_OF_FILE,       ///< "Input past end of file"
    DISK_FULL,                    ///< "Disk full"
    DEVICE_IO_ERROR,              ///< "Device I/O error"
    ILLEGAL_FUNCTION_CALL,        ///< "Illegal function call"
    OVERFLOW,                     ///< "Overflow"
    DIVISION_BY_ZERO,             ///< "Division by zero"
    NOT_A_NUMBER,                 ///< "Not a number": a field of a file that is no number
    MISSING_NUMBER,               ///< "Missing number": two commas with nothing between
    NEGATIVE_COUNT,               ///< "Negative count"
    ZERO_TOTAL,                   ///< "Counts sum to 0"
    CONSTRAINT_ABOVE_ONE,         ///< "Constraint value above 1"
    FIXED_PREVALENCES_ABOVE_ONE,  ///< "Fixed prevalences sum to more than 1"
    SAME_FILE_AS_INPUT,           ///< "Results file is an input file"
    IMPOSSIBLE_SCORE,             ///< "Observed score impossible under the fixed values"
    LIKELIHOOD_NOT_A_NUMBER,      ///< "Log likelihood is not a number"
    BAD_FILE_MODE,            ///< "Bad file mode": reading a file open for writing, or the reverse
    ANSWER_TOO_LONG,          ///< "Answer longer than 255 characters" (redirected input)
    RESULTS_FILE_IS_RUN_LOG,  ///< "Results file is the run log"
    RESULTS_FILE_IN_USE,      ///< "Results file in use by another run"
    FIXED_PREVALENCES_BELOW_ONE,  ///< "Fixed prevalences sum to less than 1": all C given
    RUN_LOG_IS_INPUT,             ///< "Run log is an input file" (talven.log leads to one)
    OUTPUT_NAMED_TWICE,           ///< "Two outputs name one file"
    OUT_OF_MEMORY,                ///< "Out of memory": an analysis of the command line ran out
    THREADS_UNAVAILABLE,          ///< "Threads could not be started" (the command line's analysis)
    INTERRUPTED,                  ///< "Interrupted": a library caller stopped an analysis
};

/// The message text of an error, e.g. "Input past end of file".
const char* runTimeErrorMessage(RunTimeError error);

// ErrorContext, where an error happened, is estimation/outcome.h's.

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

/// A message quotes an offending text up to this many characters, then
/// "...": a reader need keep no more than QUOTED_TEXT_LIMIT + 1 characters of
/// a text for its message to come out the same. FIDELITY 45
inline constexpr std::size_t QUOTED_TEXT_LIMIT = 60;

/// The shortest text that reads back as the value, for the text of a message.
std::string valueText(double value);

/// The first line of the error stop without the module and address part:
/// the message, then `: "text"` when context.text is not empty; a text of
/// more than 60 characters is quoted as its first 60 and "..." (FIDELITY 45).
std::string runTimeErrorLine(RunTimeError error, const ErrorContext& context);

/// The second line that names the file: `in NAME, line N` or `in NAME`;
/// empty when context.fileName is empty.
std::string runTimeErrorPlace(const ErrorContext& context);

// The two ends of a run live here: the error stop and the normal end.

/// The run-time error stop: writes the error report on the screen, waits for
/// a key when standard input and output are terminals, writes out and closes
/// every open file, restores the terminal, repeats the error (and its file
/// line) on standard error and exits with status 1. FIDELITY 45
[[noreturn]] void stopWithRunTimeError(RunTimeError error, const ErrorContext& context = {});

/// The normal end, the other way a run ends: closes every file (a failure
/// to write one out is an error stop), restores the terminal and returns the
/// exit status 0 for main to return.
int finishProgram();

/// Tests and the in-process fuzzer may take over the end of the error stop:
/// the handler runs after the screen report instead of ending the process and
/// must not return (it may longjmp). Pass nullptr to restore the default.
using ErrorStopHandler = void (*)(RunTimeError error, const ErrorContext& context);
void setErrorStopHandler(ErrorStopHandler handler);

/// Runs work, which uses the readers and writers that end the run through the
/// error stop, for a caller without a terminal (the command line): an error
/// stop during work ends work instead of the program and is its failure
/// (the stop's error and context). The stop's files stay open: the caller
/// closes what work opened. Ok when work ran to its end.
Outcome<std::monostate, ReadFailure> runCatchingErrorStop(const std::function<void()>& work);

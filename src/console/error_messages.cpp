#include "console/run_time_error.h"

#include <charconv>
#include <cstddef>

#include "console/number_chars.h"
#include "console/reading.h"

// The words of the run-time errors, apart from the error stop that shows
// them: they need nothing of the terminal or the files, so that a caller of
// the library (the R package, the Python module) words a failure as the
// program does.

namespace {

// The message table, in the order of the enum; the error stop and the tests
// share it (FIDELITY 45).
constexpr const char* ERROR_MESSAGES[] = {
    "Bad file name or number",
    "Bad file name",
    "File not found",
    "Path not found",
    "Permission denied",
    "Path/File access error",
    "Too many files",
    "Input past end of file",
    "Disk full",
    "Device I/O error",
    "Illegal function call",
    "Overflow",
    "Division by zero",
    "Not a number",
    "Missing number",
    "Negative count",
    "Counts sum to 0",
    "Constraint value above 1",
    "Fixed prevalences sum to more than 1",
    "Results file is an input file",
    "Observed score impossible under the fixed values",
    "Log likelihood is not a number",
    "Bad file mode",
    "Answer longer than 255 characters",
    "Results file is the run log",
    "Results file in use by another run",
    "Fixed prevalences sum to less than 1",
    "Run log is an input file",
    "Two outputs name one file",
    "Out of memory",
    "Threads could not be started",
    "Interrupted",
};

static_assert(sizeof(ERROR_MESSAGES) / sizeof(ERROR_MESSAGES[0]) ==
                  static_cast<std::size_t>(RunTimeError::INTERRUPTED) + 1,
              "every run-time error has its message");

// A refused field is quoted up to QUOTED_TEXT_LIMIT characters: a damaged
// file may hold a field of any length (megabytes of one line), and the
// message has to stay one readable line on the screen and on standard error
// (FIDELITY 45). The text is cut there, never inside a UTF-8 character.
std::string quotedText(const std::string& text) {
    if (text.size() <= QUOTED_TEXT_LIMIT) {
        return text;
    }
    std::size_t cut = QUOTED_TEXT_LIMIT;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return text.substr(0, cut) + "...";
}

}  // namespace

std::string valueText(double value) {
    return shortestText(value);
}

const char* runTimeErrorMessage(RunTimeError error) {
    return ERROR_MESSAGES[static_cast<std::size_t>(error)];
}

std::string runTimeErrorLine(RunTimeError error, const ErrorContext& context) {
    std::string line = runTimeErrorMessage(error);
    if (!context.text.empty()) {
        line += ": \"" + quotedText(context.text) + "\"";
    }
    return line;
}

std::string runTimeErrorPlace(const ErrorContext& context) {
    if (context.fileName.empty()) {
        return "";
    }
    std::string place = "in " + context.fileName;
    if (context.line > 0) {
        place += ", line " + std::to_string(context.line);
    }
    return place;
}

std::string readFailureLine(const ReadFailure& failure) {
    if (!failure.message.empty() || !failure.error) {
        return failure.message;
    }
    return runTimeErrorLine(*failure.error, failure.context);
}

std::string placedLine(const std::string& fileName, long line, const std::string& message) {
    if (fileName.empty()) {
        return message;
    }
    // Appended piece by piece: GCC 12 at -O3 takes the insertion of
    // const char* + std::string for an overlapping copy (a false -Wrestrict).
    std::string placed = fileName;
    if (line > 0) {
        placed += ':';
        placed += std::to_string(line);
    }
    placed += ": ";
    placed += message;
    return placed;
}

std::string readFailureText(const ReadFailure& failure) {
    return placedLine(failure.context.fileName, failure.context.line, readFailureLine(failure));
}

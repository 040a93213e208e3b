#include "console/run_time_error.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "console/keyboard.h"
#include "console/screen_grid.h"
#include "console/sequential_file.h"
#include "console/terminal.h"

namespace {

// Lets the user see the report before the key wait starts, so that a key
// already on its way is not taken as the answer.
constexpr long PAUSE_BEFORE_KEY_WAIT_NS = 300L * 1000 * 1000;

ErrorStopHandler errorStopHandler = nullptr;
bool errorStopRunning = false;
// What the stop repeats on standard error; kept so that a failure inside the
// stop still leaves the first, real cause visible.
std::string firstStopReport;

// The first half of the error stop's location: the module's one segment
// (FIDELITY 45).
constexpr unsigned ERROR_SEGMENT = 0x0001;

// The location: the module's segment and the error's own number, so the
// same failure always shows the same address.
std::string errorLocation(RunTimeError error) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X:%04X", ERROR_SEGMENT, static_cast<unsigned>(error) + 1u);
    return text;
}

void writeScreenReport(RunTimeError error, const ErrorContext& context) {
    endLine();
    writeText(runTimeErrorLine(error, context) + " in " + "module " + MODULE_NAME + " at address " +
              errorLocation(error));
    endLine();
    if (!context.fileName.empty()) {
        writeText(runTimeErrorPlace(context));
        endLine();
    }
    if (!context.hint.empty()) {
        writeText(context.hint);
        endLine();
    }
}

void pause() {
    timespec delay{0, PAUSE_BEFORE_KEY_WAIT_NS};
    while (nanosleep(&delay, &delay) != 0) {
    }
}

// Keys typed before the report appeared are no answer to it (FIDELITY 45).
void waitForFreshKey() {
    endLine();
    writeText("Hit any key to return to system");
    presentScreen(true);
    pause();
    while (!pollKey().text.empty()) {
    }
    waitForKey();
    endLine();
}

void writeStandardError(const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = write(STDERR_FILENO, text.data() + written, text.size() - written);
        if (count <= 0) {
            return;
        }
        written += static_cast<std::size_t>(count);
    }
}

// A field of a damaged file may hold control characters; written raw to
// the terminal they could change its modes or screen after it has been
// restored. They are shown in caret form instead (ESC as ^[). FIDELITY 45
std::string visibleText(const std::string& text) {
    std::string visible;
    for (char c : text) {
        const auto code = static_cast<unsigned char>(c);
        if (code < 32 || code == 127) {
            visible += '^';
            visible += static_cast<char>(code ^ 64);
        } else {
            visible += c;
        }
    }
    return visible;
}

std::string standardErrorText(RunTimeError error, const ErrorContext& context) {
    std::string text = visibleText(runTimeErrorLine(error, context)) + "\n";
    if (!context.fileName.empty()) {
        text += visibleText(runTimeErrorPlace(context)) + "\n";
    }
    if (!context.hint.empty()) {
        text += visibleText(context.hint) + "\n";
    }
    return text;
}

}  // namespace

namespace {

/// Unwinds from the error stop to runCatchingErrorStop.
[[noreturn]] void throwCaughtError(RunTimeError error, const ErrorContext& context) {
    throw ReadFailure{error, context};
}

}  // namespace

Outcome<std::monostate, ReadFailure> runCatchingErrorStop(const std::function<void()>& work) {
    const ErrorStopHandler previous = errorStopHandler;
    errorStopHandler = throwCaughtError;
    Outcome<std::monostate, ReadFailure> ran;
    try {
        work();
    } catch (const ReadFailure& error) {
        ran.failure = error;
    }
    errorStopHandler = previous;
    return ran;
}

void setErrorStopHandler(ErrorStopHandler handler) {
    errorStopHandler = handler;
}

int finishProgram() {
    closeAllFiles(true);
    finishTerminal();
    return 0;
}

void stopWithRunTimeError(RunTimeError error, const ErrorContext& context) {
    // An end signal held while a file was put on disk acts now: the write
    // has failed.
    releaseEndSignals();
    // A failure inside the stop itself (a flush that fails while the files
    // are closed) must not start the stop again: leave at once.
    if (errorStopRunning) {
        restoreTerminal();
        writeStandardError(firstStopReport);
        std::_Exit(1);
    }
    errorStopRunning = true;
    firstStopReport = standardErrorText(error, context);
    writeScreenReport(error, context);
    if (consoleIsInteractive()) {
        waitForFreshKey();
    }
    if (errorStopHandler != nullptr) {
        // The handler leaves by a jump of its own; a later stop starts afresh.
        errorStopRunning = false;
        errorStopHandler(error, context);
        errorStopRunning = true;
    }
    closeAllFiles(false);
    finishTerminal();
    writeStandardError(firstStopReport);
    std::exit(1);
}

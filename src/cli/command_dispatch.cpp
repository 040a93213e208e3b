#include "cli/command_dispatch.h"

#include <unistd.h>

#include <new>
#include <string>

#include "cli/command_line.h"
#include "cli/fit_command.h"
#include "console/run_time_error.h"

#ifndef TALVEN_VERSION
#define TALVEN_VERSION "unknown"
#endif

namespace {

/// Exit status for arguments that make no command.
constexpr int USAGE_STATUS = 2;

/// Writes all of text to a descriptor; false when it could not.
bool writeAll(int descriptor, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = write(descriptor, text.data() + written, text.size() - written);
        if (count <= 0) {
            return false;
        }
        written += static_cast<std::size_t>(count);
    }
    return true;
}

}  // namespace

int runCommandLine(int argc, const char* const* argv) {
    const Outcome<CommandLine, ReadFailure> parsed = parseCommandLine(argc, argv);
    if (!parsed.ok()) {
        writeAll(STDERR_FILENO, "talven: " + readFailureLine(parsed.failure) + "\n" + usageHint());
        return USAGE_STATUS;
    }
    const CommandLine& line = parsed.value;
    switch (line.action) {
        case CommandLine::HELP:
            return writeAll(STDOUT_FILENO, usageText()) ? 0 : 1;
        case CommandLine::VERSION:
            return writeAll(STDOUT_FILENO, std::string("talven ") + TALVEN_VERSION + "\n") ? 0 : 1;
        case CommandLine::FIT:
            break;
    }
    CommandOutput output;
    try {
        output = runFitCommand(line.request);
    } catch (const std::bad_alloc&) {
        // Beyond the analysis (which says so itself): the data of the run
        // did not fit in memory.
        writeAll(STDERR_FILENO,
                 std::string("talven: ") + runTimeErrorMessage(RunTimeError::OUT_OF_MEMORY) + "\n");
        return 1;
    }
    writeAll(STDERR_FILENO, output.err);
    if (!writeAll(STDOUT_FILENO, output.out)) {
        writeAll(STDERR_FILENO, "talven: standard output: cannot be written\n");
        return 1;
    }
    return output.exitStatus;
}

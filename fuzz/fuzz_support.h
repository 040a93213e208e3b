#pragma once

// Shared pieces of the fuzz targets: the error stop turned into a C++
// exception that unwinds back to the target's entry, quiet standard streams,
// and a check that reports a broken invariant as a crash.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "console/run_time_error.h"

namespace fuzz {

/// Thrown by the error-stop handler; unwinding (rather than a longjmp) runs
/// the destructors of every frame it leaves, so the leak checker stays
/// meaningful.
struct ErrorStop {
    RunTimeError error;  ///< the error that ended the run
};

[[noreturn]] inline void throwErrorStop(RunTimeError error, const ErrorContext&) {
    throw ErrorStop{error};
}

/// For targets in which no input may reach the error stop.
[[noreturn]] inline void abortOnErrorStop(RunTimeError error, const ErrorContext& context) {
    std::fprintf(stderr, "unexpected error stop: %s\n", runTimeErrorLine(error, context).c_str());
    std::abort();
}

/// Standard input and output become /dev/null: no key is read from the
/// fuzzer's terminal and no screen text is written to it.
inline void quietStandardStreams() {
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
}

#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

}  // namespace fuzz

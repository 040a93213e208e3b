// A test-only library that the end-to-end tests preload into the program
// (LD_PRELOAD); it is never linked into the program. A write(2) or pwrite(2)
// to a file whose path contains $TALVEN_GATE_NAME first creates
// $TALVEN_GATE_DIR/held and then waits until the test creates $TALVEN_GATE_DIR/open, so that a
// test can send a signal, or start a second run, while the report is being
// written, at a moment it knows rather than guesses. With $TALVEN_GATE_AFTER
// set the gate comes after the first such write instead (so that a test can
// kill the program with part of a text written). The wait gives up after a
// minute, so a test that fails never leaves the program hanging.

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "support/descriptor_path.h"

namespace {

using WriteFunction = ssize_t (*)(int, const void*, size_t);
using PwriteFunction = ssize_t (*)(int, const void*, size_t, off_t);

constexpr long POLL_NS = 5L * 1000 * 1000;
constexpr int MAXIMUM_POLLS = 60 * 200;

bool exists(const char* directory, const char* name) {
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", directory, name);
    return access(path, F_OK) == 0;
}

void waitAtGate(const char* directory) {
    char held[4096];
    snprintf(held, sizeof held, "%s/held", directory);
    const int marker = open(held, O_WRONLY | O_CREAT, 0644);
    if (marker >= 0) {
        close(marker);
    }
    for (int poll = 0; poll < MAXIMUM_POLLS && !exists(directory, "open"); ++poll) {
        timespec pause{0, POLL_NS};
        nanosleep(&pause, nullptr);
    }
}

// before: the call is about to write, else it has written.
void waitWhenGated(int descriptor, bool before) {
    const char* name = getenv("TALVEN_GATE_NAME");
    const char* directory = getenv("TALVEN_GATE_DIR");
    const bool after = getenv("TALVEN_GATE_AFTER") != nullptr;
    if (name != nullptr && directory != nullptr && before != after &&
        descriptorPathContains(descriptor, name)) {
        waitAtGate(directory);
    }
}

}  // namespace

extern "C" ssize_t write(int descriptor, const void* bytes, size_t count) {
    static const WriteFunction realWrite =
        reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
    waitWhenGated(descriptor, true);
    const ssize_t written = realWrite(descriptor, bytes, count);
    const int error = errno;
    waitWhenGated(descriptor, false);
    errno = error;
    return written;
}

// Texts written in place (hard links, devices) go out through pwrite.
extern "C" ssize_t pwrite(int descriptor, const void* bytes, size_t count, off_t offset) {
    static const PwriteFunction realPwrite =
        reinterpret_cast<PwriteFunction>(dlsym(RTLD_NEXT, "pwrite"));
    waitWhenGated(descriptor, true);
    const ssize_t written = realPwrite(descriptor, bytes, count, offset);
    const int error = errno;
    waitWhenGated(descriptor, false);
    errno = error;
    return written;
}

extern "C" ssize_t pwrite64(int descriptor, const void* bytes, size_t count, off_t offset) {
    return pwrite(descriptor, bytes, count, offset);
}

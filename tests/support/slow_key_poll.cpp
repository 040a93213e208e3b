// A test-only library that the end-to-end tests preload into the program
// (LD_PRELOAD); it is never linked into the program. A poll(2) that does not
// wait (a look for a key between two passes of the estimation) first sleeps
// $TALVEN_SLOW_POLL_US microseconds, so that a fast machine's estimation
// still lasts long enough for a test to press a key during it.

#include <dlfcn.h>
#include <poll.h>
#include <stdlib.h>
#include <time.h>

extern "C" int poll(struct pollfd* descriptors, nfds_t count, int timeoutMs) {
    using PollFunction = int (*)(struct pollfd*, nfds_t, int);
    static const PollFunction realPoll = reinterpret_cast<PollFunction>(dlsym(RTLD_NEXT, "poll"));
    static const long delayUs = [] {
        const char* delay = getenv("TALVEN_SLOW_POLL_US");
        return delay != nullptr ? atol(delay) : 0L;
    }();
    if (timeoutMs == 0 && delayUs > 0) {
        timespec pause{delayUs / 1000000, (delayUs % 1000000) * 1000};
        nanosleep(&pause, nullptr);
    }
    return realPoll(descriptors, count, timeoutMs);
}

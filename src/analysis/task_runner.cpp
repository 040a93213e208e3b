#include "analysis/task_runner.h"

#if defined(__linux__)
#include <sched.h>
#endif

// The affinity mask counts the processors a container or taskset leaves to
// this process; hardware_concurrency would count the whole machine.
// (Linux alone has it: elsewhere, WebAssembly among them, the machine's count.)
int availableProcessors() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) {
            return count;
        }
    }
#endif
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware > 0 ? static_cast<int>(hardware) : 1;
}

Failure outOfMemoryFailure() {
    return Failure{FailureKind::OUT_OF_MEMORY, FailureStep::TASKS, NO_FAILURE_POSITION, "", 0};
}

Failure threadsUnavailableFailure(int threads) {
    return Failure{FailureKind::THREADS_UNAVAILABLE, FailureStep::TASKS, threads, "", 0};
}

Failure interruptedFailure() {
    return Failure{FailureKind::INTERRUPTED, FailureStep::TASKS, NO_FAILURE_POSITION, "", 0};
}

std::size_t threadsForTasks(std::size_t count, int threads) {
    // A negative request becomes 1 before the cast, which would otherwise wrap it to a huge
    // number. Eight threads for 3 tasks give 3; no tasks still give 1, as runOnThreads reserves
    // threads - 1.
    const std::size_t asked = threads > 1 ? static_cast<std::size_t>(threads) : 1;
    return std::max<std::size_t>(1, std::min(asked, count));
}

#include "cli/task_runner.h"

#include <sched.h>

// The affinity mask counts the processors a container or taskset leaves to
// this process; hardware_concurrency would count the whole machine.
int availableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) {
            return count;
        }
    }
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware > 0 ? static_cast<int>(hardware) : 1;
}

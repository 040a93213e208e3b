#pragma once

// A deterministic parallel runner: tasks 0..count-1 run on a number of
// threads, each result in its own slot. The threads share nothing but the
// counter that hands out the next task, the counter of finished tasks and
// the result slots (each written by one thread only); a task that draws
// random numbers seeds its own generator from its index, so the results do
// not depend on the number of threads or on their scheduling.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <thread>
#include <vector>

/// The processors this process may run on (at least 1): the default number
/// of threads.
int availableProcessors();

/// Runs task(i) for i = 0..count-1 on `threads` threads (the calling thread
/// is one of them; at least 1, at most count) and returns the results in task
/// order. After each task the calling thread finishes, and while it waits for
/// the other threads' last tasks, it calls progress(finished) with the number
/// of tasks finished so far (the last call says all are), so a progress
/// display is only ever touched by the calling thread. Result must be default
/// constructible; task must be safe to call from several threads at once
/// (it reads shared inputs only).
template <class Result, class Task, class Progress>
std::vector<Result> runTasks(std::size_t count, int threads, const Task& task,
                             const Progress& progress) {
    std::vector<Result> results(count);
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> finished{0};
    std::size_t reported = 0;  // the last count given to progress (calling thread only)
    // Each thread takes the next task until none is left.
    auto work = [&](bool reports) {
        for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
            results[i] = task(i);
            const std::size_t done = finished.fetch_add(1) + 1;
            if (reports) {
                progress(done);
                reported = done;
            }
        }
    };
    std::size_t helpers = threads > 1 ? static_cast<std::size_t>(threads) - 1 : 0;
    if (helpers + 1 > count) {
        helpers = count > 0 ? count - 1 : 0;
    }
    {
        std::vector<std::jthread> pool;
        pool.reserve(helpers);
        for (std::size_t t = 0; t < helpers; ++t) {
            pool.emplace_back([&] { work(false); });
        }
        work(true);
        // The other threads' last tasks: the calling thread keeps reporting
        // until they are done, looking at the count more rarely as it waits
        // (at most 50 ms late at the end).
        std::chrono::milliseconds pause(1);
        while (reported < count) {
            const std::size_t done = finished.load();
            if (done != reported) {
                progress(done);
                reported = done;
            } else {
                std::this_thread::sleep_for(pause);
                pause = std::min(pause * 2, std::chrono::milliseconds(50));
            }
        }
    }  // the pool joins here
    return results;
}

/// runTasks without a progress display.
template <class Result, class Task>
std::vector<Result> runTasks(std::size_t count, int threads, const Task& task) {
    return runTasks<Result>(count, threads, task, [](std::size_t) {});
}

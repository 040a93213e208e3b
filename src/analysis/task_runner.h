#pragma once

// A deterministic parallel runner: tasks 0..count-1 run on a number of
// threads. The threads share nothing but the counter that hands out the next
// task, the counter of finished tasks and what the tasks write (a slot per
// task, or a state per thread); a task that draws random numbers seeds its
// own generator from its index, so the results do not depend on the number
// of threads or on their scheduling. A thread that cannot be started, or
// memory that runs out in a task, ends the run as a failure value
// (THREADS_UNAVAILABLE, OUT_OF_MEMORY) once every thread started has
// finished its current task.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <new>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "estimation/model_values.h"

/// The processors this process may run on (at least 1): the default number
/// of threads.
int availableProcessors();

/// The failure of a run whose memory ran out.
Failure outOfMemoryFailure();

/// The failure of a run whose threads (`threads` of them) could not all be
/// started.
Failure threadsUnavailableFailure(int threads);

/// The failure of a run its caller asked to stop.
Failure interruptedFailure();

/// A thread that is joined when it goes out of scope, as std::jthread is: a
/// pool of them joins every thread started on every way out. Its own class,
/// since some standard libraries have no std::jthread (emscripten's libc++),
/// and the pool needs nothing of std::jthread's stop tokens.
class JoiningThread {
  public:
    /// Starts work(arguments...) on a new thread; throws std::system_error
    /// when no thread can be started.
    template <class Work, class... Arguments>
    explicit JoiningThread(Work&& work, Arguments&&... arguments)
        : thread_(std::forward<Work>(work), std::forward<Arguments>(arguments)...) {}
    /// Takes over other's thread (for the pool's vector).
    JoiningThread(JoiningThread&& other) noexcept = default;
    JoiningThread& operator=(JoiningThread&&) = delete;
    /// Waits for the thread to end.
    ~JoiningThread() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }

  private:
    std::thread thread_;
};

/// progress(done), and whether the run is to go on: a progress that returns
/// bool says so (false stops the run), one that returns nothing never stops it.
template <class Progress>
bool reportProgress(const Progress& progress, std::size_t done) {
    if constexpr (std::is_same_v<std::invoke_result_t<const Progress&, std::size_t>, bool>) {
        return progress(done);
    } else {
        progress(done);
        return true;
    }
}

/// The threads a run of `count` tasks uses when `threads` are asked for: at
/// least 1, at most count.
std::size_t threadsForTasks(std::size_t count, int threads);

/// Runs work(thread, task) for task = 0..count-1 on `threads` threads
/// (numbered 0..threads-1; 0 is the calling thread) and returns NONE, or the
/// failure that ended it early. After each task the calling thread finishes,
/// and while it waits for the other threads' last tasks, it calls
/// progress(finished) with the number of tasks finished so far (the last
/// call says all are), so a progress display is only ever touched by the
/// calling thread. A progress that returns false stops the run: no task is
/// handed out any more, and once the tasks under way have finished the run
/// ends as INTERRUPTED. work must be safe to call from several threads at once
/// for different tasks.
template <class Work, class Progress>
Failure runOnThreads(std::size_t count, std::size_t threads, const Work& work,
                     const Progress& progress) {
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> finished{0};
    std::atomic<bool> outOfMemory{false};
    bool interrupted = false;  // the progress asked to stop (calling thread only)
    std::size_t reported = 0;  // the last count given to progress (calling thread only)
    // Memory that runs out stops the handing out of tasks: the other threads
    // end after the task they are in.
    const auto stopOnLackOfMemory = [&] {
        outOfMemory = true;
        next = count;
    };
    // Each thread takes the next task until none is left.
    const auto run = [&](std::size_t thread) {
        try {
            for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
                work(thread, i);
                const std::size_t done = finished.fetch_add(1) + 1;
                if (thread == 0) {
                    reported = done;
                    if (!reportProgress(progress, done)) {
                        interrupted = true;
                        next = count;
                    }
                }
            }
        } catch (const std::bad_alloc&) {
            stopOnLackOfMemory();
        }
    };
    {
        std::vector<JoiningThread> pool;
        try {
            pool.reserve(threads - 1);
            for (std::size_t t = 1; t < threads; ++t) {
                pool.emplace_back(run, t);
            }
        } catch (const std::system_error&) {
            next = count;
            return threadsUnavailableFailure(static_cast<int>(threads));
        } catch (const std::bad_alloc&) {
            next = count;
            return outOfMemoryFailure();
        }  // the pool joins the threads started on the way out
        run(0);
        // The other threads' last tasks: the calling thread keeps reporting
        // until they are done, looking at the count more rarely as it waits
        // (at most 50 ms late at the end).
        std::chrono::milliseconds pause(1);
        try {
            while (reported < count && !outOfMemory && !interrupted) {
                const std::size_t done = finished.load();
                if (done != reported) {
                    reported = done;
                    if (!reportProgress(progress, done)) {
                        interrupted = true;
                        next = count;
                    }
                } else {
                    std::this_thread::sleep_for(pause);
                    pause = std::min(pause * 2, std::chrono::milliseconds(50));
                }
            }
        } catch (const std::bad_alloc&) {
            stopOnLackOfMemory();
        }
    }  // the pool joins here
    if (outOfMemory) {
        return outOfMemoryFailure();
    }
    return interrupted && reported < count ? interruptedFailure() : Failure{};
}

/// Runs task(i) for i = 0..count-1 on `threads` threads (runOnThreads) and
/// returns the results in task order. Result must be default constructible
/// and not bool (each slot is written by its own thread).
template <class Result, class Task, class Progress>
Outcome<std::vector<Result>> runTasks(std::size_t count, int threads, const Task& task,
                                      const Progress& progress) {
    Outcome<std::vector<Result>> outcome;
    try {
        outcome.value.resize(count);
    } catch (const std::bad_alloc&) {
        outcome.failure = outOfMemoryFailure();
        return outcome;
    }
    outcome.failure = runOnThreads(
        count, threadsForTasks(count, threads),
        [&](std::size_t, std::size_t i) { outcome.value[i] = task(i); }, progress);
    return outcome;
}

/// runTasks without a progress display.
template <class Result, class Task>
Outcome<std::vector<Result>> runTasks(std::size_t count, int threads, const Task& task) {
    return runTasks<Result>(count, threads, task, [](std::size_t) {});
}

/// Runs task(state, i) for i = 0..count-1 on `threads` threads
/// (runOnThreads), each thread with its own copy of `initial`, and returns
/// the states of the threads used. Which thread ran which task depends on
/// the scheduling: the caller merges the states by a rule that does not
/// depend on the order (a sum, the best with ties to the lower index), so
/// that only the results' memory of a thread, not of every task, is held.
template <class State, class Task, class Progress>
Outcome<std::vector<State>> foldTasks(std::size_t count, int threads, const State& initial,
                                      const Task& task, const Progress& progress) {
    Outcome<std::vector<State>> outcome;
    const std::size_t used = threadsForTasks(count, threads);
    try {
        outcome.value.assign(used, initial);
    } catch (const std::bad_alloc&) {
        outcome.failure = outOfMemoryFailure();
        return outcome;
    }
    outcome.failure = runOnThreads(
        count, used, [&](std::size_t thread, std::size_t i) { task(outcome.value[thread], i); },
        progress);
    return outcome;
}

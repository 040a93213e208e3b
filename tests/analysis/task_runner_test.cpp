#include "analysis/task_runner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <thread>

#include "statistics/random_draws.h"

namespace {

// A task that draws from its own generator, seeded from its index, and
// burns a little time so that threads interleave.
std::uint64_t drawingTask(std::size_t i) {
    RandomEngine engine(taskSeed(1, 3, BOOTSTRAP_STREAM, i));
    std::uint64_t x = 0;
    for (int r = 0; r < 2000 + static_cast<int>(i % 7) * 500; ++r) {
        x ^= engine();
    }
    return x;
}

TEST(TaskRunner, ResultsDoNotDependOnTheNumberOfThreads) {
    const std::vector<std::uint64_t> one = runTasks<std::uint64_t>(200, 1, drawingTask).value;
    for (int threads : {2, 3, 8, 500}) {
        EXPECT_EQ(runTasks<std::uint64_t>(200, threads, drawingTask).value, one) << threads;
    }
    EXPECT_TRUE(runTasks<std::uint64_t>(0, 4, drawingTask).value.empty());
}

// The calling thread reports, in increasing order, what it sees finished,
// up to all of the tasks, even when the other threads ran every one.
TEST(TaskRunner, ProgressComesFromTheCallingThreadInOrder) {
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<std::size_t> reports;
    bool otherThread = false;
    const std::vector<std::thread::id> ran =
        runTasks<std::thread::id>(
            64, 4,
            [](std::size_t i) {
                drawingTask(i);
                return std::this_thread::get_id();
            },
            [&](std::size_t done) {
                otherThread = otherThread || std::this_thread::get_id() != caller;
                reports.push_back(done);
            })
            .value;
    EXPECT_FALSE(otherThread);
    ASSERT_FALSE(reports.empty());
    for (std::size_t r = 1; r < reports.size(); ++r) {
        EXPECT_LT(reports[r - 1], reports[r]);
    }
    EXPECT_EQ(reports.back(), 64u);
    EXPECT_LE(std::set<std::thread::id>(ran.begin(), ran.end()).size(), 4u);
    EXPECT_GE(availableProcessors(), 1);
}

}  // namespace

// The one table of failure kinds: every kind, in the table's order, has a
// producer in the library and its message, the same for the interactive
// error stop and the command line.

#include "report/failure_message.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <new>
#include <vector>

#include "analysis/model_fit.h"
#include "analysis/task_runner.h"
#include "estimation/model_setup.h"
#include "estimation/trials_model.h"
#include "statistics/goodness_of_fit.h"
#include "support/address_sanitizer.h"

namespace {

/// Two classes whose probabilities are fixed at 0: a score above 0 is
/// impossible.
Failure impossibleScore() {
    const ClassDesign zeros =
        constrainedDesign(2, std::vector<double>{-1, -1}, std::vector<double>{0, 0}).value;
    const ScoreTable table = makeScoreTable(4, std::vector<double>{5, 0, 3, 0, 0});
    return fitModel(table, zeros, startValues(zeros)).failure;
}

/// Counts near the top of the double range: the Pearson chi-square of the
/// first pass is infinite.
Failure overflow() {
    const ScoreTable huge = makeScoreTable(3, std::vector<double>{8e307, 0, 0, 8e307});
    const ClassDesign one = unconstrainedDesign(1);
    return fitModel(huge, one, startValues(one)).failure;
}

/// Expected proportions that are not numbers.
Failure likelihoodNotANumber() {
    ModelProbabilities probabilities;
    for (int k = 0; k <= 3; ++k) {
        probabilities.expectedProportion[k] = NAN;
    }
    const ScoreTable table = makeScoreTable(3, std::vector<double>{1, 2, 3, 4});
    return fitStatistics(table, unconstrainedDesign(1), probabilities).failure;
}

Failure constraintAboveOne() {
    return constrainedDesign(3, std::vector<double>{-1, -1, -1}, std::vector<double>{0.1, 1.5, -1})
        .failure;
}

Failure fixedPrevalencesAboveOne() {
    return constrainedDesign(3, std::vector<double>{0.7, 0.6, -1}, std::vector<double>{-1, -1, -1})
        .failure;
}

/// All three prevalences given, summing to 0.3.
Failure fixedPrevalencesBelowOne() {
    return constrainedDesign(3, std::vector<double>{0.1, 0.1, 0.1}, std::vector<double>{-1, -1, -1})
        .failure;
}

/// A task whose memory runs out.
Failure outOfMemory() {
    return runTasks<int>(10, 3,
                         [](std::size_t i) -> int {
                             if (i == 4) {
                                 throw std::bad_alloc();
                             }
                             return static_cast<int>(i);
                         })
        .failure;
}

/// A run whose progress asks it to stop after its third task.
Failure interrupted() {
    return runTasks<int>(
               10, 1, [](std::size_t i) { return static_cast<int>(i); },
               [](std::size_t done) { return done < 3; })
        .failure;
}

/// Threads that cannot be started: in a child process whose address space is
/// limited to what it uses now and 1 MiB more, no thread's 8 MiB stack fits.
Failure threadsUnavailable() {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) {
                pages = 0;
            }
            std::fclose(statm);
        }
        const rlim_t now = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
        const rlimit limit{now + (1 << 20), now + (1 << 20)};
        setrlimit(RLIMIT_AS, &limit);
        const Failure failure =
            runTasks<int>(8, 4, [](std::size_t i) { return static_cast<int>(i); }).failure;
        const int answer[2] = {static_cast<int>(failure.kind), failure.where};
        _exit(write(pipeEnds[1], answer, sizeof answer) == sizeof answer ? 0 : 1);
    }
    close(pipeEnds[1]);
    int answer[2] = {0, 0};
    const bool read_ = read(pipeEnds[0], answer, sizeof answer) == sizeof answer;
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!read_) {
        return {};
    }
    return Failure{static_cast<FailureKind>(answer[0]), FailureStep::TASKS, answer[1], "", 0};
}

/// The second of two cells has five positives out of three trials.
Failure invalidCell() {
    return trialsTableOf({{3, 1, 2}, {3, 5, 1}}).failure;
}

struct Producer {
    FailureKind kind;               ///< the kind it gives
    std::function<Failure()> make;  ///< a computation of the library that fails so
    const char* message;            ///< the message both front ends show
};

// In the order of the table of kinds.
const Producer PRODUCERS[] = {
    {FailureKind::IMPOSSIBLE_SCORE, impossibleScore,
     "Observed score impossible under the fixed values: \"score 2\""},
    {FailureKind::OVERFLOW, overflow, "Overflow: \"Pearson chi-square\""},
    {FailureKind::LIKELIHOOD_NOT_A_NUMBER, likelihoodNotANumber, "Log likelihood is not a number"},
    {FailureKind::CONSTRAINT_ABOVE_ONE, constraintAboveOne, "Constraint value above 1: \"1.5\""},
    {FailureKind::FIXED_PREVALENCES_ABOVE_ONE, fixedPrevalencesAboveOne,
     "Fixed prevalences sum to more than 1: \"1.3\""},
    {FailureKind::FIXED_PREVALENCES_BELOW_ONE, fixedPrevalencesBelowOne,
     "Fixed prevalences sum to less than 1: \"0.3\""},
    {FailureKind::OUT_OF_MEMORY, outOfMemory, "Out of memory"},
    {FailureKind::THREADS_UNAVAILABLE, threadsUnavailable, "Threads could not be started: \"4\""},
    {FailureKind::INTERRUPTED, interrupted, "Interrupted"},
    {FailureKind::INVALID_CELL, invalidCell, "Illegal function call: \"2\""},
};

TEST(FailureMessage, EveryKindInOrderHasAProducerAndItsMessage) {
    const FailureKind kinds[] = {
#define TALVEN_KIND_OF(kind, error, quoted, meaning) FailureKind::kind,
        TALVEN_FAILURE_KINDS(TALVEN_KIND_OF)
#undef TALVEN_KIND_OF
    };
    ASSERT_EQ(std::size(kinds), std::size(PRODUCERS));
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        const Producer& producer = PRODUCERS[i];
        SCOPED_TRACE(producer.message);
        // The enum follows the table, after NONE.
        EXPECT_EQ(static_cast<std::size_t>(kinds[i]), i + 1);
        EXPECT_EQ(producer.kind, kinds[i]);
        if (kinds[i] == FailureKind::THREADS_UNAVAILABLE && ADDRESS_SANITIZER) {
            // The sanitizer's own allocations do not survive the limit.
            continue;
        }
        const Failure failure = producer.make();
        EXPECT_EQ(failure.kind, kinds[i]);
        EXPECT_EQ(failureMessage(failure), producer.message);
    }
}

// The error stop of the interactive program reads the same table: the
// run-time error and the quoted text of each kind.
TEST(FailureMessage, InteractiveStopTakesTheKindsRunTimeError) {
    const ReadFailure impossible = failureError(impossibleScore());
    EXPECT_EQ(impossible.error, RunTimeError::IMPOSSIBLE_SCORE);
    EXPECT_EQ(impossible.context.text, "score 2");
    EXPECT_EQ(impossible.context.fileName, "");
    const ReadFailure null = failureError(
        Failure{FailureKind::OVERFLOW, FailureStep::NULL_MODEL, -1, "null model LR chi-square", 0});
    EXPECT_EQ(null.error, RunTimeError::OVERFLOW);
    EXPECT_EQ(runTimeErrorLine(*null.error, null.context),
              "Overflow: \"null model LR chi-square\"");
}

}  // namespace

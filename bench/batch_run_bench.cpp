// Whole batch runs of the program (answers from a file, screens to
// /dev/null) on the two long designs, timed by the wall clock. With
// TALVEN_BASELINE naming another build of the program, that binary runs the
// same answers in the same benchmark run, side by side.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "long_designs.h"

namespace {

/// A scratch directory with the data, constraint and answer files of both designs.
struct Scratch {
    std::string directory;
    Scratch() {
        char pattern[] = "/tmp/talven-bench-XXXXXX";
        directory = mkdtemp(pattern);
        writeCounts("fixed.dat", FIXED_PREVALENCE_COUNTS);
        std::ofstream(directory + "/fixed.con", std::ios::binary) << FIXED_PREVALENCE_CONSTRAINTS;
        writeCounts("binomial.dat", binomialSampleCounts());
        writeAnswers("fixed.keys", "fixed.dat", 3, 3, "fixed.con");
        writeAnswers("binomial.keys", "binomial.dat", 12, 5, "");
    }
    ~Scratch() {
        const std::string command = "rm -rf '" + directory + "'";
        if (std::system(command.c_str()) != 0) {
            std::perror("rm");
        }
    }
    void writeCounts(const char* name, const std::vector<double>& counts) const {
        std::ofstream out(directory + "/" + name, std::ios::binary);
        out << "Long design\r\n";
        char text[32];
        for (double count : counts) {
            std::snprintf(text, sizeof text, "%.0f ", count);
            out << text;
        }
        out << "\r\n";
    }
    /// The title key, the two files, no append, N and C, the constraint file.
    void writeAnswers(const char* name, const char* data, int trials, int classes,
                      const char* constraints) const {
        std::ofstream out(directory + "/" + name, std::ios::binary);
        out << "\r" << data << "\rresults.txt\rn\r" << trials << "\r" << classes << "\r";
        if (*constraints != 0) {
            out << constraints << "\r";
        }
    }
};

const Scratch& scratch() {
    static const Scratch instance;
    return instance;
}

/// One batch run of binary with the answers of keys; false when it failed.
bool batchRun(const std::string& binary, const char* keys) {
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(scratch().directory.c_str()) != 0) {
            _exit(126);
        }
        const int input = open(keys, O_RDONLY);
        const int output = open("/dev/null", O_WRONLY);
        dup2(input, STDIN_FILENO);
        dup2(output, STDOUT_FILENO);
        dup2(output, STDERR_FILENO);
        execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void runBatch(benchmark::State& state, const std::string& binary, const char* keys) {
    if (binary.empty()) {
        state.SkipWithError("TALVEN_BASELINE is not set");
        return;
    }
    for (auto _ : state) {
        if (!batchRun(binary, keys)) {
            state.SkipWithError("the run failed");
            return;
        }
    }
}

std::string baseline() {
    const char* path = std::getenv("TALVEN_BASELINE");
    return path == nullptr ? "" : path;
}

void BM_BatchFixedPrevalences(benchmark::State& state) {
    runBatch(state, TALVEN_BINARY, "fixed.keys");
}
void BM_BatchFixedPrevalencesBaseline(benchmark::State& state) {
    runBatch(state, baseline(), "fixed.keys");
}
void BM_BatchBinomialSample(benchmark::State& state) {
    runBatch(state, TALVEN_BINARY, "binomial.keys");
}
void BM_BatchBinomialSampleBaseline(benchmark::State& state) {
    runBatch(state, baseline(), "binomial.keys");
}

BENCHMARK(BM_BatchFixedPrevalences)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BatchFixedPrevalencesBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BatchBinomialSample)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BatchBinomialSampleBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

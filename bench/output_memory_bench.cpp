// The memory of the command line's outputs: `talven fit` on every n from 1
// to 1,000 as a trials table (501,500 cells, 1 and 2 classes) in every
// format, and on a million cases of five ratings, some missing (cells),
// without and with --posterior. Each run's peak resident set is the counter
// peak_MB, and "ratio" its share of the same run's with the smallest output
// (the CSV table of two rows; no posterior): the outputs are
// written as streams from the record, so the ratio stays near 1 however
// large the text. The data files are made once, in a scratch directory
// removed at the end.
// With TALVEN_BASELINE naming another build, range(1) = 1 runs that one.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

/// The scratch directory with the two data files, made on first use.
const std::string& dataDirectory() {
    static const std::string directory = [] {
        char pattern[] = "/tmp/talven-output-memory-XXXXXX";
        const std::string made = mkdtemp(pattern);
        std::ofstream cells(made + "/cells.txt");
        for (int n = 1; n <= 1000; ++n) {
            for (int k = 0; k <= n; ++k) {
                const double logC =
                    std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0);
                const double p =
                    0.6 * std::exp(logC + k * std::log(0.3) + (n - k) * std::log(0.7)) +
                    0.4 * std::exp(logC + k * std::log(0.65) + (n - k) * std::log(0.35));
                cells << n << ' ' << k << ' ' << std::max(1.0, std::round(1000 * p)) << '\n';
            }
        }
        std::ofstream ratings(made + "/ratings.csv");
        ratings << "case,r1,r2,r3,r4,r5\n";
        unsigned long state = 12345;
        const auto next = [&state] {
            state = state * 6364136223846793005UL + 1442695040888963407UL;
            return static_cast<double>(state >> 11) * 0x1.0p-53;
        };
        for (int c = 0; c < 1000000; ++c) {
            const double p = next() < 0.6 ? 0.3 : 0.7;
            ratings << 'c' << c;
            for (int r = 0; r < 5; ++r) {
                const double u = next();
                ratings << ',' << (u < 0.1 ? "" : next() < p ? "1" : "0");
            }
            ratings << '\n';
        }
        return made;
    }();
    static const bool removedAtExit = [] {
        std::atexit([] {
            std::remove((directory + "/cells.txt").c_str());
            std::remove((directory + "/ratings.csv").c_str());
            rmdir(directory.c_str());
        });
        return true;
    }();
    (void)removedAtExit;
    return directory;
}

/// Runs program with arguments in the data directory, output thrown away;
/// the child's peak resident set in megabytes (NaN when it failed).
double peakOfRun(const char* program, const std::vector<std::string>& arguments) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dataDirectory().c_str()) != 0) {
            _exit(127);
        }
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> argv = {const_cast<char*>(program)};
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execv(program, argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    // A run that could not start or failed measures nothing.
    const bool ran = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return ran ? static_cast<double>(usage.ru_maxrss) / 1024 : std::nan("");
}

/// The program of range(1): this build's, or TALVEN_BASELINE's.
const char* programOf(benchmark::State& state) {
    if (state.range(1) == 0) {
        return TALVEN_BINARY;
    }
    const char* baseline = getenv("TALVEN_BASELINE");
    if (baseline == nullptr) {
        state.SkipWithError("TALVEN_BASELINE names no other build");
    }
    return baseline;
}

/// range(0): 0 text, 1 JSON, 2 JSON lines, 3 CSV, of the 501,500 cells.
void BM_CellsOutputMemory(benchmark::State& state) {
    const char* program = programOf(state);
    if (program == nullptr) {
        return;
    }
    const char* formats[] = {"text", "json", "jsonl", "csv"};
    const auto run = [&](const char* format) {
        dataDirectory();
        return peakOfRun(program, {"fit", "-i", "table", "cells.txt", "-c", "1-2", "--threads", "4",
                                   "-f", format});
    };
    double peak = 0;
    double smallest = 0;
    for (auto _ : state) {
        peak = run(formats[state.range(0)]);
        smallest = run("csv");
    }
    state.counters["peak_MB"] = peak;
    state.counters["ratio"] = peak / smallest;
}
BENCHMARK(BM_CellsOutputMemory)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->ArgNames({"format", "baseline"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

/// range(0): 0 without, 1 with --posterior, of the million ratings.
void BM_PosteriorMemory(benchmark::State& state) {
    const char* program = programOf(state);
    if (program == nullptr) {
        return;
    }
    const auto run = [&](bool posterior) {
        dataDirectory();
        std::vector<std::string> arguments = {"fit",         "-i", "ratings", "--id",      "case",
                                              "ratings.csv", "-c", "1-2",     "--threads", "4"};
        if (posterior) {
            arguments.insert(arguments.end(), {"--posterior", "/dev/null"});
        }
        return peakOfRun(program, arguments);
    };
    double peak = 0;
    double without = 0;
    for (auto _ : state) {
        peak = run(state.range(0) == 1);
        without = run(false);
    }
    state.counters["peak_MB"] = peak;
    state.counters["ratio"] = peak / without;
}
BENCHMARK(BM_PosteriorMemory)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"posterior", "baseline"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

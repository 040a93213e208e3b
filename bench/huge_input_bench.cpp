// The memory a run takes on a data file padded to a given size, by blanks
// before the counts or by a long title line: `talven fit` on the file, its
// peak resident set reported as the counter peak_kb. The readers keep only
// what a message or the report shows, so the peak stays flat as the input
// grows. With TALVEN_BASELINE naming another build, it runs beside.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

/// A data file of about megabytes of padding, in a scratch directory.
std::string paddedFile(bool title, long megabytes) {
    char pattern[] = "/tmp/talven-huge-XXXXXX";
    const std::string path = std::string(mkdtemp(pattern)) + "/padded.dat";
    std::ofstream out(path, std::ios::binary);
    const std::string chunk(1 << 20, title ? 'T' : ' ');
    out << (title ? "" : "Padded\r\n");
    for (long i = 0; i < megabytes; ++i) {
        out << chunk;
    }
    out << (title ? "\r\n" : "") << "30 20 15 20 15\r\n";
    return path;
}

/// Runs program on path; the child's peak resident set in kilobytes.
long peakOfRun(const char* program, const std::string& path) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execl(program, program, "fit", path.c_str(), "-c", "2", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    return usage.ru_maxrss;
}

void runPadded(benchmark::State& state, const char* program, bool title) {
    const std::string path = paddedFile(title, state.range(0));
    long peak = 0;
    for (auto _ : state) {
        peak = peakOfRun(program, path);
    }
    state.counters["peak_kb"] = static_cast<double>(peak);
    std::remove(path.c_str());
    rmdir(path.substr(0, path.find_last_of('/')).c_str());
}

void BM_BlanksBeforeTheCounts(benchmark::State& state) {
    runPadded(state, TALVEN_BINARY, false);
}
void BM_LongTitle(benchmark::State& state) {
    runPadded(state, TALVEN_BINARY, true);
}
/// runPadded on the build that $TALVEN_BASELINE names; skipped without one.
void runPaddedOnBaseline(benchmark::State& state, bool longTitle) {
    const char* baseline = getenv("TALVEN_BASELINE");
    if (baseline == nullptr) {
        state.SkipWithError("TALVEN_BASELINE names no other build");
        return;
    }
    runPadded(state, baseline, longTitle);
}
void BM_BlanksBeforeTheCountsBaseline(benchmark::State& state) {
    runPaddedOnBaseline(state, false);
}
void BM_LongTitleBaseline(benchmark::State& state) {
    runPaddedOnBaseline(state, true);
}

}  // namespace

BENCHMARK(BM_BlanksBeforeTheCounts)
    ->Arg(16)
    ->Arg(128)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_LongTitle)->Arg(16)->Arg(128)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BlanksBeforeTheCountsBaseline)
    ->Arg(16)
    ->Arg(128)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_LongTitleBaseline)->Arg(16)->Arg(128)->Unit(benchmark::kMillisecond)->Iterations(1);

// The results file while the report is written: held at the first write of
// the report (a gate preloaded into write(2)), a run gets an end signal, a
// kill -9, or meets a second run on the same file. Whatever happens, the file
// holds its old text or the old text and one whole report (append), or the
// whole new report (overwrite), never anything in between; a second run is
// refused before it writes anything.

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <set>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace {

constexpr int RUN_TIMEOUT_SECONDS = 20;

/// What stood in the results file before the runs.
const std::string EARLIER_REPORT = "an earlier report\r\n";

std::string answers(const std::string& append) {
    return "\nexample.dat\nres.txt\n" + append + "\n4\n2\n";
}

/// A report with its date and time lines blanked, so that two runs compare.
std::string withoutClock(std::string report) {
    for (const std::string label : {"\r\nDate:  ", "\r\nTime:  "}) {
        for (std::size_t at = report.find(label); at != std::string::npos;
             at = report.find(label, at + label.size())) {
            const std::size_t end = report.find("\r\n", at + 2);
            report.replace(at + 2, end - at - 2, std::string(end - at - 2, '#'));
        }
    }
    return report;
}

/// The names in a directory.
std::set<std::string> entries(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* listing = opendir(dir.c_str())) {
        while (const dirent* entry = readdir(listing)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.insert(name);
            }
        }
        closedir(listing);
    }
    return names;
}

class ReportWrite : public ::testing::Test {
  protected:
    /// The report of an undisturbed run, clock blanked.
    static void SetUpTestSuite() {
        const std::string dir = e2e::makeTempDir("report-reference");
        e2e::copyExample("example.dat", dir);
        e2e::runRedirected(answers("n"), dir, {}, RUN_TIMEOUT_SECONDS);
        wholeReport = new std::string(withoutClock(e2e::readFile(dir + "/res.txt")));
    }

    void SetUp() override {
        ASSERT_NE(wholeReport->find("4.  Classification Probabilities"), std::string::npos);
        dir = e2e::makeTempDir("report-write");
        e2e::copyExample("example.dat", dir);
        e2e::writeFile(dir + "/res.txt", EARLIER_REPORT);
    }

    /// Starts a run whose report writing waits at the gate.
    e2e::StartedRun startHeld(const std::string& append) {
        const e2e::StartedRun run =
            e2e::startRedirected(answers(append), dir, gate.environment("res.txt"));
        EXPECT_TRUE(gate.waitUntilHeld()) << "the run never reached its report";
        return run;
    }

    std::string results() const { return withoutClock(e2e::readFile(dir + "/res.txt")); }
    std::string log() const { return e2e::readFile(dir + "/talven.log"); }

    static std::string* wholeReport;
    std::string dir;
    e2e::WriteGate gate;
};

std::string* ReportWrite::wholeReport = nullptr;

struct SignalCase {
    const char* append;  ///< the answer to the append question
    int signal;          ///< sent while the report waits at the gate
};

class SignalWhileTheReportIsWritten : public ReportWrite,
                                      public ::testing::WithParamInterface<SignalCase> {};

TEST_P(SignalWhileTheReportIsWritten, LeavesTheOldFileOrTheWholeNewOne) {
    const SignalCase& c = GetParam();
    const bool append = c.append[0] == 'y';
    const e2e::StartedRun run = startHeld(c.append);
    ASSERT_EQ(::kill(run.pid, c.signal), 0);
    if (c.signal == SIGKILL) {
        // Killed at once, before its report reached the file.
        EXPECT_EQ(e2e::finishRedirected(run, RUN_TIMEOUT_SECONDS).exitStatus, 128 + SIGKILL);
        EXPECT_EQ(e2e::readFile(dir + "/res.txt"), EARLIER_REPORT);
        EXPECT_FALSE(e2e::fileExists(dir + "/talven.log"));
        return;
    }
    // Any other end signal waits for the report and the log line.
    gate.open();
    const e2e::RunResult result = e2e::finishRedirected(run, RUN_TIMEOUT_SECONDS);
    EXPECT_EQ(result.exitStatus, 128 + c.signal) << result.err;
    EXPECT_EQ(results(), append ? EARLIER_REPORT + *wholeReport : *wholeReport);
    EXPECT_EQ(log().size(), 82u) << log();
    EXPECT_EQ(entries(dir), (std::set<std::string>{"example.dat", "res.txt", "talven.log"}));
}

std::vector<SignalCase> signalCases() {
    std::vector<SignalCase> cases;
    for (const char* append : {"n", "y"}) {
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
            cases.push_back({append, signal});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalWhileTheReportIsWritten, ::testing::ValuesIn(signalCases()),
                         [](const auto& info) {
                             return std::string(info.param.append[0] == 'y' ? "Append"
                                                                            : "Overwrite") +
                                    sigabbrev_np(info.param.signal);
                         });

class SecondRun : public ReportWrite, public ::testing::WithParamInterface<const char*> {};

TEST_P(SecondRun, OnTheSameResultsFileIsRefusedWhileTheFirstWrites) {
    const bool append = GetParam()[0] == 'y';
    const e2e::StartedRun first = startHeld(GetParam());
    const e2e::RunResult second =
        e2e::runRedirected(answers(GetParam()), dir, {}, RUN_TIMEOUT_SECONDS);
    EXPECT_EQ(second.exitStatus, 1);
    EXPECT_EQ(second.err, "Results file in use by another run\nin res.txt\n");
    EXPECT_FALSE(e2e::fileExists(dir + "/talven.log"));
    gate.open();
    EXPECT_EQ(e2e::finishRedirected(first, RUN_TIMEOUT_SECONDS).exitStatus, 0);
    EXPECT_EQ(results(), append ? EARLIER_REPORT + *wholeReport : *wholeReport);
    EXPECT_EQ(log().size(), 82u) << log();

    // Once the first run is done, the next one writes as usual.
    EXPECT_EQ(e2e::runRedirected(answers(GetParam()), dir, {}, RUN_TIMEOUT_SECONDS).exitStatus, 0);
    EXPECT_EQ(results(), append ? EARLIER_REPORT + *wholeReport + *wholeReport : *wholeReport);
    EXPECT_EQ(log().size(), 2 * 82u) << log();
}

INSTANTIATE_TEST_SUITE_P(Modes, SecondRun, ::testing::Values("n", "y"), [](const auto& info) {
    return std::string(info.param[0] == 'y' ? "Append" : "Overwrite");
});

}  // namespace

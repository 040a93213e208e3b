// The faults of the outputs met one at a time: a second run on an output
// that did not exist, a run killed while a text goes in place, a failing
// rename of one of several outputs, a command with nothing to fit and
// --check, the files a killed run leaves beside an output, a failing look at
// a link or at a file's flags, control bytes of a data file in a message,
// and totals too large for an integer.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace {

constexpr int RUN_TIMEOUT_SECONDS = 20;

const std::string OLD_TEXT = "an earlier text\r\n";
/// Longer than any new text, so that a text written over it must also cut it.
const std::string LONG_OLD(6000, '@');

std::string exampleDir(const std::string& tag) {
    const std::string dir = e2e::makeTempDir(tag);
    e2e::copyExample("example.dat", dir);
    return dir;
}

e2e::RunResult run(const std::string& dir, const e2e::Launch& launch) {
    return e2e::finishRedirected(e2e::startProgram(launch, dir), RUN_TIMEOUT_SECONDS);
}

e2e::Launch command(const std::vector<std::string>& arguments,
                    const std::vector<std::string>& env = {}) {
    e2e::Launch launch;
    launch.arguments = {"fit"};
    launch.arguments.insert(launch.arguments.end(), arguments.begin(), arguments.end());
    launch.env = env;
    return launch;
}

e2e::Launch dialogue(const std::string& answers, const std::vector<std::string>& env = {}) {
    e2e::Launch launch;
    launch.input = answers;
    launch.env = env;
    return launch;
}

/// One failing call (tests/support/fail_call.cpp): the at-th call of kind on
/// a file whose path contains part.
std::vector<std::string> failing(const std::string& kind, int at, const std::string& part) {
    return {std::string("LD_PRELOAD=") + e2e::failCallLibrary(), "TALVEN_FAIL_PART=" + part,
            "TALVEN_FAIL_CALL=" + kind, "TALVEN_FAIL_AT=" + std::to_string(at),
            "ASAN_OPTIONS=verify_asan_link_order=0"};
}

/// The hidden files of dir (none but the program's own would be there).
std::vector<std::string> hiddenFiles(const std::string& dir) {
    std::vector<std::string> names;
    for (const std::string& name : e2e::directoryEntries(dir)) {
        if (name[0] == '.') {
            names.push_back(name);
        }
    }
    return names;
}

bool isLink(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// --- A new output is held from the check to the commit -----------------------

// The first run waits at its first write to the output, which did not exist
// when it started: a second run naming it is refused as for an existing
// file, and the first one's text lands whole.
TEST(NewOutputs, ASecondRunIsRefusedUntilTheFirstIsDone) {
    for (const char* option : {"-o", "--posterior", "--estimates", "--plot"}) {
        SCOPED_TRACE(option);
        const std::string dir = exampleDir("faults-new-held");
        e2e::WriteGate gate;
        const std::vector<std::string> arguments = {"example.dat", "-c", "2", option, "new.out"};
        const e2e::StartedRun first =
            e2e::startProgram(command(arguments, gate.environment("new.out")), dir);
        ASSERT_TRUE(gate.waitUntilHeld());
        const e2e::RunResult second = run(dir, command(arguments));
        EXPECT_EQ(second.exitStatus, 1);
        EXPECT_EQ(second.err, "talven: new.out: Results file in use by another run\n");
        gate.open();
        const e2e::RunResult done = e2e::finishRedirected(first, RUN_TIMEOUT_SECONDS);
        EXPECT_EQ(done.exitStatus, 0) << done.err;
        EXPECT_GT(e2e::readFile(dir + "/new.out").size(), 100u);
        EXPECT_TRUE(hiddenFiles(dir).empty());
    }
}

// --- A text in place: the old text whole or the new text whole ------------

struct KilledInPlace {
    const char* name;
    e2e::Launch killed;  ///< writes the file in place, killed after its first write
    e2e::Launch next;    ///< names the file as an output and writes nothing
    const char* file;
};

class KilledInPlaceWrite : public ::testing::TestWithParam<KilledInPlace> {};

// Killed with the new text written over part of the old one and not yet cut:
// the copy of the old text beside the file puts it back at the next run.
TEST_P(KilledInPlaceWrite, IsPutBackByTheNextRun) {
    const KilledInPlace& c = GetParam();
    const std::string dir = exampleDir("faults-killed-in-place");
    const std::string path = dir + "/" + c.file;
    e2e::writeFile(path, LONG_OLD);
    ASSERT_EQ(link(path.c_str(), (dir + "/second-name").c_str()), 0);
    e2e::WriteGate gate;
    e2e::Launch killed = c.killed;
    killed.env = gate.environment(std::string("/") + c.file);
    killed.env.push_back("TALVEN_GATE_AFTER=1");
    const e2e::StartedRun started = e2e::startProgram(killed, dir);
    ASSERT_TRUE(gate.waitUntilHeld());
    kill(started.pid, SIGKILL);
    EXPECT_EQ(e2e::finishRedirected(started, RUN_TIMEOUT_SECONDS).exitStatus, 128 + SIGKILL);
    ASSERT_NE(e2e::readFile(path), LONG_OLD) << "killed after part of the new text";

    run(dir, c.next);
    EXPECT_EQ(e2e::readFile(path), LONG_OLD);
    EXPECT_EQ(e2e::readFile(dir + "/second-name"), LONG_OLD);
    EXPECT_TRUE(hiddenFiles(dir).empty());
}

const KilledInPlace KILLED[] = {
    {"ResultsFile", dialogue("\nexample.dat\nres.txt\nn\n4\n2\n"),
     dialogue("\nexample.dat\nres.txt\nn\n0\n"), "res.txt"},
    {"Posterior", command({"example.dat", "-c", "2", "--posterior", "p.csv"}),
     command({"absent.dat", "--posterior", "p.csv"}), "p.csv"},
};

INSTANTIATE_TEST_SUITE_P(Outputs, KilledInPlaceWrite, ::testing::ValuesIn(KILLED),
                         [](const auto& info) { return std::string(info.param.name); });

// A cut that fails leaves the old text, not the new one followed by the old
// one's tail.
TEST(InPlace, AFailingCutLeavesTheOldText) {
    const std::string dir = exampleDir("faults-cut");
    e2e::writeFile(dir + "/res.txt", LONG_OLD);
    ASSERT_EQ(link((dir + "/res.txt").c_str(), (dir + "/second-name").c_str()), 0);
    const e2e::RunResult result = run(
        dir, dialogue("\nexample.dat\nres.txt\nn\n4\n2\n", failing("ftruncate", 1, "/res.txt")));
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "Device I/O error\nin res.txt\n");
    EXPECT_EQ(e2e::readFile(dir + "/res.txt"), LONG_OLD);
    EXPECT_TRUE(hiddenFiles(dir).empty());
}

// --- Every output replaced, or none ----------------------------------------

// The second rename fails: the first output is taken back, standard output
// (written last) gets nothing, and the message names every output.
TEST(AllOrNone, AFailingRenameOfTheSecondOutputTakesTheFirstBack) {
    const std::string dir = exampleDir("faults-rename");
    e2e::writeFile(dir + "/r.txt", OLD_TEXT);
    e2e::writeFile(dir + "/p.csv", OLD_TEXT);
    const e2e::RunResult result = run(dir, command({"example.dat", "-c", "2", "-o", "r.txt",
                                                    "--posterior", "p.csv", "--estimates", "e.csv"},
                                                   failing("rename", 1, "/p.csv")));
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err,
              "talven: p.csv: cannot be written\n"
              "talven: r.txt: kept as it was\n"
              "talven: e.csv: not made\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(e2e::readFile(dir + "/r.txt"), OLD_TEXT);
    EXPECT_EQ(e2e::readFile(dir + "/p.csv"), OLD_TEXT);
    EXPECT_FALSE(e2e::fileExists(dir + "/e.csv"));
    EXPECT_TRUE(hiddenFiles(dir).empty());
}

// --- Nothing to fit; --check ----------------------------------------------

struct Checked {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    const char* err;
};

class CheckOnly : public ::testing::TestWithParam<Checked> {};

// Nothing is fitted and no output touched: an old one keeps its text, a new
// one is not made.
TEST_P(CheckOnly, SaysWhatARunWouldRefuseAndWritesNothing) {
    const Checked& c = GetParam();
    const std::string dir = exampleDir("faults-check");
    e2e::writeFile(dir + "/example.con", "-1 -1 -1\n0.05 -1 0.95\n");
    e2e::writeFile(dir + "/r.txt", OLD_TEXT);
    e2e::writeFile(dir + "/talven.log", OLD_TEXT);
    std::vector<std::string> arguments = c.arguments;
    for (const char* output : {"-o", "r.txt", "--posterior", "new.csv", "--log"}) {
        arguments.push_back(output);
    }
    const e2e::RunResult result = run(dir, command(arguments));
    EXPECT_EQ(result.exitStatus, c.status);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(e2e::readFile(dir + "/r.txt"), OLD_TEXT);
    EXPECT_EQ(e2e::readFile(dir + "/talven.log"), OLD_TEXT);
    EXPECT_FALSE(e2e::fileExists(dir + "/new.csv"));
}

const Checked CHECKS[] = {
    {"AllWell", {"example.dat", "-c", "1-3", "-k", "3=example.con", "--check"}, 0, ""},
    {"MissingData",
     {"example.dat", "absent.dat", "--check"},
     1,
     "talven: absent.dat: File not found\n"},
    {"NothingToFit",
     {"example.dat", "-c", "4-5", "--check"},
     1,
     "talven: nothing fitted: every model needs constraints (see -k)\n"},
    // Without --check the run stops alike, its outputs untouched.
    {"NothingFitted",
     {"example.dat", "-c", "4-5"},
     1,
     "talven: nothing fitted: every model needs constraints (see -k)\n"},
    {"BadConstraints",
     {"example.dat", "-c", "3", "-k", "absent.con", "--check"},
     1,
     "talven: absent.con: File not found\n"},
};

INSTANTIATE_TEST_SUITE_P(Requests, CheckOnly, ::testing::ValuesIn(CHECKS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CheckOnly, RefusesAnOutputAnotherRunHolds) {
    const std::string dir = exampleDir("faults-check-held");
    e2e::writeFile(dir + "/r.txt", OLD_TEXT);
    const int held = open((dir + "/r.txt").c_str(), O_RDWR);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const e2e::RunResult result = run(dir, command({"example.dat", "--check", "-o", "r.txt"}));
    close(held);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "talven: r.txt: Results file in use by another run\n");
}

// --- Files left beside an output by a killed run ----------------------------

// Only the files whose run is gone (their lock free) go; a copy of an old
// text goes back into its file first. A live run's file and the user's own
// files of like names stay.
TEST(StaleFiles, OfAKilledRunAreRemovedAndAnOldTextPutBack) {
    const std::string dir = exampleDir("faults-stale");
    e2e::writeFile(dir + "/r.txt", OLD_TEXT);
    for (const char* name : {".r.txt.talven-AbCdEf", ".r.txt.talven-kept-AbCdEf", ".r.txt.backup",
                             ".r.txt.talven-live00", ".p.csv.talven-old-AbCdEf"}) {
        e2e::writeFile(dir + "/" + name, LONG_OLD);
    }
    const int live = open((dir + "/.r.txt.talven-live00").c_str(), O_RDWR);
    ASSERT_EQ(flock(live, LOCK_EX), 0);
    // The posterior was being written in place over its old text.
    e2e::writeFile(dir + "/p.csv", "new text over the old");
    ASSERT_EQ(link((dir + "/p.csv").c_str(), (dir + "/second-name").c_str()), 0);

    const e2e::RunResult result =
        run(dir, command({"absent.dat", "-o", "r.txt", "--posterior", "p.csv"}));
    close(live);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "talven: absent.dat: File not found\n");
    EXPECT_EQ(hiddenFiles(dir),
              (std::vector<std::string>{".r.txt.backup", ".r.txt.talven-live00"}));
    EXPECT_EQ(e2e::readFile(dir + "/p.csv"), LONG_OLD);
    EXPECT_EQ(e2e::readFile(dir + "/second-name"), LONG_OLD);
    EXPECT_EQ(e2e::readFile(dir + "/r.txt"), OLD_TEXT);
}

// --- A failing look at a link or at a file's flags ---------------------------

// The link cannot be looked at: it stays a link, its target gets the text
// in place (or keeps its old one and the run says so).
TEST(FailingLooks, AFailingLstatOfALinkedOutputKeepsTheLink) {
    const std::string dir = exampleDir("faults-lstat");
    e2e::writeFile(dir + "/target.svg", OLD_TEXT);
    ASSERT_EQ(symlink("target.svg", (dir + "/plot.svg").c_str()), 0);
    const e2e::RunResult result = run(dir, command({"example.dat", "-c", "2", "--plot", "plot.svg"},
                                                   failing("lstat", 1, "/plot.svg")));
    EXPECT_TRUE(isLink(dir + "/plot.svg"));
    const std::string text = e2e::readFile(dir + "/target.svg");
    if (result.exitStatus == 0) {
        EXPECT_NE(text.find("</svg>"), std::string::npos) << text;
        EXPECT_NE(text, OLD_TEXT);
    } else {
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(text, OLD_TEXT);
    }
    EXPECT_TRUE(hiddenFiles(dir).empty());
}

// F_GETFL fails: its -1 must not be taken for flags (every flag set on
// the descriptor). The output is refused at its check, its file kept.
TEST(FailingLooks, AFailingGetOfTheFlagsRefusesTheOutput) {
    const std::string dir = exampleDir("faults-getfl");
    e2e::writeFile(dir + "/r.txt", OLD_TEXT);
    const e2e::RunResult result =
        run(dir, command({"example.dat", "-c", "2", "-o", "r.txt"}, failing("fcntl", 1, "/r.txt")));
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "talven: r.txt: Device I/O error\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(e2e::readFile(dir + "/r.txt"), OLD_TEXT);
}

// --- Messages and figures ----------------------------------------------------

TEST(Messages, ControlBytesOfADataFileAreWrittenAsEscapes) {
    const std::string dir = exampleDir("faults-control");
    e2e::writeFile(dir + "/bad.dat", "Title\n30 20 \x1b[2J 15\n");
    const e2e::RunResult result = run(dir, command({"bad.dat"}));
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err.find('\x1b'), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("\\x1b[2J"), std::string::npos) << result.err;
}

// A total of cases beyond any integer is written whole, without decimals
// (its test for a whole number converted it to an integer type).
TEST(Figures, TotalsBeyondAnyIntegerAreWholeNumbers) {
    const std::string dir = exampleDir("faults-huge");
    e2e::writeFile(dir + "/huge.dat", "Huge\n1e119 1e119 1e119 1e119\n");
    const e2e::RunResult result = run(dir, command({"huge.dat", "-c", "1"}));
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    const std::size_t at = result.out.find("cases =");
    ASSERT_NE(at, std::string::npos) << result.out;
    // The number may be wrapped onto the next line.
    const std::string cases = result.out.substr(at, result.out.find("\n\n", at) - at);
    EXPECT_NE(cases.find("3999999999999999776"), std::string::npos) << cases;
    EXPECT_EQ(cases.find('.'), std::string::npos) << cases;
}

}  // namespace

// The ways an output used to lose data, one group each: a command with
// nothing fitted, the run log named as an output, two outputs on one file,
// the posterior and the picture against another run, outputs that are not
// all written, texts written in place on a full disk, a run log that leads
// to an input file, and names as long as a directory allows.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace {

constexpr int RUN_TIMEOUT_SECONDS = 20;

const std::string OLD_REPORT = "an earlier report\r\n";
const std::string OLD_LOG = "01-02-03 04:05 An earlier run\r\n";

std::string exampleDir(const std::string& tag) {
    const std::string dir = e2e::makeTempDir(tag);
    chmod(dir.c_str(), 0777);
    e2e::copyExample("example.dat", dir);
    chmod((dir + "/example.dat").c_str(), 0644);
    return dir;
}

e2e::RunResult run(const std::string& dir, const e2e::Launch& launch) {
    return e2e::finishRedirected(e2e::startProgram(launch, dir), RUN_TIMEOUT_SECONDS);
}

/// `talven fit` with the arguments after "fit".
e2e::RunResult fit(const std::string& dir, std::vector<std::string> arguments,
                   const std::vector<std::string>& env = {}) {
    e2e::Launch launch;
    arguments.insert(arguments.begin(), "fit");
    launch.arguments = arguments;
    launch.env = env;
    return run(dir, launch);
}

std::string answers(const std::string& results, const std::string& append = "n") {
    return "\nexample.dat\n" + results + "\n" + append + "\n4\n2\n";
}

/// The interactive program from a file of answers.
e2e::RunResult interactive(const std::string& dir, const std::string& input,
                           const std::vector<std::string>& env = {}, bool unprivileged = false) {
    e2e::Launch launch;
    launch.input = input;
    launch.env = env;
    launch.unprivileged = unprivileged;
    return run(dir, launch);
}

std::string exampleData() {
    return e2e::readFile(std::string(e2e::examplesDir()) + "/example.dat");
}

/// An advisory lock on path, as a run holds its results file.
struct HeldLock {
    int descriptor = -1;
    explicit HeldLock(const std::string& path) {
        descriptor = open(path.c_str(), O_RDWR);
        EXPECT_GE(descriptor, 0) << path;
        EXPECT_EQ(flock(descriptor, LOCK_EX), 0);
    }
    ~HeldLock() { close(descriptor); }
};

// --- Nothing fitted: the outputs are checked all the same -------------------

// With every model needing constraints the report file gets the checks any
// report gets, and then nothing is written.
TEST(NothingFitted, TheReportIsStillCheckedAndLocked) {
    const std::string dir = exampleDir("faults-nothing");
    e2e::writeFile(dir + "/r.txt", OLD_REPORT);
    e2e::writeFile(dir + "/talven.log", OLD_LOG);
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
    {
        HeldLock other(dir + "/r.txt");
        const e2e::RunResult locked = fit(dir, {"example.dat", "-c", "4-5", "-o", "r.txt"});
        EXPECT_EQ(locked.exitStatus, 1);
        EXPECT_EQ(locked.err, "talven: r.txt: Results file in use by another run\n");
    }
    EXPECT_EQ(e2e::readFile(dir + "/r.txt"), OLD_REPORT);
    const e2e::RunResult log = fit(dir, {"example.dat", "-c", "4-5", "-o", "talven.log"});
    EXPECT_EQ(log.exitStatus, 1);
    EXPECT_EQ(log.err, "talven: talven.log: Results file is the run log\n");
    EXPECT_EQ(e2e::readFile(dir + "/talven.log"), OLD_LOG);
    const e2e::RunResult fifo = fit(dir, {"example.dat", "-c", "4-5", "-o", "fifo"});
    EXPECT_EQ(fifo.exitStatus, 1) << "refused without waiting for a reader";
    EXPECT_EQ(fifo.err, "talven: fifo: Path/File access error\n");

    // Nothing fitted is no success: the run says so and touches no output.
    const e2e::RunResult plain =
        fit(dir, {"example.dat", "-c", "4-5", "-o", "r.txt", "--posterior", "new.csv", "--log"});
    EXPECT_EQ(plain.exitStatus, 1);
    EXPECT_EQ(plain.err, "talven: nothing fitted: every model needs constraints (see -k)\n");
    EXPECT_EQ(e2e::readFile(dir + "/r.txt"), OLD_REPORT);
    EXPECT_FALSE(e2e::fileExists(dir + "/new.csv"));
    EXPECT_EQ(e2e::readFile(dir + "/talven.log"), OLD_LOG);
}

// An interactive run appending to its results file holds it from its
// question to its last byte: a command run meanwhile is refused, and the
// interactive report lands after the old text.
TEST(NothingFitted, AnInteractiveAppendRunKeepsItsResultsFile) {
    const std::string dir = exampleDir("faults-nothing-append");
    e2e::writeFile(dir + "/res.txt", OLD_REPORT);
    e2e::WriteGate gate;
    e2e::Launch held;
    held.input = answers("res.txt", "y");
    held.env = gate.environment("res.txt");
    const e2e::StartedRun first = e2e::startProgram(held, dir);
    ASSERT_TRUE(gate.waitUntilHeld());
    const e2e::RunResult second = fit(dir, {"example.dat", "-c", "4-5", "-o", "res.txt"});
    EXPECT_EQ(second.exitStatus, 1);
    EXPECT_EQ(second.err, "talven: res.txt: Results file in use by another run\n");
    gate.open();
    EXPECT_EQ(e2e::finishRedirected(first, RUN_TIMEOUT_SECONDS).exitStatus, 0);
    const std::string results = e2e::readFile(dir + "/res.txt");
    EXPECT_EQ(results.rfind(OLD_REPORT + "               TALVEN -- ESTIMATE", 0), 0u) << results;
}

// --- The run log is no output ----------------------------------------------

TEST(RunLogAsOutput, IsRefusedByEveryNameAndEveryOption) {
    const std::string dir = exampleDir("faults-log-output");
    e2e::writeFile(dir + "/talven.log", OLD_LOG);
    ASSERT_EQ(symlink("talven.log", (dir + "/symbolic.txt").c_str()), 0);
    ASSERT_EQ(link((dir + "/talven.log").c_str(), (dir + "/hard.txt").c_str()), 0);
    mkdir((dir + "/sub").c_str(), 0755);
    for (const char* option : {"-o", "--posterior", "--plot"}) {
        for (const char* name :
             {"talven.log", "./talven.log", "sub/../talven.log", "symbolic.txt", "hard.txt"}) {
            SCOPED_TRACE(std::string(option) + " " + name);
            const e2e::RunResult refused = fit(dir, {"example.dat", "-c", "2", option, name});
            EXPECT_EQ(refused.exitStatus, 1);
            EXPECT_EQ(refused.err,
                      std::string("talven: ") + name + ": Results file is the run log\n");
            EXPECT_EQ(refused.out, "");
            EXPECT_EQ(e2e::readFile(dir + "/talven.log"), OLD_LOG);
        }
    }
    const e2e::RunResult logged = fit(dir, {"example.dat", "-c", "2", "-o", "talven.log", "--log"});
    EXPECT_EQ(logged.exitStatus, 1);
    EXPECT_EQ(logged.err, "talven: talven.log: Results file is the run log\n");
    EXPECT_EQ(e2e::readFile(dir + "/talven.log"), OLD_LOG) << "no report, no line";
}

// --- Two outputs on one file ------------------------------------------------

TEST(TwoOutputsOnOneFile, AreRefusedBeforeAnythingIsFitted) {
    const std::string dir = exampleDir("faults-twice");
    e2e::writeFile(dir + "/kept.txt", OLD_REPORT);
    ASSERT_EQ(symlink("kept.txt", (dir + "/other.txt").c_str()), 0);
    const struct {
        std::vector<std::string> arguments;
        const char* error;
    } cases[] = {
        {{"-o", "s.txt", "--posterior", "s.txt"}, "talven: s.txt: Two outputs name one file\n"},
        {{"--plot", "x", "--posterior", "./x"}, "talven: x: Two outputs name one file\n"},
        {{"-o", "kept.txt", "--plot", "other.txt"},
         "talven: other.txt: Two outputs name one file\n"},
        // Standard output is an output of the run too.
        {{"-o", "/dev/stdout"}, "talven: /dev/stdout: Two outputs name one file\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"example.dat", "-c", "1-2"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const e2e::RunResult refused = fit(dir, arguments);
        EXPECT_EQ(refused.exitStatus, 1) << c.error;
        EXPECT_EQ(refused.err, c.error);
        EXPECT_EQ(refused.out, "");
    }
    EXPECT_FALSE(e2e::fileExists(dir + "/s.txt"));
    EXPECT_FALSE(e2e::fileExists(dir + "/x"));
    EXPECT_EQ(e2e::readFile(dir + "/kept.txt"), OLD_REPORT);
    // A device takes both texts.
    EXPECT_EQ(
        fit(dir, {"example.dat", "-c", "2", "-o", "/dev/null", "--plot", "/dev/null"}).exitStatus,
        0);
}

// --- The posterior and the picture against another run ------------------------

TEST(PosteriorAndPlot, AFileAnotherRunHoldsIsRefusedAndKept) {
    const std::string dir = exampleDir("faults-posterior-lock");
    for (const char* option : {"--posterior", "--plot"}) {
        SCOPED_TRACE(option);
        e2e::writeFile(dir + "/held.txt", OLD_REPORT);
        HeldLock other(dir + "/held.txt");
        const e2e::RunResult refused = fit(dir, {"example.dat", "-c", "2", option, "held.txt"});
        EXPECT_EQ(refused.exitStatus, 1);
        EXPECT_EQ(refused.err, "talven: held.txt: Results file in use by another run\n");
        EXPECT_EQ(e2e::readFile(dir + "/held.txt"), OLD_REPORT);
    }
}

// --- All outputs or none --------------------------------------------------------

TEST(AllOrNothing, AFailingOutputOrStandardOutputLeavesTheReportAsItWas) {
    const std::string dir = exampleDir("faults-all");
    e2e::writeFile(dir + "/r.txt", OLD_REPORT);
    e2e::writeFile(dir + "/talven.log", OLD_LOG);
    const e2e::RunResult posterior =
        fit(dir, {"example.dat", "-c", "2", "-o", "r.txt", "--posterior", "/dev/full", "--log"});
    EXPECT_EQ(posterior.exitStatus, 1);
    EXPECT_EQ(posterior.err,
              "talven: /dev/full: cannot be written\n"
              "talven: r.txt: kept as it was\n"
              "talven: talven.log: kept as it was\n");
    EXPECT_EQ(posterior.out, "");
    EXPECT_EQ(e2e::readFile(dir + "/r.txt"), OLD_REPORT);
    EXPECT_EQ(e2e::readFile(dir + "/talven.log"), OLD_LOG);

    e2e::Launch full;
    full.arguments = {"fit", "example.dat", "-c", "2", "-o", "r.txt", "--log"};
    full.standardOutput = "/dev/full";
    const e2e::RunResult output = run(dir, full);
    EXPECT_EQ(output.exitStatus, 1);
    EXPECT_EQ(output.err,
              "talven: standard output: cannot be written\n"
              "talven: r.txt: kept as it was\n"
              "talven: talven.log: kept as it was\n");
    EXPECT_EQ(e2e::readFile(dir + "/r.txt"), OLD_REPORT);
    EXPECT_EQ(e2e::readFile(dir + "/talven.log"), OLD_LOG);

    // A run log the run would have made is not left behind empty.
    ASSERT_EQ(unlink((dir + "/talven.log").c_str()), 0);
    EXPECT_EQ(run(dir, full).exitStatus, 1);
    EXPECT_FALSE(e2e::fileExists(dir + "/talven.log"));
}

// --- Texts written in place on a full disk ---------------------------------------

// No file can be made beside a results file in a directory the user may not
// write: the report goes in place, and on a full disk the space it needs
// beyond the old file is not there, so the old file stays whole.
TEST(FullDiskInPlace, ReadOnlyDirectoryKeepsTheOldResultsOrTakesTheWholeReport) {
    for (const std::string& old : {std::string("old\r\n"), std::string(5000, '@') + "\r\n"}) {
        SCOPED_TRACE(old.size());
        const std::string dir = exampleDir("faults-full-inplace");
        ASSERT_EQ(mkdir((dir + "/locked").c_str(), 0777), 0);
        chmod((dir + "/locked").c_str(), 0777);
        e2e::writeFile(dir + "/locked/res.txt", old);
        chmod((dir + "/locked/res.txt").c_str(), 0666);
        ASSERT_EQ(chmod((dir + "/locked").c_str(), 0555), 0);
        const e2e::RunResult result = interactive(dir, answers("locked/res.txt"),
                                                  e2e::fullDiskEnvironment(dir + "/locked/"), true);
        ASSERT_NE(result.exitStatus, 125) << "could not drop privileges";
        const std::string results = e2e::readFile(dir + "/locked/res.txt");
        if (old.size() < 100) {
            // The report needs more than the old file's space.
            EXPECT_EQ(result.exitStatus, 1);
            EXPECT_EQ(result.err, "Disk full\nin locked/res.txt\n");
            EXPECT_EQ(results, old);
            EXPECT_FALSE(e2e::fileExists(dir + "/talven.log"));
        } else {
            // Overwriting the old bytes needs no new space.
            EXPECT_EQ(result.exitStatus, 0) << result.err;
            EXPECT_EQ(results.find('@'), std::string::npos);
            EXPECT_NE(results.find("4.  Classification Probabilities"), std::string::npos);
        }
    }
}

TEST(FullDiskInPlace, AnAppendThatDoesNotFitLeavesTheOldText) {
    const std::string dir = exampleDir("faults-full-append");
    ASSERT_EQ(mkdir((dir + "/full").c_str(), 0777), 0);
    e2e::writeFile(dir + "/full/res.txt", OLD_REPORT);
    // Room for part of the report, not the whole of it.
    const e2e::RunResult result = interactive(dir, answers("full/res.txt", "y"),
                                              e2e::fullDiskEnvironment(dir + "/full/", 1000));
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "Disk full\nin full/res.txt\n");
    EXPECT_EQ(e2e::readFile(dir + "/full/res.txt"), OLD_REPORT);
}

// Where no space can be reserved ahead, an append that fails part-way is
// cut back to the old end: the interactive results file and the run log.
TEST(FullDiskInPlace, AnAppendFailingPartWayIsCutBack) {
    const std::string dir = exampleDir("faults-full-cut");
    ASSERT_EQ(mkdir((dir + "/full").c_str(), 0777), 0);
    e2e::writeFile(dir + "/full/res.txt", OLD_REPORT);
    const std::vector<std::string> partWay = e2e::fullDiskEnvironment(dir + "/full/", 1000, false);
    const e2e::RunResult results = interactive(dir, answers("full/res.txt", "y"), partWay);
    EXPECT_EQ(results.exitStatus, 1);
    EXPECT_EQ(results.err, "Disk full\nin full/res.txt\n");
    EXPECT_EQ(e2e::readFile(dir + "/full/res.txt"), OLD_REPORT);

    // The log line of a run in the full directory: 82 bytes, 40 free.
    e2e::copyExample("example.dat", dir + "/full");
    e2e::writeFile(dir + "/full/talven.log", OLD_LOG);
    const e2e::RunResult logged = fit(dir + "/full", {"example.dat", "-c", "2", "--log"},
                                      e2e::fullDiskEnvironment(dir + "/full/", 40, false));
    EXPECT_EQ(logged.exitStatus, 1);
    EXPECT_EQ(logged.err, "talven: talven.log: Disk full\n");
    EXPECT_EQ(e2e::readFile(dir + "/full/talven.log"), OLD_LOG);
}

// --- A run log that leads to an input file -----------------------------------

TEST(RunLogIsAnInput, TheCommandLineRefusesItBeforeFitting) {
    const std::string dir = exampleDir("faults-log-input");
    e2e::writeFile(dir + "/example.con", "-1 -1 -1\n0.05 -1 0.95\n");
    for (const char* input : {"example.dat", "example.con"}) {
        SCOPED_TRACE(input);
        unlink((dir + "/talven.log").c_str());
        ASSERT_EQ(symlink(input, (dir + "/talven.log").c_str()), 0);
        const e2e::RunResult refused =
            fit(dir, {"example.dat", "-c", "2-3", "-k", "3=example.con", "--log"});
        EXPECT_EQ(refused.exitStatus, 1);
        EXPECT_EQ(refused.err, "talven: talven.log: Run log is an input file\n");
        EXPECT_EQ(refused.out, "");
    }
    EXPECT_EQ(e2e::readFile(dir + "/example.dat"), exampleData());
    EXPECT_EQ(e2e::readFile(dir + "/example.con"), "-1 -1 -1\n0.05 -1 0.95\n");
}

TEST(RunLogIsAnInput, TheInteractiveProgramRefusesItWhenTheInputIsNamed) {
    const std::string dir = exampleDir("faults-log-input-dialogue");
    e2e::writeFile(dir + "/example.con", "-1 -1 -1\n0.05 -1 0.95\n");
    ASSERT_EQ(symlink("example.dat", (dir + "/talven.log").c_str()), 0);
    const e2e::RunResult data = interactive(dir, answers("res.txt"));
    EXPECT_EQ(data.exitStatus, 1);
    EXPECT_EQ(data.err, "Run log is an input file\nin talven.log\n");
    EXPECT_FALSE(e2e::fileExists(dir + "/res.txt")) << "refused at the data file's question";

    ASSERT_EQ(unlink((dir + "/talven.log").c_str()), 0);
    ASSERT_EQ(symlink("example.con", (dir + "/talven.log").c_str()), 0);
    const e2e::RunResult constraints =
        interactive(dir, "\nexample.dat\nres.txt\nn\n4\n3\nexample.con\n");
    EXPECT_EQ(constraints.exitStatus, 1);
    EXPECT_EQ(constraints.err, "Run log is an input file\nin talven.log\n");
    EXPECT_EQ(e2e::readFile(dir + "/example.dat"), exampleData());
    EXPECT_EQ(e2e::readFile(dir + "/example.con"), "-1 -1 -1\n0.05 -1 0.95\n");
}

// The log made a link to the data file while the run writes its report:
// the line is never written into the data file.
TEST(RunLogIsAnInput, ALinkMadeDuringTheRunIsNeverAppendedTo) {
    const std::string dir = exampleDir("faults-log-input-late");
    e2e::WriteGate gate;
    e2e::Launch held;
    held.input = answers("res.txt");
    held.env = gate.environment("res.txt");
    const e2e::StartedRun running = e2e::startProgram(held, dir);
    ASSERT_TRUE(gate.waitUntilHeld());
    ASSERT_EQ(symlink("example.dat", (dir + "/talven.log").c_str()), 0);
    gate.open();
    const e2e::RunResult result = e2e::finishRedirected(running, RUN_TIMEOUT_SECONDS);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "Run log is an input file\nin talven.log\n");
    EXPECT_EQ(e2e::readFile(dir + "/example.dat"), exampleData());
    EXPECT_NE(e2e::readFile(dir + "/res.txt").find("4.  Classification Probabilities"),
              std::string::npos);
}

// --- Names as long as the directory allows ------------------------------------

TEST(LongNames, ResultsAndOutputsOfTheLongestNameAreWritten) {
    const std::string dir = exampleDir("faults-long");
    const std::string name(255, 'r');
    const std::string other = std::string(250, 'p') + ".csv";
    const e2e::RunResult command =
        fit(dir, {"example.dat", "-c", "2", "-o", name, "--posterior", other});
    ASSERT_EQ(command.exitStatus, 0) << command.err;
    const std::string report = e2e::readFile(dir + "/" + name);
    EXPECT_NE(report.find("4.  Classification Probabilities"), std::string::npos);
    EXPECT_EQ(report.substr(report.size() - 4), "\r\n\r\n");
    EXPECT_NE(e2e::readFile(dir + "/" + other).find("classes,score"), std::string::npos);

    e2e::writeFile(dir + "/" + name, OLD_REPORT);
    const e2e::RunResult dialogue = interactive(dir, answers(name));
    ASSERT_EQ(dialogue.exitStatus, 0) << dialogue.err;
    EXPECT_EQ(e2e::readFile(dir + "/" + name).rfind("               TALVEN -- ESTIMATE", 0), 0u);
    // Nothing but the data, the outputs and the log: no file left beside them.
    std::set<std::string> names;
    if (DIR* listing = opendir(dir.c_str())) {
        while (const dirent* entry = readdir(listing)) {
            names.insert(entry->d_name);
        }
        closedir(listing);
    }
    EXPECT_EQ(names, (std::set<std::string>{".", "..", "example.dat", name, other, "talven.log"}));
}

}  // namespace

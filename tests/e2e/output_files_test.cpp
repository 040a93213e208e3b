// Every file a run writes, under every kind of place it may name: an
// existing file, a symbolic link, a hard link, a file in a directory the
// user may not write, a FIFO, a full disk, the run log and another output of
// the same run, for each output of the command line (-o, --posterior,
// --plot, --log) and for the interactive program's results question. Each
// case ends with the whole new text in every file, or with a refusal and
// every file exactly as it was; no file is ever left beside them. An end
// signal while any output is written waits for all of them.

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace {

constexpr int RUN_TIMEOUT_SECONDS = 20;

enum class Output { REPORT, POSTERIOR, PLOT, LOG, RESULTS };
enum class Place {
    EXISTING,
    SYMBOLIC_LINK,
    HARD_LINK,
    READ_ONLY_DIRECTORY,
    FIFO,
    FULL_DISK,
    RUN_LOG,
    OTHER_OUTPUT,
};

const char* const OUTPUT_NAMES[] = {"Report", "Posterior", "Plot", "Log", "Results"};
const char* const PLACE_NAMES[] = {"ExistingFile", "SymbolicLink", "HardLink", "ReadOnlyDirectory",
                                   "Fifo",         "FullDisk",     "RunLog",   "OtherOutput"};

/// The name each output has unless a case names it otherwise.
const std::map<Output, std::string> DEFAULT_NAMES = {{Output::REPORT, "r.txt"},
                                                     {Output::POSTERIOR, "p.csv"},
                                                     {Output::PLOT, "p.svg"},
                                                     {Output::LOG, "talven.log"},
                                                     {Output::RESULTS, "res.txt"}};

/// What stood in each file before the run.
const std::map<Output, std::string> OLD_TEXTS = {{Output::REPORT, "an old report\r\n"},
                                                 {Output::POSTERIOR, "old,posterior\n"},
                                                 {Output::PLOT, "<svg>old</svg>\n"},
                                                 {Output::LOG, "01-02-03 04:05 An earlier run\r\n"},
                                                 {Output::RESULTS, "old results\r\n"}};

/// The clock of a report (its date and time lines) and of log lines blanked.
std::string withoutClock(const std::string& text) {
    static const std::regex date("Date:  [0-9-]+");
    static const std::regex time("Time:  [0-9:]+");
    static const std::regex logClock("(^|\n)[0-9]{2}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2} ");
    std::string blanked = std::regex_replace(text, date, "Date:  DATE");
    blanked = std::regex_replace(blanked, time, "Time:  TIME");
    return std::regex_replace(blanked, logClock, "$1DATE TIME ");
}

/// The entries of a directory and of its subdirectories, as relative paths.
std::set<std::string> entries(const std::string& dir, const std::string& prefix = "") {
    std::set<std::string> names;
    if (DIR* listing = opendir((dir + "/" + prefix).c_str())) {
        while (const dirent* entry = readdir(listing)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") {
                continue;
            }
            names.insert(prefix + name);
            if (entry->d_type == DT_DIR) {
                for (const std::string& inner : entries(dir, prefix + name + "/")) {
                    names.insert(inner);
                }
            }
        }
        closedir(listing);
    }
    return names;
}

struct Case {
    Output output;
    Place place;
    std::string refusal;  ///< the whole of standard error; empty when every file is written
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << OUTPUT_NAMES[static_cast<int>(c.output)] << " "
        << PLACE_NAMES[static_cast<int>(c.place)];
}

/// What the outputs hold after an undisturbed run, clock blanked.
struct Reference {
    std::map<Output, std::string> texts;  ///< per output; the log as its new line alone
    std::string standardOutput;           ///< of the command line
};

std::vector<std::string> fitArguments(const std::map<Output, std::string>& names) {
    return {"fit",         "example.dat",
            "-c",          "2",
            "-o",          names.at(Output::REPORT),
            "--posterior", names.at(Output::POSTERIOR),
            "--plot",      names.at(Output::PLOT),
            "--log"};
}

std::string interactiveAnswers(const std::string& results) {
    return "\nexample.dat\n" + results + "\nn\n4\n2\n";
}

/// The outputs of undisturbed runs, made once for all cases.
class ReferenceRuns : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (reference != nullptr) {
            return;
        }
        reference = new Reference;
        const std::string dir = e2e::makeTempDir("outputs-reference");
        e2e::copyExample("example.dat", dir);
        e2e::Launch fit;
        fit.arguments = fitArguments(DEFAULT_NAMES);
        const e2e::RunResult run =
            e2e::finishRedirected(e2e::startProgram(fit, dir), RUN_TIMEOUT_SECONDS);
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        reference->standardOutput = run.out;
        for (Output output : {Output::REPORT, Output::POSTERIOR, Output::PLOT, Output::LOG}) {
            reference->texts[output] =
                withoutClock(e2e::readFile(dir + "/" + DEFAULT_NAMES.at(output)));
        }
        ASSERT_EQ(unlink((dir + "/talven.log").c_str()), 0);
        e2e::Launch interactive;
        interactive.input = interactiveAnswers("res.txt");
        ASSERT_EQ(e2e::finishRedirected(e2e::startProgram(interactive, dir), RUN_TIMEOUT_SECONDS)
                      .exitStatus,
                  0);
        reference->texts[Output::RESULTS] = withoutClock(e2e::readFile(dir + "/res.txt"));
        ASSERT_EQ(withoutClock(e2e::readFile(dir + "/talven.log")), reference->texts[Output::LOG]);
    }

    static Reference* reference;
};

Reference* ReferenceRuns::reference = nullptr;

class OutputFiles : public ReferenceRuns, public ::testing::WithParamInterface<Case> {};

/// A case's directory, names and the run to start.
struct Setting {
    std::string base;                     ///< every file of the case lies below it
    std::string workDir;                  ///< the program's working directory
    std::map<Output, std::string> names;  ///< as given to the program
    std::map<Output, std::string> paths;  ///< where each output's text lands
    e2e::Launch launch;                   ///< the run
};

/// The subdirectory a place puts the output in, if any.
std::string subdirectoryOf(Place place) {
    switch (place) {
        case Place::READ_ONLY_DIRECTORY:
            return "locked";
        case Place::FULL_DISK:
            return "full";
        default:
            return "";
    }
}

Setting settingOf(const Case& c) {
    Setting s;
    s.base = e2e::makeTempDir("outputs");
    chmod(s.base.c_str(), 0777);
    const std::string sub = subdirectoryOf(c.place);
    const std::string targetDir = sub.empty() ? s.base : s.base + "/" + sub;
    if (!sub.empty()) {
        mkdir(targetDir.c_str(), 0777);
        chmod(targetDir.c_str(), 0777);
    }
    // The run log lives in the working directory.
    s.workDir = c.output == Output::LOG ? targetDir : s.base;
    e2e::copyExample("example.dat", s.workDir);
    chmod((s.workDir + "/example.dat").c_str(), 0644);
    for (const auto& [output, name] : DEFAULT_NAMES) {
        const bool inWorkDir = output == Output::LOG || s.workDir == s.base;
        s.names[output] = inWorkDir ? name : s.base + "/" + name;
        s.paths[output] = output == Output::LOG ? s.workDir + "/" + name : s.base + "/" + name;
    }
    std::string& target = s.names[c.output];
    if (!sub.empty() && c.output != Output::LOG) {
        target = sub + "/" + DEFAULT_NAMES.at(c.output);
        s.paths[c.output] = targetDir + "/" + DEFAULT_NAMES.at(c.output);
    }
    if (c.place == Place::RUN_LOG) {
        target = "talven.log";
    } else if (c.place == Place::OTHER_OUTPUT) {
        target = DEFAULT_NAMES.at(c.output == Output::REPORT ? Output::POSTERIOR : Output::REPORT);
    }
    if (c.output == Output::RESULTS) {
        s.launch.input = interactiveAnswers(target);
    } else {
        s.launch.arguments = fitArguments(s.names);
    }
    return s;
}

/// Puts every output's old text in place, the one under test as its place
/// has it.
void prepareFiles(const Case& c, Setting& s) {
    for (const auto& [output, old] : OLD_TEXTS) {
        if (output != c.output || c.place == Place::RUN_LOG || c.place == Place::OTHER_OUTPUT) {
            e2e::writeFile(s.paths[output], old);
            chmod(s.paths[output].c_str(), 0666);
        }
    }
    const std::string& path = s.paths[c.output];
    const std::string dir = path.substr(0, path.find_last_of('/'));
    switch (c.place) {
        case Place::SYMBOLIC_LINK:
            e2e::writeFile(dir + "/linked.old", OLD_TEXTS.at(c.output));
            chmod((dir + "/linked.old").c_str(), 0666);
            ASSERT_EQ(symlink("linked.old", path.c_str()), 0);
            break;
        case Place::HARD_LINK:
            e2e::writeFile(path, OLD_TEXTS.at(c.output));
            ASSERT_EQ(link(path.c_str(), (dir + "/second.old").c_str()), 0);
            break;
        case Place::FIFO:
            ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
            break;
        case Place::READ_ONLY_DIRECTORY:
        case Place::FULL_DISK:
        case Place::EXISTING:
            e2e::writeFile(path, OLD_TEXTS.at(c.output));
            chmod(path.c_str(), 0666);
            break;
        case Place::RUN_LOG:
        case Place::OTHER_OUTPUT:
            break;
    }
    if (c.place == Place::READ_ONLY_DIRECTORY) {
        ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
        s.launch.unprivileged = true;
    }
    if (c.place == Place::FULL_DISK) {
        s.launch.env = e2e::fullDiskEnvironment(dir + "/");
    }
}

/// The bytes of an output as a reader sees them through its name.
std::string textAt(const Setting& s, Output output) {
    return withoutClock(e2e::readFile(s.paths.at(output)));
}

/// A command that failed while writing names every other output as kept.
std::string keptLines(const Case& c, const Setting& s) {
    std::string lines;
    if (c.place != Place::FULL_DISK || c.output == Output::RESULTS) {
        return lines;
    }
    for (Output output : {Output::REPORT, Output::POSTERIOR, Output::PLOT, Output::LOG}) {
        if (output != c.output) {
            lines += "talven: " + s.names.at(output) + ": kept as it was\n";
        }
    }
    return lines;
}

TEST_P(OutputFiles, HoldTheWholeNewTextOrAreRefusedAndKept) {
    const Case& c = GetParam();
    Setting s = settingOf(c);
    prepareFiles(c, s);
    const std::string& path = s.paths[c.output];
    struct stat before {};
    stat(path.c_str(), &before);
    const std::set<std::string> entriesBefore = entries(s.base);

    const e2e::RunResult run =
        e2e::finishRedirected(e2e::startProgram(s.launch, s.workDir), RUN_TIMEOUT_SECONDS);
    chmod((path.substr(0, path.find_last_of('/'))).c_str(), 0777);

    ASSERT_NE(run.exitStatus, 125) << "could not drop privileges";
    EXPECT_EQ(entries(s.base), entriesBefore) << "no file left beside the outputs";
    if (!c.refusal.empty()) {
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.err, c.refusal + keptLines(c, s));
        if (c.output != Output::RESULTS) {
            EXPECT_EQ(run.out, "");
        }
        for (const auto& [output, old] : OLD_TEXTS) {
            if (output != c.output || c.place == Place::RUN_LOG || c.place == Place::OTHER_OUTPUT) {
                EXPECT_EQ(e2e::readFile(s.paths[output]), old) << OUTPUT_NAMES[int(output)];
            }
        }
        if (c.place == Place::FIFO) {
            struct stat after {};
            ASSERT_EQ(lstat(path.c_str(), &after), 0);
            EXPECT_TRUE(S_ISFIFO(after.st_mode));
        } else if (c.place != Place::RUN_LOG && c.place != Place::OTHER_OUTPUT) {
            EXPECT_EQ(e2e::readFile(path), OLD_TEXTS.at(c.output));
        }
        return;
    }
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const bool commandLine = c.output != Output::RESULTS;
    if (commandLine) {
        EXPECT_EQ(run.out, reference->standardOutput);
    }
    for (const auto& [output, old] : OLD_TEXTS) {
        // The command line writes all but the results file, the interactive
        // program the results file and the log.
        const bool written = output == Output::LOG || commandLine != (output == Output::RESULTS);
        const std::string expected = !written                ? old
                                     : output == Output::LOG ? old + reference->texts[Output::LOG]
                                                             : reference->texts[output];
        EXPECT_EQ(textAt(s, output), withoutClock(expected)) << OUTPUT_NAMES[int(output)];
    }
    const std::string dir = path.substr(0, path.find_last_of('/'));
    struct stat after {};
    ASSERT_EQ(lstat(path.c_str(), &after), 0);
    if (c.place == Place::SYMBOLIC_LINK) {
        EXPECT_TRUE(S_ISLNK(after.st_mode)) << "the link stays a link";
    }
    if (c.place == Place::HARD_LINK) {
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(e2e::readFile(dir + "/second.old"), e2e::readFile(path));
    }
    if (c.place == Place::READ_ONLY_DIRECTORY) {
        EXPECT_EQ(after.st_ino, before.st_ino) << "written in place";
    }
}

std::vector<Case> cases() {
    std::vector<Case> all;
    for (Output output : {Output::REPORT, Output::POSTERIOR, Output::PLOT}) {
        const std::string name = DEFAULT_NAMES.at(output);
        // The report says the file's own error; the posterior and the plot
        // say that the file cannot be written, as they always have.
        const bool report = output == Output::REPORT;
        const std::string other = output == Output::REPORT ? "p.csv" : "r.txt";
        all.push_back({output, Place::EXISTING, ""});
        all.push_back({output, Place::SYMBOLIC_LINK, ""});
        all.push_back({output, Place::HARD_LINK, ""});
        all.push_back({output, Place::READ_ONLY_DIRECTORY, ""});
        all.push_back({output, Place::FIFO,
                       "talven: " + name +
                           (report ? ": Path/File access error\n" : ": cannot be written\n")});
        all.push_back(
            {output, Place::FULL_DISK,
             "talven: full/" + name + (report ? ": Disk full\n" : ": cannot be written\n")});
        all.push_back(
            {output, Place::RUN_LOG, "talven: talven.log: Results file is the run log\n"});
        all.push_back(
            {output, Place::OTHER_OUTPUT, "talven: " + other + ": Two outputs name one file\n"});
    }
    all.push_back({Output::LOG, Place::EXISTING, ""});
    all.push_back({Output::LOG, Place::SYMBOLIC_LINK, ""});
    all.push_back({Output::LOG, Place::HARD_LINK, ""});
    all.push_back({Output::LOG, Place::READ_ONLY_DIRECTORY, ""});
    all.push_back({Output::LOG, Place::FIFO, "talven: talven.log: Path/File access error\n"});
    all.push_back({Output::LOG, Place::FULL_DISK, "talven: talven.log: Disk full\n"});
    all.push_back({Output::RESULTS, Place::EXISTING, ""});
    all.push_back({Output::RESULTS, Place::SYMBOLIC_LINK, ""});
    all.push_back({Output::RESULTS, Place::HARD_LINK, ""});
    all.push_back({Output::RESULTS, Place::READ_ONLY_DIRECTORY, ""});
    all.push_back({Output::RESULTS, Place::FIFO, "Path/File access error\nin res.txt\n"});
    all.push_back({Output::RESULTS, Place::FULL_DISK, "Disk full\nin full/res.txt\n"});
    all.push_back(
        {Output::RESULTS, Place::RUN_LOG, "Results file is the run log\nin talven.log\n"});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Places, OutputFiles, ::testing::ValuesIn(cases()), [](const auto& info) {
    return std::string(OUTPUT_NAMES[static_cast<int>(info.param.output)]) +
           PLACE_NAMES[static_cast<int>(info.param.place)];
});

// --- End signals while an output is written --------------------------------

struct SignalCase {
    Output output;    ///< the output whose first write is held at the gate
    bool hardLinked;  ///< that output has a second name: it is written in place
    int signal;       ///< sent while the write is held
};

void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << OUTPUT_NAMES[static_cast<int>(c.output)] << (c.hardLinked ? " hard-linked " : " ")
        << sigabbrev_np(c.signal);
}

class SignalWhileWriting : public ReferenceRuns,
                           public ::testing::WithParamInterface<SignalCase> {};

TEST_P(SignalWhileWriting, WaitsForEveryOutputOrLeavesEveryOldFile) {
    const SignalCase& c = GetParam();
    const std::string dir = e2e::makeTempDir("outputs-signal");
    e2e::copyExample("example.dat", dir);
    const bool commandLine = c.output != Output::RESULTS;
    std::vector<Output> outputs = {Output::LOG};
    if (commandLine) {
        outputs.insert(outputs.end(), {Output::REPORT, Output::POSTERIOR, Output::PLOT});
    } else {
        outputs.push_back(Output::RESULTS);
    }
    for (Output output : outputs) {
        e2e::writeFile(dir + "/" + DEFAULT_NAMES.at(output), OLD_TEXTS.at(output));
    }
    const std::string held = dir + "/" + DEFAULT_NAMES.at(c.output);
    if (c.hardLinked) {
        ASSERT_EQ(link(held.c_str(), (dir + "/second.old").c_str()), 0);
    }
    e2e::WriteGate gate;
    e2e::Launch launch;
    launch.env = gate.environment(DEFAULT_NAMES.at(c.output));
    if (commandLine) {
        launch.arguments = fitArguments(DEFAULT_NAMES);
    } else {
        launch.input = interactiveAnswers(DEFAULT_NAMES.at(Output::RESULTS));
    }
    const e2e::StartedRun run = e2e::startProgram(launch, dir);
    ASSERT_TRUE(gate.waitUntilHeld()) << "the run never wrote its output";
    ASSERT_EQ(::kill(run.pid, c.signal), 0);
    if (c.signal == SIGKILL) {
        EXPECT_EQ(e2e::finishRedirected(run, RUN_TIMEOUT_SECONDS).exitStatus, 128 + SIGKILL);
        // Killed before the held output was written. The run log follows
        // every other output; anything held before it leaves every old file.
        for (Output output : outputs) {
            const bool committed = c.output == Output::LOG && output != Output::LOG;
            const std::string text =
                withoutClock(e2e::readFile(dir + "/" + DEFAULT_NAMES.at(output)));
            EXPECT_EQ(text,
                      committed ? reference->texts[output] : withoutClock(OLD_TEXTS.at(output)))
                << OUTPUT_NAMES[int(output)];
        }
        return;
    }
    const std::set<std::string> entriesBefore = entries(dir);
    gate.open();
    const e2e::RunResult result = e2e::finishRedirected(run, RUN_TIMEOUT_SECONDS);
    EXPECT_EQ(result.exitStatus, 128 + c.signal) << result.err;
    for (Output output : outputs) {
        const std::string expected = output == Output::LOG
                                         ? OLD_TEXTS.at(output) + reference->texts[output]
                                         : reference->texts[output];
        EXPECT_EQ(withoutClock(e2e::readFile(dir + "/" + DEFAULT_NAMES.at(output))),
                  withoutClock(expected))
            << OUTPUT_NAMES[int(output)];
    }
    if (c.hardLinked) {
        EXPECT_EQ(e2e::readFile(dir + "/second.old"), e2e::readFile(held));
    }
    std::set<std::string> left = entries(dir);
    for (const std::string& name : entriesBefore) {
        left.erase(name);
    }
    EXPECT_TRUE(left.empty()) << "left beside the outputs: " << *left.begin();
    std::set<std::string> remaining = entries(dir);
    EXPECT_EQ(remaining.size(), outputs.size() + (c.hardLinked ? 2u : 1u))
        << "only the outputs and the data";
}

std::vector<SignalCase> signalCases() {
    std::vector<SignalCase> all;
    const SignalCase places[] = {
        {Output::REPORT, false, 0}, {Output::POSTERIOR, false, 0}, {Output::PLOT, false, 0},
        {Output::LOG, false, 0},    {Output::REPORT, true, 0},     {Output::RESULTS, true, 0},
    };
    for (const SignalCase& place : places) {
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
            all.push_back({place.output, place.hardLinked, signal});
        }
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalWhileWriting, ::testing::ValuesIn(signalCases()),
                         [](const auto& info) {
                             return std::string(OUTPUT_NAMES[static_cast<int>(info.param.output)]) +
                                    (info.param.hardLinked ? "HardLinked" : "") +
                                    sigabbrev_np(info.param.signal);
                         });

}  // namespace

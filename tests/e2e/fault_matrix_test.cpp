// Every call of the write path failed in turn: a run of a small design is
// counted first (tests/support/fail_call.cpp counts its opens, writes,
// renames, syncs, ... on the files of its directory), then run once for
// each of those calls with that call failing. After every run each output
// holds its old text whole or its new text whole (a file that was not there
// is missing or new), a link stays a link and hard links stay one file; the
// outputs are all new or all old; a run that exits 0 wrote every output;
// one that does not says why; and no temporary file is left beside them.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace {

constexpr int RUN_TIMEOUT_SECONDS = 30;

/// One output of a design: its name and its text before the run ("" with
/// exists false for a file that is not there).
struct Output {
    std::string name;
    bool exists = true;
    std::string old;
};

/// A run and the files it writes.
struct Design {
    const char* name;
    std::vector<std::string> arguments;  ///< none: the interactive program
    std::string input;                   ///< its answers
    std::vector<Output> outputs;         ///< checked after every run
    std::string hardLink;                ///< a second name of the output that is hard-linked
    std::string linkedOutput;            ///< ... of this output
    std::string symbolicLink;            ///< an output named through this link
    std::string linkTarget;              ///< ... to this file
    bool together = true;                ///< the outputs are replaced all or none
};

void PrintTo(const Design& design, std::ostream* out) {
    *out << design.name;
}

/// Longer than the new texts, so that a text written in place over it must
/// also cut it.
const std::string LONG_OLD(6000, '@');

/// Digits do not tell an old text from a new one; the dates and times in
/// the reports and the log would.
std::string withoutDigits(std::string text) {
    for (char& c : text) {
        if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
            c = '9';
        }
    }
    return text;
}

void removeAll(const std::string& dir) {
    for (const std::string& name : e2e::directoryEntries(dir)) {
        unlink((dir + "/" + name).c_str());
    }
}

void lay(const std::string& dir, const Design& design) {
    removeAll(dir);
    e2e::copyExample("example.dat", dir);
    e2e::writeFile(dir + "/stdout.txt", "");
    for (const Output& output : design.outputs) {
        const std::string path =
            dir + "/" + (output.name == design.symbolicLink ? design.linkTarget : output.name);
        if (output.exists) {
            e2e::writeFile(path, output.old);
        }
    }
    if (!design.hardLink.empty()) {
        link((dir + "/" + design.linkedOutput).c_str(), (dir + "/" + design.hardLink).c_str());
    }
    if (!design.symbolicLink.empty()) {
        symlink(design.linkTarget.c_str(), (dir + "/" + design.symbolicLink).c_str());
    }
}

/// What one run did.
struct Ran {
    e2e::RunResult result;
    std::map<std::string, long> counts;  ///< calls of each kind; "failed" 1 when one failed
    std::string standardOutput;
};

Ran runOnce(const std::string& dir, const Design& design, const std::vector<std::string>& fault) {
    e2e::Launch launch;
    launch.arguments = design.arguments;
    launch.input = design.input;
    launch.standardOutput = dir + "/stdout.txt";
    const std::string counts = dir + ".counts";
    launch.env = {std::string("LD_PRELOAD=") + e2e::failCallLibrary(),
                  "TALVEN_FAIL_PART=" + dir + "/", "TALVEN_FAIL_COUNTS=" + counts,
                  "ASAN_OPTIONS=verify_asan_link_order=0"};
    launch.env.insert(launch.env.end(), fault.begin(), fault.end());
    const e2e::StartedRun started = e2e::startProgram(launch, dir);
    Ran ran;
    ran.result = e2e::finishRedirected(started, RUN_TIMEOUT_SECONDS);
    for (const char* name : {"stdin", "stdout", "stderr"}) {
        unlink((started.scratch + "/" + name).c_str());
    }
    rmdir(started.scratch.c_str());
    std::istringstream lines(e2e::readFile(counts));
    std::string kind;
    long count = 0;
    while (lines >> kind >> count) {
        ran.counts[kind] = count;
    }
    unlink(counts.c_str());
    ran.standardOutput = e2e::readFile(dir + "/stdout.txt");
    return ran;
}

/// The outputs' new texts, from a run without a fault.
struct NewTexts {
    std::map<std::string, std::string> files;
    std::string standardOutput;
};

std::string textOf(const std::string& dir, const Design& design, const Output& output) {
    return e2e::readFile(dir + "/" +
                         (output.name == design.symbolicLink ? design.linkTarget : output.name));
}

/// What is wrong after a run with a fault; empty when every rule held.
std::string faultOf(const std::string& dir, const Design& design, const NewTexts& fresh,
                    const Ran& ran) {
    std::string wrong;
    int olds = 0;
    int news = 0;
    for (const Output& output : design.outputs) {
        const std::string path = dir + "/" + output.name;
        const bool there = e2e::fileExists(path);
        const std::string text = withoutDigits(textOf(dir, design, output));
        const bool isNew = there && text == withoutDigits(fresh.files.at(output.name));
        const bool isOld = output.exists ? there && text == withoutDigits(output.old) : !there;
        news += isNew ? 1 : 0;
        olds += isOld && !isNew ? 1 : 0;
        if (!isNew && !isOld) {
            wrong += output.name + " is neither old nor new; ";
        }
    }
    if (!design.symbolicLink.empty()) {
        struct stat status;
        if (lstat((dir + "/" + design.symbolicLink).c_str(), &status) != 0 ||
            !S_ISLNK(status.st_mode)) {
            wrong += design.symbolicLink + " is no longer a link; ";
        }
    }
    if (!design.hardLink.empty()) {
        struct stat first;
        struct stat second;
        if (stat((dir + "/" + design.hardLink).c_str(), &first) != 0 ||
            stat((dir + "/" + design.linkedOutput).c_str(), &second) != 0 ||
            first.st_ino != second.st_ino) {
            wrong += design.hardLink + " is no longer " + design.linkedOutput + "; ";
        }
    }
    if (design.together && olds > 0 && news > 0) {
        wrong += "some outputs new, some old; ";
    }
    if (ran.result.exitStatus == 0 && olds > 0) {
        wrong += "exit 0 with an output not written; ";
    }
    if (ran.result.exitStatus == 0 && !design.arguments.empty() &&
        withoutDigits(ran.standardOutput) != withoutDigits(fresh.standardOutput)) {
        wrong += "exit 0 with standard output not written; ";
    }
    if (ran.result.exitStatus != 0 && ran.result.exitStatus != 1) {
        wrong += "exit " + std::to_string(ran.result.exitStatus) + "; ";
    }
    if (ran.result.exitStatus != 0 && ran.result.err.empty()) {
        wrong += "failed without a message; ";
    }
    return wrong;
}

/// The hidden files beside the outputs.
std::vector<std::string> leftIn(const std::string& dir) {
    std::vector<std::string> left;
    for (const std::string& name : e2e::directoryEntries(dir)) {
        if (name[0] == '.') {
            left.push_back(name);
        }
    }
    return left;
}

const std::string OLD_LOG = "01-02-03 04:05 An earlier run\r\n";

const Design DESIGNS[] = {
    {"Command",
     {"fit", "example.dat", "-c", "1-2", "-o", "r.txt", "--posterior", "p.csv", "--estimates",
      "e.csv", "--plot", "plot.svg", "--log"},
     "",
     {{"r.txt", true, "an earlier report\r\n"},
      {"p.csv", true, LONG_OLD},
      {"e.csv", false, ""},
      {"plot.svg", true, "<svg>an earlier picture</svg>\n"},
      {"talven.log", true, OLD_LOG}},
     "p-link.csv",
     "p.csv",
     "plot.svg",
     "t.svg"},
    // The results file has a second name, so the report goes in place. The
    // interactive program writes its report, then its log line, each whole.
    {"DialogueInPlace",
     {},
     "\nexample.dat\nres.txt\nn\n4\n2\n",
     {{"res.txt", true, LONG_OLD}, {"talven.log", false, ""}},
     "res-link.txt",
     "res.txt",
     "",
     "",
     false},
    {"DialogueNewFile",
     {},
     "\nexample.dat\nres.txt\nn\n4\n2\n",
     {{"res.txt", false, ""}, {"talven.log", true, OLD_LOG}},
     "",
     "",
     "",
     "",
     false},
};

class FaultMatrix : public ::testing::TestWithParam<Design> {};

TEST_P(FaultMatrix, EveryFailingCallLeavesEachOutputOldOrNew) {
    const Design& design = GetParam();
    const std::string dir = e2e::makeTempDir(std::string("matrix-") + design.name);
    lay(dir, design);
    const Ran clean = runOnce(dir, design, {});
    ASSERT_EQ(clean.result.exitStatus, 0) << clean.result.err;
    NewTexts fresh;
    for (const Output& output : design.outputs) {
        fresh.files[output.name] = textOf(dir, design, output);
    }
    fresh.standardOutput = clean.standardOutput;
    int runs = 1;
    int faults = 0;
    int held = 0;
    std::string report;
    for (const auto& [kind, count] : clean.counts) {
        for (long at = 1; kind != "failed" && at <= count; ++at) {
            lay(dir, design);
            const Ran ran = runOnce(
                dir, design, {"TALVEN_FAIL_CALL=" + kind, "TALVEN_FAIL_AT=" + std::to_string(at)});
            ++runs;
            if (ran.counts.count("failed") == 0 || ran.counts.at("failed") == 0) {
                continue;  // this run made fewer calls of the kind
            }
            ++faults;
            std::string wrong = faultOf(dir, design, fresh, ran);
            // A file beside an output is left only where removing it failed;
            // the next run removes it.
            if (!leftIn(dir).empty()) {
                const Ran next = runOnce(dir, design, {});
                ++runs;
                for (const std::string& name : leftIn(dir)) {
                    wrong += "left " + name + " after the next run too; ";
                }
                if (next.result.exitStatus != 0) {
                    wrong += "the next run failed: " + next.result.err;
                }
            }
            if (wrong.empty()) {
                ++held;
            } else {
                report += kind + " " + std::to_string(at) + ": " + wrong + "exit " +
                          std::to_string(ran.result.exitStatus) + ", " + ran.result.err + "\n";
            }
        }
    }
    std::cout << design.name << ": " << runs << " runs, " << faults << " faults, " << held
              << " held\n";
    EXPECT_GT(faults, 20);
    EXPECT_EQ(held, faults) << report;
    removeAll(dir);
    rmdir(dir.c_str());
}

INSTANTIATE_TEST_SUITE_P(Designs, FaultMatrix, ::testing::ValuesIn(DESIGNS),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

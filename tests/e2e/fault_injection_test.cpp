// Faults of the file system met by whole runs from a file of answers: a full
// device, a run log that cannot be written, files without access, missing
// directories, empty names and directories given as files. Each stops the
// run with status 1 and a message on standard error that names the file, and
// nothing that was on disk before is lost.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "e2e/e2e_support.h"

namespace {

constexpr int RUN_TIMEOUT_SECONDS = 10;

/// The example's answers with the data and results file names and the
/// append answer given.
std::string answers(const std::string& data, const std::string& results,
                    const std::string& append = "n") {
    return "\n" + data + "\n" + results + "\n" + append + "\n4\n2\n";
}

/// A directory holding a copy of the example data.
std::string exampleDir(const std::string& tag) {
    const std::string dir = e2e::makeTempDir(tag);
    e2e::copyExample("example.dat", dir);
    return dir;
}

// --- Messages for files that cannot be used --------------------------------

struct RefusedFile {
    const char* name;     ///< test name
    const char* data;     ///< answer for the data file
    const char* results;  ///< answer for the results file
    const char* error;    ///< the whole of standard error
};

class RefusedFileName : public ::testing::TestWithParam<RefusedFile> {};

/// A listening Unix socket at path, as a server leaves one in the file system.
bool makeSocket(const std::string& path) {
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (listener < 0 || path.size() >= sizeof address.sun_path) {
        return false;
    }
    path.copy(address.sun_path, path.size());
    const bool made = bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(listener);
    return made;
}

TEST_P(RefusedFileName, StopsWithTheMessageAndTheFile) {
    const RefusedFile& c = GetParam();
    const std::string dir = exampleDir("fault-name");
    mkdir((dir + "/sub").c_str(), 0755);
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
    ASSERT_TRUE(makeSocket(dir + "/socket"));
    const e2e::RunResult run =
        e2e::runRedirected(answers(c.data, c.results), dir, {}, RUN_TIMEOUT_SECONDS);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, c.error);
    // The error stop's line on the last screen, with the module and address.
    const std::string firstLine = std::string(c.error).substr(0, std::string(c.error).find('\n'));
    EXPECT_NE(run.out.find(firstLine + " in module TALVEN   at address "), std::string::npos)
        << run.out;
    EXPECT_FALSE(e2e::fileExists(dir + "/talven.log"));
    EXPECT_EQ(e2e::readFile(dir + "/example.dat"),
              e2e::readFile(std::string(e2e::examplesDir()) + "/example.dat"));
}

const RefusedFile REFUSED[] = {
    {"EmptyDataFileName", "", "res.txt", "Bad file name or number\n"},
    {"EmptyResultsFileName", "example.dat", "", "Bad file name or number\n"},
    {"MissingDirectoryInDataPath", "nodir/example.dat", "res.txt",
     "Path not found\nin nodir/example.dat\n"},
    {"MissingDirectoryInResultsPath", "example.dat", "nodir/res.txt",
     "Path not found\nin nodir/res.txt\n"},
    {"FileAsDirectoryInPath", "example.dat/x", "res.txt", "Path not found\nin example.dat/x\n"},
    {"DataFileIsADirectory", "sub", "res.txt", "Path/File access error\nin sub\n"},
    {"ResultsFileIsADirectory", "example.dat", "sub", "Path/File access error\nin sub\n"},
    {"MissingDataFile", "absent.dat", "res.txt", "File not found\nin absent.dat\n"},
    // An endless device would keep the reader waiting for a line for ever.
    {"DataFileIsAnEndlessDevice", "/dev/zero", "res.txt", "Path/File access error\nin /dev/zero\n"},
    // A FIFO or a socket would keep the open waiting for another program.
    {"DataFileIsAFifo", "fifo", "res.txt", "Path/File access error\nin fifo\n"},
    {"ResultsFileIsAFifo", "example.dat", "fifo", "Path/File access error\nin fifo\n"},
    {"DataFileIsASocket", "socket", "res.txt", "Path/File access error\nin socket\n"},
    {"ResultsFileIsASocket", "example.dat", "socket", "Path/File access error\nin socket\n"},
    // The log is not there yet: no results file may create it.
    {"ResultsFileIsTheRunLog", "example.dat", "talven.log",
     "Results file is the run log\nin talven.log\n"},
    {"ResultsFileIsTheRunLogByAPath", "example.dat", "sub/../talven.log",
     "Results file is the run log\nin sub/../talven.log\n"},
    {"ResultsFileIsTheDataFile", "example.dat", "./example.dat",
     "Results file is an input file\nin ./example.dat\n"},
};

INSTANTIATE_TEST_SUITE_P(Names, RefusedFileName, ::testing::ValuesIn(REFUSED),
                         [](const auto& info) { return std::string(info.param.name); });

// The run log named as the results file, by its name, another path and
// links, in both modes: refused before anything is written, the log kept.
TEST(RunLogAsResults, IsRefusedAndTheLogKept) {
    const std::string dir = exampleDir("fault-runlog");
    const std::string log = "01-02-03 04:05 An earlier run          ...\r\n";
    e2e::writeFile(dir + "/talven.log", log);
    ASSERT_EQ(symlink("talven.log", (dir + "/symlink.txt").c_str()), 0);
    ASSERT_EQ(link((dir + "/talven.log").c_str(), (dir + "/hardlink.txt").c_str()), 0);
    for (const char* name : {"talven.log", "./talven.log", "symlink.txt", "hardlink.txt"}) {
        for (const char* append : {"n", "y"}) {
            SCOPED_TRACE(std::string(name) + " " + append);
            const e2e::RunResult run = e2e::runRedirected(answers("example.dat", name, append), dir,
                                                          {}, RUN_TIMEOUT_SECONDS);
            EXPECT_EQ(run.exitStatus, 1);
            EXPECT_EQ(run.err, std::string("Results file is the run log\nin ") + name + "\n");
            EXPECT_EQ(e2e::readFile(dir + "/talven.log"), log);
        }
    }
}

// A FIFO named at the other file questions: the constraint file, and the
// results file in append mode; a FIFO that another program reads from
// included, which an open would not wait for.
TEST(RefusedFifo, AtTheConstraintAndAppendQuestionsAndWithAReader) {
    const std::string dir = exampleDir("fault-fifo");
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
    const int reader = open((dir + "/fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    for (const std::string& input :
         {std::string("\nexample.dat\nres.txt\nn\n4\n3\nfifo\n"),
          answers("example.dat", "fifo", "y"), answers("example.dat", "fifo", "n")}) {
        SCOPED_TRACE(input);
        const e2e::RunResult run = e2e::runRedirected(input, dir, {}, RUN_TIMEOUT_SECONDS);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.err, "Path/File access error\nin fifo\n");
        EXPECT_FALSE(e2e::fileExists(dir + "/talven.log"));
    }
    char byte;
    EXPECT_LE(read(reader, &byte, 1), 0) << "nothing was written into the FIFO";
    close(reader);
}

// --- Damaged data ----------------------------------------------------------------

TEST(DamagedData, ControlCharactersInAFieldReachStandardErrorInCaretForm) {
    const std::string dir = exampleDir("fault-control");
    // ESC [ ? 1049 h would switch a terminal to its alternate screen.
    e2e::writeFile(dir + "/bad.dat", "Damaged\r\n1 2\x1b[?1049h\x07 3 4 5\r\n");
    const e2e::RunResult run =
        e2e::runRedirected(answers("bad.dat", "res.txt"), dir, {}, RUN_TIMEOUT_SECONDS);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "Not a number: \"2^[[?1049h^G\"\nin bad.dat, line 2\n");
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
}

TEST(DamagedData, AHugeFieldIsQuotedByItsFirstSixtyCharacters) {
    const std::string dir = exampleDir("fault-huge");
    e2e::writeFile(dir + "/huge.dat", "Huge\r\n1 2" + std::string(20000000, 'x') + " 3 4 5\r\n");
    const e2e::RunResult run =
        e2e::runRedirected(answers("huge.dat", "res.txt"), dir, {}, RUN_TIMEOUT_SECONDS);
    EXPECT_EQ(run.exitStatus, 1);
    const std::string quoted = "Not a number: \"2" + std::string(59, 'x') + "...\"";
    EXPECT_EQ(run.err, quoted + "\nin huge.dat, line 2\n");
    // The screens show the same text, and nothing of the field beyond it.
    EXPECT_NE(run.out.find(quoted), std::string::npos);
    EXPECT_LT(run.out.size(), 20000u);
}

// A ratings file named as the data: the refusal of its first case's name
// gains a line saying which program reads it; a counts file with a word in
// it does not.
TEST(DamagedData, ARatingsFileIsRefusedWithTheProgramThatReadsIt) {
    const std::string dir = exampleDir("fault-ratings");
    e2e::copyExample("ratings.csv", dir);
    const e2e::RunResult run =
        e2e::runRedirected(answers("ratings.csv", "res.txt"), dir, {}, RUN_TIMEOUT_SECONDS);
    EXPECT_EQ(run.exitStatus, 1);
    const std::string hint = "A file of one row per case is read by: talven fit FILE -i ratings";
    EXPECT_EQ(run.err, "Not a number: \"c001\"\nin ratings.csv, line 2\n" + hint + "\n");
    EXPECT_NE(run.out.find(hint), std::string::npos);
    e2e::writeFile(dir + "/word.dat", "Title\n30 20 15\n20 x\n");
    const e2e::RunResult word =
        e2e::runRedirected(answers("word.dat", "res.txt"), dir, {}, RUN_TIMEOUT_SECONDS);
    EXPECT_EQ(word.err, "Not a number: \"x\"\nin word.dat, line 3\n");
}

// --- A full device -----------------------------------------------------------

TEST(FullDevice, ResultsOnAFullDeviceStopWithDiskFullAndNoLogLine) {
    for (const char* append : {"n", "y"}) {
        SCOPED_TRACE(append);
        const std::string dir = exampleDir("fault-full");
        const e2e::RunResult run = e2e::runRedirected(answers("example.dat", "/dev/full", append),
                                                      dir, {}, RUN_TIMEOUT_SECONDS);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.err, "Disk full\nin /dev/full\n");
        // The report is written out before the log line: its failure leaves
        // the log without a line for a report that does not exist.
        EXPECT_FALSE(e2e::fileExists(dir + "/talven.log"));
    }
}

// --- A run log that cannot be written ----------------------------------------

TEST(UnwritableLog, StopsAfterTheWholeReport) {
    const std::string dir = exampleDir("fault-log");
    ASSERT_EQ(mkdir((dir + "/talven.log").c_str(), 0755), 0);
    const e2e::RunResult run =
        e2e::runRedirected(answers("example.dat", "res.txt"), dir, {}, RUN_TIMEOUT_SECONDS);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "Path/File access error\nin talven.log\n");
    const std::string report = e2e::readFile(dir + "/res.txt");
    EXPECT_EQ(report.rfind("               TALVEN -- ESTIMATE A MIXTURE OF BINOMIALS     \r\n", 0),
              0u)
        << report;
    for (const char* line :
         {"1.  Observed and Expected Frequencies and Proportions",
          "      ( 4)         15     .1500        14.70    .1470", "     Iterations =   42",
          "2.  Parameter Estimates and Standard Errors",
          "        1     0.5201   0.0741     0.8691   0.0390     0.1309   0.0390",
          "3.  Model Fit Information",
          "     LR chi-square:                            0.048 (0.827)",
          "     AIC:                                    320.9"}) {
        EXPECT_NE(report.find(std::string("\r\n") + line + "\r\n"), std::string::npos) << line;
    }
    // The run is logged only after the whole report is on disk.
    const std::string lastLines = "\r\n             4                  0.0010   0.9990\r\n\r\n\r\n";
    ASSERT_GE(report.size(), lastLines.size());
    EXPECT_EQ(report.substr(report.size() - lastLines.size()), lastLines) << report;
}

TEST(UnwritableLog, AnEarlierReportIsReplacedByTheNewOne) {
    const std::string dir = exampleDir("fault-log-old");
    e2e::writeFile(dir + "/res.txt", std::string(5000, '@') + "\r\n");
    ASSERT_EQ(mkdir((dir + "/talven.log").c_str(), 0755), 0);
    const e2e::RunResult run =
        e2e::runRedirected(answers("example.dat", "res.txt"), dir, {}, RUN_TIMEOUT_SECONDS);
    EXPECT_EQ(run.exitStatus, 1);
    const std::string report = e2e::readFile(dir + "/res.txt");
    EXPECT_EQ(report.find('@'), std::string::npos) << "no remains of the old report";
    EXPECT_NE(report.find("3.  Model Fit Information"), std::string::npos);
}

// --- Files without access ------------------------------------------------------

/// The unprivileged user a root test run drops to; as any other user the
/// permission bits alone refuse access.
constexpr uid_t NOBODY = 65534;

/// runRedirected as a user without special rights: root drops to nobody in
/// the child before the program starts.
e2e::RunResult runUnprivileged(const std::string& input, const std::string& dir) {
    const std::string scratch = e2e::makeTempDir("fault-io");
    chmod(scratch.c_str(), 0777);
    e2e::writeFile(scratch + "/stdin", input);
    // The build tree may lie below a directory that only root can enter, so
    // the unprivileged user runs a copy of the program.
    const std::string program = scratch + "/talven";
    e2e::writeFile(program, e2e::readFile(e2e::talvenBinary()));
    chmod(program.c_str(), 0755);
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open((scratch + "/stdin").c_str(), O_RDONLY);
        const int out = open((scratch + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open((scratch + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (chdir(dir.c_str()) != 0) {
            _exit(126);
        }
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0)) {
            _exit(125);
        }
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    e2e::RunResult result;
    int status = 0;
    const time_t deadline = time(nullptr) + RUN_TIMEOUT_SECONDS;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (time(nullptr) > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return result;
        }
        usleep(5000);
    }
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = e2e::readFile(scratch + "/stdout");
    result.err = e2e::readFile(scratch + "/stderr");
    return result;
}

/// A directory the unprivileged user may work in, with the example data.
std::string sharedExampleDir(const std::string& tag) {
    const std::string dir = exampleDir(tag);
    chmod(dir.c_str(), 0777);
    chmod((dir + "/example.dat").c_str(), 0644);
    return dir;
}

TEST(NoAccess, DataFileWithoutReadAccessIsRefused) {
    const std::string dir = sharedExampleDir("fault-noread");
    ASSERT_EQ(chmod((dir + "/example.dat").c_str(), 0), 0);
    const e2e::RunResult run = runUnprivileged(answers("example.dat", "res.txt"), dir);
    ASSERT_NE(run.exitStatus, 125) << "could not drop privileges";
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "Permission denied\nin example.dat\n");
    EXPECT_FALSE(e2e::fileExists(dir + "/res.txt"));
}

TEST(NoAccess, ReadOnlyResultsFileIsRefusedAndKept) {
    const std::string dir = sharedExampleDir("fault-rores");
    e2e::writeFile(dir + "/res.txt", "kept\r\n");
    ASSERT_EQ(chmod((dir + "/res.txt").c_str(), 0444), 0);
    const e2e::RunResult run = runUnprivileged(answers("example.dat", "res.txt"), dir);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "Permission denied\nin res.txt\n");
    EXPECT_EQ(e2e::readFile(dir + "/res.txt"), "kept\r\n");
}

TEST(NoAccess, ResultsInAReadOnlyDirectoryAreRefused) {
    const std::string dir = sharedExampleDir("fault-rodir");
    ASSERT_EQ(mkdir((dir + "/locked").c_str(), 0555), 0);
    const e2e::RunResult run = runUnprivileged(answers("example.dat", "locked/res.txt"), dir);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "Permission denied\nin locked/res.txt\n");
}

// No new file can be made beside a results file in a directory the user
// may not write: the report is written in place, over the old text.
TEST(NoAccess, ResultsInADirectoryWithoutWriteAccessAreWrittenInPlace) {
    const std::string dir = sharedExampleDir("fault-inplace");
    ASSERT_EQ(mkdir((dir + "/locked").c_str(), 0777), 0);
    const std::string results = dir + "/locked/res.txt";
    e2e::writeFile(results, std::string(5000, '@') + "\r\n");
    ASSERT_EQ(chmod(results.c_str(), 0666), 0);
    ASSERT_EQ(chmod((dir + "/locked").c_str(), 0555), 0);
    struct stat before {};
    ASSERT_EQ(stat(results.c_str(), &before), 0);
    const e2e::RunResult run = runUnprivileged(answers("example.dat", "locked/res.txt"), dir);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const std::string report = e2e::readFile(results);
    EXPECT_EQ(report.find('@'), std::string::npos);
    EXPECT_NE(report.find("4.  Classification Probabilities"), std::string::npos);
    struct stat after {};
    ASSERT_EQ(stat(results.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(e2e::readFile(dir + "/talven.log").size(), 82u);
}

TEST(NoAccess, RunLogInAReadOnlyDirectoryStopsAfterTheWholeReport) {
    // The results go elsewhere; the working directory, where talven.log
    // lives, cannot be written.
    const std::string dir = sharedExampleDir("fault-rolog");
    const std::string out = e2e::makeTempDir("fault-rolog-out");
    chmod(out.c_str(), 0777);
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    const e2e::RunResult run = runUnprivileged(answers("example.dat", out + "/res.txt"), dir);
    chmod(dir.c_str(), 0755);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "Permission denied\nin talven.log\n");
    const std::string report = e2e::readFile(out + "/res.txt");
    EXPECT_NE(report.find("     SBC:                                    328.7\r\n"),
              std::string::npos);
    EXPECT_NE(report.find("4.  Classification Probabilities"), std::string::npos);
    EXPECT_FALSE(e2e::fileExists(dir + "/talven.log"));
}

}  // namespace

// SIGINT, SIGTERM, SIGHUP and SIGQUIT at the moments of a run after the title screen:
// a dialogue question, the estimation loop (held at the Newton-Raphson menu,
// and busy iterating), the Enter wait and the closing key wait. Every one
// leaves the terminal modes as they were, the alternate screen off, status
// 128 + n, the results file either untouched or complete, and talven.log
// without the run's line or with the whole of it. Ctrl-Z and fg at the Enter
// wait give the screen back and the run goes on to its normal end.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace {

using e2e::TmuxSession;

/// What stood in the results file before the run.
const std::string EARLIER_REPORT = "an earlier report\r\n";

/// The moments at which a signal arrives.
enum class Moment {
    QUESTION,      ///< the number of trials is asked; data and results files are open
    NEWTON_MENU,   ///< the Newton-Raphson menu of the first pass waits for a key
    BUSY_LOOP,     ///< EM passes of a slowly converging design are running
    ENTER_WAIT,    ///< "Press Enter key to continue..." after the estimation
    CLOSING_WAIT,  ///< the closing key wait, after the report and the log line
};

const char* momentName(Moment moment) {
    switch (moment) {
        case Moment::QUESTION:
            return "Question";
        case Moment::NEWTON_MENU:
            return "NewtonMenu";
        case Moment::BUSY_LOOP:
            return "BusyLoop";
        case Moment::ENTER_WAIT:
            return "EnterWait";
        case Moment::CLOSING_WAIT:
            return "ClosingWait";
    }
    return "";
}

/// Binomial counts for 12 trials: a single class fits them, so five classes
/// converge slowly (tens of thousands of passes, about a second or more).
const char* SLOW_DATA =
    "Slow convergence\r\n"
    "1e9 12e9 66e9 220e9 495e9 792e9 924e9 792e9 495e9 220e9 66e9 12e9 1e9\r\n";

struct SignalCase {
    Moment moment;  ///< when the signal comes
    int signal;     ///< which signal
};

/// A run in tmux driven up to one of the moments.
class RunInTmux {
  protected:
    /// A fresh directory with the data files and the earlier results file.
    void prepare() {
        dir = e2e::makeTempDir("signals");
        e2e::copyExample("example.dat", dir);
        e2e::writeFile(dir + "/slow.dat", SLOW_DATA);
        e2e::writeFile(dir + "/res.txt", EARLIER_REPORT);
    }

    void answer(const std::string& text) {
        session.sendText(text);
        session.sendKeys({"Enter"});
    }

    /// Drives the run in tmux up to the moment.
    void reach(Moment moment) {
        ASSERT_TRUE(session.start(dir));
        ASSERT_TRUE(session.waitForText("Press any key to continue...")) << session.capturePlain();
        session.sendKeys({"Space"});
        ASSERT_TRUE(session.waitForText("Name of file with data")) << session.capturePlain();
        answer(moment == Moment::BUSY_LOOP ? "slow.dat" : "example.dat");
        answer("res.txt");
        answer("n");
        if (moment == Moment::QUESTION) {
            ASSERT_TRUE(session.waitForText("Number of trials per experiment:"));
            return;
        }
        answer(moment == Moment::BUSY_LOOP ? "12" : "4");
        if (moment == Moment::BUSY_LOOP) {
            answer("5");
            // The iteration screen is up: the passes run for a second or so.
            ASSERT_TRUE(session.waitForText("Iteration:", 5000)) << session.capturePlain();
            return;
        }
        if (moment == Moment::NEWTON_MENU) {
            // F2 typed ahead with the last answer, in one write: the first
            // pass's poll takes it.
            session.sendKeys({"2", "Enter", "F2"});
            ASSERT_TRUE(session.waitForText("Newton-Raphson estimation")) << session.capturePlain();
            return;
        }
        answer("2");
        ASSERT_TRUE(session.waitForText("Press Enter key to continue..."))
            << session.capturePlain();
        if (moment == Moment::ENTER_WAIT) {
            return;
        }
        session.sendKeys({"Enter"});
        ASSERT_TRUE(session.waitForText("Probability case belongs to")) << session.capturePlain();
        ASSERT_TRUE(session.waitForText("Press any key to continue...")) << session.capturePlain();
    }

    std::string dir;
    TmuxSession session;
};

class SignalInARun : public RunInTmux, public ::testing::TestWithParam<SignalCase> {
  protected:
    void SetUp() override { prepare(); }
    void TearDown() override { session.kill(); }
};

TEST_P(SignalInARun, RestoresTheTerminalAndLosesNothing) {
    const SignalCase& c = GetParam();
    reach(c.moment);
    if (HasFatalFailure()) {
        return;
    }
    const int pid = session.programPid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, c.signal), 0);
    EXPECT_EQ(session.waitForExit(), 128 + c.signal);
    EXPECT_FALSE(session.sttyBefore().empty());
    EXPECT_EQ(session.sttyAfter(), session.sttyBefore());
    EXPECT_EQ(session.tmux({"display-message", "-p", "-t", "talven", "#{alternate_on}"}), "0\n");
    const std::string pane = session.capturePlain();
    EXPECT_EQ(pane.find("Press "), std::string::npos) << pane;
    EXPECT_EQ(pane.find("Name of file"), std::string::npos) << pane;

    const std::string report = e2e::readFile(dir + "/res.txt");
    const std::string log = e2e::readFile(dir + "/talven.log");
    if (c.moment == Moment::CLOSING_WAIT) {
        EXPECT_NE(report.find("4.  Classification Probabilities"), std::string::npos) << report;
        ASSERT_EQ(log.size(), 82u) << log;
        EXPECT_EQ(log.substr(15),
                  "Four raters, clinic sampl  2-class     0.0  1     320.9     328.7\r\n");
    } else {
        EXPECT_EQ(report, EARLIER_REPORT);
        EXPECT_FALSE(e2e::fileExists(dir + "/talven.log")) << log;
    }
}

std::vector<SignalCase> signalCases() {
    std::vector<SignalCase> cases;
    for (Moment moment : {Moment::QUESTION, Moment::NEWTON_MENU, Moment::BUSY_LOOP,
                          Moment::ENTER_WAIT, Moment::CLOSING_WAIT}) {
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
            cases.push_back({moment, signal});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Moments, SignalInARun, ::testing::ValuesIn(signalCases()),
                         [](const auto& info) {
                             return std::string(momentName(info.param.moment)) +
                                    sigabbrev_np(info.param.signal);
                         });

// The terminal closed (the tmux server killed, as when the window of a
// terminal emulator is closed) while the program waits for Enter, waits for
// the closing key or iterates: the run ends at once as by SIGHUP, however
// late the signal itself would come, and the files stay as they were.
class HangUpInARun : public RunInTmux, public ::testing::TestWithParam<Moment> {
  protected:
    void TearDown() override { session.kill(); }
};

TEST_P(HangUpInARun, EndsWithStatus129AndLeavesTheFilesAsTheyWere) {
    // A race between the hang-up and the key wait shows only now and then:
    // several tries.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        prepare();
        session = TmuxSession{};
        session.outliveHangUp = true;
        reach(GetParam());
        if (HasFatalFailure()) {
            return;
        }
        const std::string report = e2e::readFile(dir + "/res.txt");
        const bool logged = e2e::fileExists(dir + "/talven.log");
        const std::string log = e2e::readFile(dir + "/talven.log");
        EXPECT_EQ(logged, GetParam() == Moment::CLOSING_WAIT);
        session.kill();
        EXPECT_EQ(session.waitForExit(), 128 + SIGHUP);
        EXPECT_EQ(e2e::readFile(dir + "/res.txt"), report);
        EXPECT_EQ(e2e::fileExists(dir + "/talven.log"), logged);
        EXPECT_EQ(e2e::readFile(dir + "/talven.log"), log);
    }
}

INSTANTIATE_TEST_SUITE_P(Moments, HangUpInARun,
                         ::testing::Values(Moment::BUSY_LOOP, Moment::ENTER_WAIT,
                                           Moment::CLOSING_WAIT),
                         [](const auto& info) { return std::string(momentName(info.param)); });

TEST(StopAndContinue, AtTheEnterWaitRedrawsAndTheRunEndsNormally) {
    const std::string dir = e2e::makeTempDir("signals-stop");
    e2e::copyExample("example.dat", dir);
    TmuxSession session;
    ASSERT_NO_FATAL_FAILURE(
        e2e::startAndAnswer(session, dir, {"example.dat", "res.txt", "n", "4", "2"}));
    ASSERT_TRUE(session.waitForText("Press Enter key to continue...")) << session.capturePlain();
    const e2e::PaneGrid before = session.captureCells();
    session.sendKeys({"C-z"});
    ASSERT_TRUE(session.waitForStop()) << session.capturePlain();
    EXPECT_EQ(session.sttyWhileStopped(), session.sttyBefore());
    EXPECT_EQ(session.capturePlain().find("Press Enter key"), std::string::npos);
    session.resumeInForeground();
    ASSERT_TRUE(session.waitForText("Press Enter key to continue...")) << session.capturePlain();
    // The whole iteration screen is back, cell for cell and in its colours.
    const e2e::PaneGrid after = session.captureCells();
    for (int row = 1; row <= 25; ++row) {
        EXPECT_EQ(after.rowText(row), before.rowText(row)) << "row " << row;
        for (int column : {1, 40, 80}) {
            EXPECT_EQ(after.cell(row, column).foreground, before.cell(row, column).foreground);
            EXPECT_EQ(after.cell(row, column).background, before.cell(row, column).background);
        }
    }
    ASSERT_NO_FATAL_FAILURE(e2e::endAtTheClassification(session));
    session.kill();
    EXPECT_NE(e2e::readFile(dir + "/res.txt").find("4.  Classification Probabilities"),
              std::string::npos);
    EXPECT_EQ(e2e::readFile(dir + "/talven.log").size(), 82u);
}

// --- Redirected input that stays open ----------------------------------------

/// The program with its answers on a pipe that is held open, so that a key
/// wait blocks as on a keyboard; output to a file. Sends signalNumber once
/// the program has taken every answer and waited settleMs, and returns the
/// exit status (-1 when it did not end).
int signalAtAWaitingRead(const std::string& dir, const std::string& input, int signalNumber,
                         int settleMs) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return -2;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open((dir + "/screens.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(pipeEnds[0], 0);
        dup2(out, 1);
        dup2(out, 2);
        close(pipeEnds[1]);
        if (chdir(dir.c_str()) != 0) {
            _exit(126);
        }
        execl(e2e::talvenBinary(), e2e::talvenBinary(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeEnds[0]);
    if (write(pipeEnds[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
        return -2;
    }
    usleep(settleMs * 1000);
    kill(pid, signalNumber);
    int status = 0;
    for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; waited += 5) {
        if (waited > 5000) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            close(pipeEnds[1]);
            return -1;
        }
        usleep(5000);
    }
    close(pipeEnds[1]);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(RedirectedSignals, AtAQuestionAndAtTheNewtonMenuEndWith128PlusN) {
    struct Case {
        const char* input;  ///< what the pipe receives before the signal
        int signal;
    };
    const Case cases[] = {
        {"\nexample.dat\nres.txt\nn\n", SIGTERM},
        {"\nexample.dat\nres.txt\nn\n4\n2\n\x1bOQ", SIGINT},
        {"\nexample.dat\nres.txt\nn\n4\n2\n\x1bOQ", SIGHUP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(sigabbrev_np(c.signal));
        const std::string dir = e2e::makeTempDir("signals-pipe");
        e2e::copyExample("example.dat", dir);
        e2e::writeFile(dir + "/res.txt", EARLIER_REPORT);
        EXPECT_EQ(signalAtAWaitingRead(dir, c.input, c.signal, 300), 128 + c.signal)
            << e2e::readFile(dir + "/screens.txt");
        EXPECT_EQ(e2e::readFile(dir + "/res.txt"), EARLIER_REPORT);
        EXPECT_FALSE(e2e::fileExists(dir + "/talven.log"));
    }
}

}  // namespace

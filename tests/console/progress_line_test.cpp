#include "console/progress_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

namespace {

TEST(ProgressLine, TextShowsCountsBarAndTimes) {
    struct Case {
        std::size_t done, total;
        double elapsed;
        const char* text;
    };
    // The time left is the elapsed time per step times the steps left.
    const Case cases[] = {
        {0, 1000, 0.2, "C = 3 bootstrap  0/1000 [....................]  0:00 elapsed"},
        {250, 1000, 5, "C = 3 bootstrap  250/1000 [#####...............]  0:05 elapsed, 0:15 left"},
        {999, 1000, 65,
         "C = 3 bootstrap  999/1000 [###################.]  1:05 elapsed, 0:00 left"},
        {10, 20, 3600,
         "C = 3 bootstrap  10/20 [##########..........]  1:00:00 elapsed, 1:00:00 left"},
        {1000, 1000, 7, "C = 3 bootstrap  1000/1000 [####################]  0:07 elapsed"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(progressLineText("C = 3 bootstrap", c.done, c.total, c.elapsed), c.text);
    }
    EXPECT_EQ(progressLineText(std::string(100, 'x'), 1, 2, 1).size(), 79u);
    // One part of a longer phase: its own counts, the whole phase's time left.
    EXPECT_EQ(progressLineText("C = 3 bootstrap", 10, 20, 30, 79, 90.0),
              "C = 3 bootstrap  10/20 [##########..........]  0:30 elapsed, 1:30 left");
    EXPECT_EQ(progressLineText("C = 3 bootstrap", 20, 20, 30, 79, -1.0),
              "C = 3 bootstrap  20/20 [####################]  0:30 elapsed");
}

/// Everything readable now from descriptor fd.
std::string drain(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

/// A pseudo-terminal, closed at the end of its scope: terminal is the side a
/// progress line writes to (-1 when it could not be opened), master the side
/// that reads what it wrote.
struct PseudoTerminal {
    PseudoTerminal() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) {
            terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
        }
    }
    ~PseudoTerminal() {
        if (terminal >= 0) {
            close(terminal);
        }
        if (master >= 0) {
            close(master);
        }
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    int master = -1;
    int terminal = -1;
};

// On a terminal each drawing starts with a carriage return and fills the
// whole width, and the end leaves a blank line with the cursor at its start.
TEST(ProgressLine, OnATerminalDrawsInPlaceAndErases) {
    const PseudoTerminal pty;
    ASSERT_GE(pty.terminal, 0);
    {
        ProgressLine line(pty.terminal, std::chrono::milliseconds(0), std::chrono::milliseconds(0));
        line.startPhase("C = 2 starts", 10);
        line.update(3);
        line.update(10);
    }
    const std::string blank(79, ' ');
    const std::string first = progressLineText("C = 2 starts", 3, 10, 0);
    const std::string last = progressLineText("C = 2 starts", 10, 10, 0);
    const std::string expected = "\r" + first + std::string(79 - first.size(), ' ') + "\r" + last +
                                 std::string(79 - last.size(), ' ') + "\r" + blank + "\r";
    EXPECT_EQ(drain(pty.master), expected);
}

// Not a terminal (a pipe, a file): not a byte, even for a long run.
TEST(ProgressLine, ElsewhereWritesNothing) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    {
        ProgressLine line(pipeEnds[1], std::chrono::milliseconds(0), std::chrono::milliseconds(0));
        line.startPhase("C = 2 starts", 10);
        line.update(3);
        line.erase();
    }
    EXPECT_EQ(drain(pipeEnds[0]), "");
    close(pipeEnds[0]);
    close(pipeEnds[1]);
}

// On a terminal of 40 columns the line keeps within 39, so it never wraps.
TEST(ProgressLine, NarrowTerminalGetsAShorterLine) {
    const PseudoTerminal pty;
    ASSERT_GE(pty.terminal, 0);
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 40;
    ASSERT_EQ(ioctl(pty.terminal, TIOCSWINSZ, &size), 0);
    {
        ProgressLine line(pty.terminal, std::chrono::milliseconds(0), std::chrono::milliseconds(0));
        line.startPhase("C = 5 bootstrap", 1000);
        line.update(412);
    }
    const std::string text = progressLineText("C = 5 bootstrap", 412, 1000, 0, 39);
    EXPECT_EQ(drain(pty.master), "\r" + text + std::string(39 - text.size(), ' ') + "\r" +
                                     std::string(39, ' ') + "\r");
}

// Before the delay has passed nothing is shown, so short runs stay silent.
TEST(ProgressLine, ShortRunsShowNothing) {
    const PseudoTerminal pty;
    ASSERT_GE(pty.terminal, 0);
    {
        ProgressLine line(pty.terminal, std::chrono::hours(1));
        line.startPhase("C = 2 starts", 10);
        line.update(3);
    }
    EXPECT_EQ(drain(pty.master), "");
}

}  // namespace

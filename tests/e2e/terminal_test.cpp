// The program on a real terminal (tmux at 80 x 25, and too small) and with redirected
// input and output: the title screen's cells and colours, the ways out, and
// that every way out leaves the terminal modes as they were found.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "e2e/e2e_support.h"

namespace {

using e2e::PaneGrid;
using e2e::TmuxSession;

constexpr const char* TITLE_PROMPT = "Press any key to continue...";
constexpr const char* TITLE_TEXT = "TALVEN -- ESTIMATE A MIXTURE OF BINOMIALS";
constexpr int BRIGHT_WHITE = 15;
constexpr int BLUE = 1;

class TerminalTest : public ::testing::Test {
  protected:
    void SetUp() override { dir = e2e::makeTempDir("terminal"); }
    void TearDown() override { session.kill(); }

    /// Starts the program and waits for the title screen.
    void startAtTitle(const std::vector<std::string>& env = {}) {
        ASSERT_TRUE(session.start(dir, 80, 25, env));
        ASSERT_TRUE(session.waitForText(TITLE_PROMPT)) << session.capturePlain();
    }

    std::string dir;
    TmuxSession session;
};

TEST_F(TerminalTest, TitleBoxCellsAndColours) {
    startAtTitle();
    const PaneGrid grid = session.captureCells();
    // The box: rows 3..14, columns 10..70 are its edges, in 15 on 1.
    EXPECT_EQ(grid.cell(3, 10).text, "\u250c");
    EXPECT_EQ(grid.cell(3, 11).text, "\u2500");
    EXPECT_EQ(grid.cell(3, 70).text, "\u2510");
    EXPECT_EQ(grid.cell(4, 10).text, "\u2502");
    EXPECT_EQ(grid.cell(14, 10).text, "\u2514");
    EXPECT_EQ(grid.cell(14, 70).text, "\u2518");
    EXPECT_NE(grid.rowText(5).find(TITLE_TEXT), std::string::npos) << grid.rowText(5);
    for (int row = 3; row <= 14; ++row) {
        for (int column : {1, 10, 40, 70, 80}) {
            EXPECT_EQ(grid.cell(row, column).foreground, BRIGHT_WHITE) << row << "," << column;
            EXPECT_EQ(grid.cell(row, column).background, BLUE) << row << "," << column;
        }
    }
    EXPECT_EQ(grid.rowText(24).substr(0, 28), TITLE_PROMPT);
}

TEST_F(TerminalTest, WithoutUtf8TheBoxIsDrawnInAscii) {
    startAtTitle({"LC_ALL=C"});
    const PaneGrid grid = session.captureCells();
    EXPECT_EQ(grid.cell(3, 10).text, "+");
    EXPECT_EQ(grid.cell(3, 11).text, "-");
    EXPECT_EQ(grid.cell(4, 10).text, "|");
    EXPECT_EQ(grid.cell(14, 70).text, "+");
}

class MonochromeTest : public TerminalTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(MonochromeTest, TitleBoxIsWhiteOnBlack) {
    startAtTitle({GetParam()});
    const PaneGrid grid = session.captureCells();
    EXPECT_EQ(grid.cell(3, 10).text, "\u250c");
    EXPECT_EQ(grid.cell(3, 10).background, 0);
    EXPECT_EQ(grid.cell(5, 40).background, 0);
}

INSTANTIATE_TEST_SUITE_P(Settings, MonochromeTest, ::testing::Values("NO_COLOR=1", "TERM=dumb"));

TEST_F(TerminalTest, UnknownKeysAreIgnoredAndLoneEscIsAKey) {
    startAtTitle();
    // Ctrl+Up and Shift+Tab are complete sequences of no PC key: never Esc.
    session.sendKeys({"C-Up", "BTab"});
    usleep(300000);
    EXPECT_NE(session.capturePlain().find(TITLE_PROMPT), std::string::npos);
    session.sendKeys({"Escape"});
    ASSERT_TRUE(session.waitForText("Name of file with data to be analyzed?"))
        << session.capturePlain();
    session.sendKeys({"C-c"});
    EXPECT_EQ(session.waitForExit(), 128 + SIGINT);
}

TEST_F(TerminalTest, KeyThenEmptyFileNameEndsByErrorStopAndRestoresModes) {
    startAtTitle();
    session.sendText("x");
    ASSERT_TRUE(session.waitForText("Name of file with data to be analyzed?"))
        << session.capturePlain();
    session.sendKeys({"Enter"});
    ASSERT_TRUE(session.waitForText("Bad file name or number")) << session.capturePlain();
    ASSERT_TRUE(session.waitForText("Hit any key to return to system")) << session.capturePlain();
    // Keys typed before the report has been shown for a moment are dropped.
    usleep(800000);
    session.sendText("q");
    EXPECT_EQ(session.waitForExit(), 1);
    EXPECT_FALSE(session.sttyBefore().empty());
    EXPECT_EQ(session.sttyAfter(), session.sttyBefore());
    // The full screen is gone; the error line stays on the normal screen.
    const std::string after = session.capturePlain();
    EXPECT_EQ(after.find(TITLE_TEXT), std::string::npos) << after;
    EXPECT_NE(after.find("Bad file name or number"), std::string::npos) << after;
}

TEST_F(TerminalTest, AnswerIsEchoedAndBackspaceRemovesIt) {
    startAtTitle();
    session.sendKeys({"Enter"});
    ASSERT_TRUE(session.waitForText("Name of file with data to be analyzed?"));
    session.sendText("abX");
    session.sendKeys({"BSpace"});
    session.sendKeys({"Left", "F5"});  // extended keys have no place in an answer
    ASSERT_TRUE(session.waitForText("analyzed?         ab"));
    const PaneGrid grid = session.captureCells();
    EXPECT_EQ(grid.rowText(1).substr(0, 50), "Name of file with data to be analyzed?         ab ");
    session.sendKeys({"C-c"});
    EXPECT_EQ(session.waitForExit(), 128 + SIGINT);
    EXPECT_EQ(session.sttyAfter(), session.sttyBefore());
}

/// A window narrower than 80 columns or lower than 24 rows, as columns x rows.
class TooSmallTerminal : public TerminalTest,
                         public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(TooSmallTerminal, IsRefusedNamingTheSizeNeeded) {
    const auto [columns, rows] = GetParam();
    ASSERT_TRUE(session.start(dir, columns, rows));
    EXPECT_EQ(session.waitForExit(), 2);
    // Joined: the message is longer than the window is wide.
    const std::string pane = session.tmux({"capture-pane", "-p", "-J", "-t", "talven"});
    EXPECT_NE(pane.find("at least 80 columns by 24 rows; this one has " + std::to_string(columns) +
                        " columns by " + std::to_string(rows) + " rows"),
              std::string::npos)
        << pane;
    EXPECT_EQ(pane.find(TITLE_TEXT), std::string::npos) << pane;
    EXPECT_EQ(session.sttyAfter(), session.sttyBefore());
}

INSTANTIATE_TEST_SUITE_P(Sizes, TooSmallTerminal,
                         ::testing::Values(std::pair{70, 20}, std::pair{80, 23}, std::pair{79, 24}),
                         [](const auto& info) {
                             return std::to_string(info.param.first) + "x" +
                                    std::to_string(info.param.second);
                         });

class EndSignalTest : public TerminalTest, public ::testing::WithParamInterface<int> {};

TEST_P(EndSignalTest, RestoresAndExitsWith128PlusN) {
    startAtTitle();
    const int pid = session.programPid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, GetParam()), 0);
    EXPECT_EQ(session.waitForExit(), 128 + GetParam());
    EXPECT_EQ(session.sttyAfter(), session.sttyBefore());
    EXPECT_EQ(session.capturePlain().find(TITLE_TEXT), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndSignalTest,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// Ctrl-\ typed: the terminal is given back like for the other end signals,
// and the run ends by the signal's default action (status 131).
TEST_F(TerminalTest, CtrlBackslashRestoresTheTerminalAndEndsBySigquit) {
    startAtTitle();
    session.sendKeys({"C-\\"});
    EXPECT_EQ(session.waitForExit(), 128 + SIGQUIT);
    EXPECT_FALSE(session.sttyBefore().empty());
    EXPECT_EQ(session.sttyAfter(), session.sttyBefore());
    EXPECT_EQ(session.tmux({"display-message", "-p", "-t", "talven", "#{alternate_on}"}), "0\n");
    EXPECT_EQ(session.capturePlain().find(TITLE_TEXT), std::string::npos);
}

// At a terminal an answer stops growing at 255 characters (with a beep);
// what is typed after that is refused, while Backspace still works.
TEST_F(TerminalTest, TypedAnswerStopsAt255Characters) {
    startAtTitle();
    session.sendKeys({"Space"});
    ASSERT_TRUE(session.waitForText("Name of file with data to be analyzed?"));
    session.sendText(std::string(300, 'k'));
    session.sendKeys({"BSpace"});
    session.sendText("X");
    ASSERT_TRUE(session.waitForText("X")) << session.capturePlain();
    const std::string pane = session.capturePlain();
    EXPECT_EQ(std::count(pane.begin(), pane.end(), 'k'), 254) << pane;
    // 47 prompt characters and 255 of the answer: the last stands in row 4, column 62.
    EXPECT_EQ(session.captureCells().cell(4, 62).text, "X");
}

TEST_F(TerminalTest, StopRestoresAndContinueRedraws) {
    startAtTitle();
    session.sendKeys({"C-z"});
    ASSERT_TRUE(session.waitForStop()) << session.capturePlain();
    // While stopped the terminal is the user's again: modes and screen.
    EXPECT_EQ(session.sttyWhileStopped(), session.sttyBefore());
    EXPECT_EQ(session.capturePlain().find(TITLE_TEXT), std::string::npos);
    session.resumeInForeground();
    ASSERT_TRUE(session.waitForText(TITLE_TEXT)) << session.capturePlain();
    const PaneGrid grid = session.captureCells();
    EXPECT_EQ(grid.cell(3, 10).text, "\u250c");
    EXPECT_EQ(grid.cell(3, 10).background, BLUE);
    // Raw input again: one key, no Enter, dismisses the title.
    session.sendText("x");
    ASSERT_TRUE(session.waitForText("Name of file with data to be analyzed?"));
    session.sendKeys({"C-c"});
    EXPECT_EQ(session.waitForExit(), 128 + SIGINT);
    EXPECT_EQ(session.sttyAfter(), session.sttyBefore());
}

TEST_F(TerminalTest, ResizeRedrawsTheWholeGrid) {
    startAtTitle();
    session.tmux({"resize-window", "-t", "talven", "-x", "60", "-y", "20"});
    usleep(200000);
    session.tmux({"resize-window", "-t", "talven", "-x", "80", "-y", "25"});
    ASSERT_TRUE(session.waitForText(TITLE_PROMPT));
    const PaneGrid grid = session.captureCells();
    EXPECT_EQ(grid.cell(3, 70).text, "\u2510");
    EXPECT_EQ(grid.cell(14, 70).text, "\u2518");
    EXPECT_EQ(grid.cell(14, 80).background, BLUE);
}

// --- Redirected input and output -----------------------------------------

// The title box as text: its edges in UTF-8 when the character set of the
// locale (LC_ALL, else LC_CTYPE, else LANG) is UTF-8, in + - | otherwise.
struct TitleLocale {
    const char* name;
    std::vector<std::string> env;  ///< settings for runRedirected
    const char* leftCorner;        ///< the box's top-left corner
    const char* rightCorner;       ///< its top-right corner
    const char* edge;              ///< its top edge, 59 times between them
};

class RedirectedTitleTest : public ::testing::TestWithParam<TitleLocale> {};

TEST_P(RedirectedTitleTest, TitleScreenAsTextThenErrorStop) {
    const TitleLocale& locale = GetParam();
    const std::string dir = e2e::makeTempDir("redirected");
    // The empty line dismisses the title; the input then ends, so the file
    // name is empty: "Bad file name or number".
    const e2e::RunResult run = e2e::runRedirected("\n", dir, locale.env);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << "no control sequences";
    EXPECT_EQ(run.out.find('\a'), std::string::npos) << "no bell";
    std::string box = std::string(9, ' ') + locale.leftCorner;
    for (int i = 0; i < 59; ++i) {
        box += locale.edge;
    }
    box += locale.rightCorner;
    const std::string expectedStart = "\n\n" + box + "\n";
    EXPECT_EQ(run.out.substr(0, expectedStart.size()), expectedStart);
    const std::size_t prompt = run.out.find(std::string(TITLE_PROMPT) + "\n\f\n");
    EXPECT_NE(prompt, std::string::npos) << run.out;
    EXPECT_NE(run.out.find(TITLE_TEXT), std::string::npos);
    EXPECT_NE(run.err.find("Bad file name or number"), std::string::npos) << run.err;
    // The final screen follows, also ended by a form feed line.
    EXPECT_EQ(run.out.substr(run.out.size() - 2), "\f\n");
}

// Every case sets or removes all three variables, so that the locale of
// the shell that runs the tests plays no part.
INSTANTIATE_TEST_SUITE_P(
    Locales, RedirectedTitleTest,
    ::testing::Values(
        TitleLocale{"Utf8", {"LC_ALL=C.UTF-8", "LC_CTYPE", "LANG"}, "\u250c", "\u2510", "\u2500"},
        TitleLocale{"C", {"LC_ALL=C", "LC_CTYPE", "LANG"}, "+", "+", "-"},
        TitleLocale{"Posix", {"LC_ALL", "LC_CTYPE", "LANG=POSIX"}, "+", "+", "-"},
        TitleLocale{
            "Utf8FromLang", {"LC_ALL", "LC_CTYPE", "LANG=C.UTF-8"}, "\u250c", "\u2510", "\u2500"},
        TitleLocale{"CtypeOverLang", {"LC_ALL", "LC_CTYPE=C", "LANG=C.UTF-8"}, "+", "+", "-"},
        TitleLocale{"NoneSet", {"LC_ALL", "LC_CTYPE", "LANG"}, "+", "+", "-"}),
    [](const ::testing::TestParamInfo<TitleLocale>& info) { return info.param.name; });

TEST(RedirectedTest, WholeRunFromAFileOfAnswersEnds) {
    const std::string dir = e2e::makeTempDir("answers");
    e2e::copyExample("example.dat", dir);
    const e2e::RunResult run =
        e2e::runRedirected("\r\nexample.dat\r\nres.txt\r\nn\r\n4\r\n2\r\n", dir);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
    EXPECT_NE(run.out.find("Press Enter key to continue..."), std::string::npos);
    EXPECT_TRUE(e2e::fileExists(dir + "/res.txt"));
}

}  // namespace

// Newton-Raphson phases in the built program: in a real terminal (tmux at
// 80 x 25) with F2 typed ahead of the first key poll, and from files of key
// bytes, where F2 is ESC O Q and the arrows ESC [ D / ESC [ C.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "e2e/e2e_support.h"

namespace {

using e2e::PaneGrid;
using e2e::TmuxSession;

constexpr int BLACK = 0;
constexpr int CYAN = 3;   // the accent colour of the colour scheme
constexpr int BLUE = 1;   // reversed colours: the normal background ...
constexpr int WHITE = 7;  // ... on the normal foreground (15 shows as 7)
constexpr const char* PANEL_TITLE = " Newton-Raphson estimation ";
constexpr const char* ANSWERS = "\nexample.dat\nres.txt\nn\n4\n2\n";

/// Text of columns first..last of a captured row (one byte per cell there).
std::string cellsText(const PaneGrid& grid, int row, int first, int last) {
    std::string text;
    for (int column = first; column <= last; ++column) {
        text += grid.cell(row, column).text;
    }
    return text;
}

/// Captures the pane until the predicate holds or timeoutMs passes.
bool waitForCells(TmuxSession& session, const std::function<bool(const PaneGrid&)>& holds,
                  PaneGrid& grid, int timeoutMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        grid = session.captureCells();
        if (holds(grid)) {
            return true;
        }
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

/// The menu item whose label is highlighted (black on the accent colour).
bool highlighted(const PaneGrid& grid, int column) {
    return grid.cell(1, column + 3).background == CYAN &&
           grid.cell(1, column + 3).foreground == BLACK;
}

/// How often text occurs in haystack.
int occurrences(const std::string& haystack, const std::string& text) {
    int count = 0;
    for (size_t at = haystack.find(text); at != std::string::npos;
         at = haystack.find(text, at + 1)) {
        ++count;
    }
    return count;
}

// The example, N = 4, C = 2. The answers are typed and F2 goes out with the
// Enter of the last one, so the first key poll takes it however fast the
// passes run. The first step is taken at once and the menu waits.
TEST(NewtonRaphsonEndToEnd, PhaseInATerminal) {
    const std::string dir = e2e::makeTempDir("newton-tmux");
    e2e::copyExample("example.dat", dir);
    TmuxSession session;
    ASSERT_NO_FATAL_FAILURE(
        e2e::startAndAnswer(session, dir, {"example.dat", "res.txt", "n", "4"}));
    session.sendText("2");
    session.sendKeys({"Enter", "F2"});

    PaneGrid grid;
    ASSERT_TRUE(waitForCells(
        session, [](const PaneGrid& g) { return highlighted(g, 49); }, grid))
        << session.capturePlain();
    EXPECT_EQ(cellsText(grid, 15, 52, 78), PANEL_TITLE);
    EXPECT_EQ(grid.cell(15, 52).foreground, BLACK);
    EXPECT_EQ(grid.cell(15, 52).background, CYAN);
    EXPECT_EQ(cellsText(grid, 1, 49, 72), "   Iterate     Return   ");
    EXPECT_EQ(grid.cell(1, 64).foreground, CYAN);
    EXPECT_FALSE(highlighted(grid, 61));
    // The panel's table (R = 8): headings and class rows in reversed colours.
    EXPECT_EQ(cellsText(grid, 13, 1, 35), "Latent   Preva    Prob -    Prob + ");
    EXPECT_EQ(cellsText(grid, 16, 1, 4), "   1");
    EXPECT_EQ(cellsText(grid, 17, 1, 4), "   2");
    for (int row : {13, 16, 17}) {
        EXPECT_EQ(grid.cell(row, 10).foreground, BLUE) << row;
        EXPECT_EQ(grid.cell(row, 10).background, WHITE) << row;
    }
    EXPECT_EQ(cellsText(grid, 13, 52, 63), "    Log L:  ");
    EXPECT_EQ(cellsText(grid, 14, 52, 63), "   Change:  ");
    EXPECT_EQ(cellsText(grid, 13, 63, 67), "  -15") << grid.rowText(13);  // log L about -157

    // Right moves the highlight to Return; Enter chooses it.
    session.sendKeys({"Right"});
    ASSERT_TRUE(waitForCells(
        session, [](const PaneGrid& g) { return highlighted(g, 61) && !highlighted(g, 49); }, grid))
        << session.capturePlain();
    session.sendKeys({"Enter"});

    // Adopted, the EM iterations run on to the criterion; the panel is gone.
    ASSERT_TRUE(session.waitForText("Press Enter key to continue...", 30000))
        << session.capturePlain();
    grid = session.captureCells();
    for (int row = 13; row <= 16; ++row) {
        EXPECT_EQ(cellsText(grid, row, 52, 78), std::string(27, ' ')) << row;
    }
    EXPECT_EQ(cellsText(grid, 1, 49, 78), std::string(30, ' '));
    EXPECT_EQ(cellsText(grid, 16, 1, 4), "   1");
    EXPECT_EQ(grid.cell(16, 10).background, BLUE);  // the EM refresh redrew it
    ASSERT_NO_FATAL_FAILURE(e2e::endAtTheClassification(session));
    session.kill();

    // The same maximum as without the phase, to the report's four places.
    const std::string report = e2e::readFile(dir + "/res.txt");
    EXPECT_NE(report.find("        1     0.5201   0.0741     0.8691   0.0390     0.1309   0.0390"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("     Log likelihood:                        -157.434"),
              std::string::npos);
}

// All 100 cases at score 4: the first EM pass takes both probabilities to 1
// and the step from there is refused. I dismisses the message; the run ends
// normally from the EM estimates (the further I and R mean nothing at the
// Enter wait), where it used to stop with "Log likelihood is not a number".
TEST(NewtonRaphsonEndToEnd, RefusedStepWithoutAFiniteLogLikelihoodKeepsTheEmEstimates) {
    const std::string dir = e2e::makeTempDir("newton-nan");
    e2e::writeFile(dir + "/all4.dat", "All at score 4\r\n0 0 0 0 100\r\n");
    TmuxSession session;
    ASSERT_NO_FATAL_FAILURE(e2e::startAndAnswer(session, dir, {"all4.dat", "res.txt", "n", "4"}));
    session.sendText("2");
    session.sendKeys({"Enter", "F2"});
    ASSERT_TRUE(session.waitForText("Estimate greater than 1 or less than 0...press any key"))
        << session.capturePlain();
    session.sendText("I");
    ASSERT_TRUE(session.waitForText("Press Enter key to continue...", 30000))
        << session.capturePlain();
    session.sendText("I");
    session.sendText("R");
    ASSERT_NO_FATAL_FAILURE(e2e::endAtTheClassification(session));
    session.kill();

    const std::string report = e2e::readFile(dir + "/res.txt");
    EXPECT_NE(report.find("        2     0.9961              0.0000              1.0000"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("     Log likelihood:                           0.000"),
              std::string::npos)
        << report;
    EXPECT_EQ(report.find("not a number"), std::string::npos);
}

// From files of keys: every menu is a key wait, so each one leaves its screen
// in the output. After the phase the example still ends with its report.
TEST(NewtonRaphsonEndToEnd, PhasesFromAFileOfKeys) {
    struct Case {
        const char* name;
        std::string keys;  ///< after the answers
        int panelScreens;  ///< key waits that show the panel title
        int menuScreens;   ///< of them, those of the menu
    };
    const Case cases[] = {
        {"F2, right arrow, Enter: one step", "\x1bOQ\x1b[C\r", 2, 2},
        {"Enter on Iterate three times, then R and Enter: four steps", "\x1bOQ\r\r\rR\r", 5, 5},
        {"input ends at the menu: Return", "\x1bOQ", 1, 1},
        {"two phases in one run", "\x1bOQR\r\x1bOQ\x1b[D\r", 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = e2e::makeTempDir("newton-redirected");
        e2e::copyExample("example.dat", dir);
        const e2e::RunResult run = e2e::runRedirected(ANSWERS + c.keys, dir);
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(occurrences(run.out, " Newton-Raphson estimation"), c.panelScreens) << run.out;
        EXPECT_EQ(occurrences(run.out, "   Iterate     Return"), c.menuScreens);
        EXPECT_NE(e2e::readFile(dir + "/res.txt").find("Iterations ="), std::string::npos);
    }
}

}  // namespace

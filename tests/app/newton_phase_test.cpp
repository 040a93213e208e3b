#include "app/newton_phase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "app/program_driver.h"
#include "app/run_state.h"
#include "app/screen_scheme.h"
#include "console/keyboard.h"
#include "console/screen_grid.h"
#include "console/terminal.h"
#include "estimation/free_parameter_likelihood.h"
#include "estimation/model_fixture.h"
#include "estimation/newton_raphson.h"
#include "report/iteration_screen.h"
#include "report/newton_raphson_panel.h"
#include "report/numeric_picture.h"
#include "report/parameter_table.h"

namespace {

// Colours of the colour scheme: normal 15 on 1, accent 3; reversed is the
// normal background on the normal foreground (15 shows as 7 as background).
constexpr int NORMAL_FG = 15, NORMAL_BG = 1, ACCENT = 3, REVERSED_FG = 1, REVERSED_BG = 7;

/// The screens at every key wait of a phase.
std::vector<ConsoleState> waitScreens;
/// The workspace at every key wait of a phase.
std::vector<NewtonWorkspace> waitWorkspaces;

void recordWaitScreen(const ConsoleState& screen) {
    waitScreens.push_back(screen);
    waitWorkspaces.push_back(newtonWorkspace);
}

/// Text of columns first..last of a row on a saved screen.
std::string cellsText(const ConsoleState& screen, int row, int first, int last) {
    std::string text;
    for (int column = first; column <= last; ++column) {
        text += static_cast<char>(screen.cells[row - 1][column - 1].character);
    }
    return text;
}

/// True when columns first..last of a row all have the given colours.
bool cellsColoured(const ConsoleState& screen, int row, int first, int last, int fg, int bg) {
    for (int column = first; column <= last; ++column) {
        const ScreenCell& cell = screen.cells[row - 1][column - 1];
        if (cell.foreground != fg || cell.background != bg) {
            return false;
        }
    }
    return true;
}

std::string blanks(int count) {
    return std::string(static_cast<size_t>(count), ' ');
}

/// The highlighted menu item on a screen: 1, 2, or 0 when neither or both.
int highlightedItem(const ConsoleState& screen) {
    const bool iterate = cellsColoured(screen, 1, 49, 60, 0, ACCENT);
    const bool back = cellsColoured(screen, 1, 61, 72, 0, ACCENT);
    return iterate == back ? 0 : (iterate ? 1 : 2);
}

class NewtonRaphsonTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetRun();
        waitScreens.clear();
        waitWorkspaces.clear();
        setScreenSink(recordWaitScreen);
    }
    void TearDown() override {
        setScreenSink(nullptr);
        resetRun();
    }

    /// The fixed part of the iteration screen for the design set up.
    static void drawIterationScreenOfTheDesign() {
        ObservedFigures observed;
        observed.trials = trialCount();
        observed.classes = classCount();
        for (int k = 0; k <= observed.trials; ++k) {
            observed.count[k] = frequencyTable.count[k];
            observed.observedProportion[k] = frequencyTable.observedProportion[k];
        }
        observed.totalCases = frequencyTable.totalCases;
        observed.stopCriterion = STOP_CRITERION;
        drawIterationScreen(observed);
    }

    /// C = 2 with the given prevalence of class 2 and probabilities.
    static void setTwoClassPoint(double prevalence2, double p1, double p2) {
        classParameters.prevalence[1] = 1 - prevalence2;
        classParameters.prevalence[2] = prevalence2;
        classParameters.positiveProbability[1] = p1;
        classParameters.positiveProbability[2] = p2;
    }
};

// ---------------------------------------------------------------------------
// An independent reckoning of the step for C = 2, nothing fixed: x = (prevalence
// of class 2, p1, p2), class 1 takes 1 - x1. The log likelihood and the
// forward differences are coded here afresh from their formulas, in the order
// of operations the program must follow; the linear system is solved by
// Cramer's rule instead of elimination.

constexpr int N5 = 5;
const double COUNTS5[N5 + 1] = {20, 15, 10, 12, 18, 25};
const double BINOMIAL5[N5 + 1] = {1, 5, 10, 10, 5, 1};

using Point = std::vector<double>;  // entries 1..3 used

double logLikelihood5(const Point& x) {
    const double prevalence[3] = {0, 1 - x[1], x[1]};
    const double probability[3] = {0, x[2], x[3]};
    double sum = 0;
    for (int k = 0; k <= N5; ++k) {
        double e = 0;
        for (int j = 1; j <= 2; ++j) {
            e = e + (prevalence[j] * std::pow(probability[j], k)) *
                        std::pow(1 - probability[j], N5 - k);
        }
        e = e * BINOMIAL5[k];
        sum = sum + COUNTS5[k] * std::log(e);
    }
    return sum;
}

/// Forward differences from m = first on, each entry restored by subtraction.
void forwardGradient(Point& x, int first, double h, double* g) {
    const double base = logLikelihood5(x);
    for (int m = first; m <= 3; ++m) {
        x[m] = x[m] + h;
        const double shifted = logLikelihood5(x);
        x[m] = x[m] - h;
        g[m] = (shifted - base) / h;
    }
}

struct StepReckoning {
    double gradient[4] = {};
    double hessian[4][4] = {};
    Point next = Point(4, 0.0);
};

double determinant3(const double m[4][4]) {
    return m[1][1] * (m[2][2] * m[3][3] - m[2][3] * m[3][2]) -
           m[1][2] * (m[2][1] * m[3][3] - m[2][3] * m[3][1]) +
           m[1][3] * (m[2][1] * m[3][2] - m[2][2] * m[3][1]);
}

StepReckoning reckonStep(Point x, double h) {
    StepReckoning r;
    forwardGradient(x, 1, h, r.gradient);
    for (int k = 1; k <= 3; ++k) {
        double shifted[4] = {};
        x[k] = x[k] + h;
        forwardGradient(x, k, h, shifted);
        x[k] = x[k] - h;
        for (int m = k; m <= 3; ++m) {
            r.hessian[k][m] = r.hessian[m][k] = (shifted[m] - r.gradient[m]) / h;
        }
    }
    // Solve H d = g by Cramer's rule; the new point is x - d.
    const double det = determinant3(r.hessian);
    for (int i = 1; i <= 3; ++i) {
        double replaced[4][4];
        for (int a = 1; a <= 3; ++a) {
            for (int b = 1; b <= 3; ++b) {
                replaced[a][b] = b == i ? r.gradient[a] : r.hessian[a][b];
            }
        }
        r.next[i] = x[i] - determinant3(replaced) / det;
    }
    return r;
}

/// The analytic gradient of the log likelihood for the same model.
Point analyticGradient5(const Point& x) {
    Point g(4, 0.0);
    const double prevalence[3] = {0, 1 - x[1], x[1]};
    for (int k = 0; k <= N5; ++k) {
        double f[3] = {}, e = 0;
        for (int j = 1; j <= 2; ++j) {
            f[j] = std::pow(x[j + 1], k) * std::pow(1 - x[j + 1], N5 - k);
            e += BINOMIAL5[k] * prevalence[j] * f[j];
        }
        const double weight = COUNTS5[k] / e * BINOMIAL5[k];
        g[1] += weight * (f[2] - f[1]);
        for (int j = 1; j <= 2; ++j) {
            const double p = x[j + 1];
            g[j + 1] += weight * prevalence[j] * f[j] * (k / p - (N5 - k) / (1 - p));
        }
    }
    return g;
}

void setUpDesign5() {
    setUpDesign(N5, 2, {20, 15, 10, 12, 18, 25});
}

/// The free parameters of a workspace as a Point.
Point pointOf(const NewtonWorkspace& w) {
    return {0, w.freeParameter[1], w.freeParameter[2], w.freeParameter[3]};
}

/// Checks one step of the program (derivatives saved in w, the new point in
/// w.freeParameter) against the reckoning from the same starting bits.
void expectStepAsReckoned(const NewtonWorkspace& w, const Point& from) {
    const StepReckoning r = reckonStep(from, 1e-07);
    // The same operations on the same bits give the same bits. (Second
    // differences at h = 1e-7 lose about eps |L| / h^2 ~ 4 to rounding, so
    // nothing short of the same order of operations would agree closely.)
    for (int m = 1; m <= 3; ++m) {
        EXPECT_EQ(w.savedGradient[m], r.gradient[m]) << m;
        for (int k = 1; k <= 3; ++k) {
            EXPECT_EQ(w.hessian[k][m], r.hessian[k][m]) << k << "," << m;
        }
    }
    // Elimination against Cramer's rule on the same matrix: the steps are
    // below 0.1 and the condition number below 1e4, so 1e-10 is ample.
    for (int i = 1; i <= 3; ++i) {
        EXPECT_NEAR(w.freeParameter[i], r.next[i], 1e-10) << i;
    }
    // And exactly x - H^-1 g from the program's own inverse, each product
    // sum taken over m in increasing order, with the gradient saved at x.
    for (int i = 1; i <= 3; ++i) {
        double correction = 0;
        for (int m = 1; m <= 3; ++m) {
            correction = correction + w.inverseHessian[i][m] * r.gradient[m];
        }
        EXPECT_EQ(w.freeParameter[i], from[i] - correction) << i;
    }
    // The working model is the evaluation of the new point.
    const Point next = pointOf(w);
    EXPECT_EQ(w.workingLogLikelihood, logLikelihood5(next));
    EXPECT_EQ(w.workingPrevalence[1], 1 - next[1]);
    EXPECT_EQ(w.workingPrevalence[2], next[1]);
    EXPECT_EQ(w.workingProbability[1], next[2]);
    EXPECT_EQ(w.workingProbability[2], next[3]);
}

// Two steps from (0.6, 0.2, 0.8): each step's gradient, second derivatives
// and new point agree with the reckoning above, and the panel shows each
// new point's log likelihood and its change from the one before.
TEST_F(NewtonRaphsonTest, StepsAgreeWithAnIndependentReckoning) {
    setUpDesign5();
    setTwoClassPoint(0.6, 0.2, 0.8);
    setKeyScript("\rR\r");  // Enter on Iterate: a second step; then Return
    runNewtonRaphson();

    ASSERT_FALSE(runState.newtonOutOfRange);
    EXPECT_EQ(newtonWorkspace.differenceStep, 1e-07);
    ASSERT_EQ(waitWorkspaces.size(), 3u);  // menu, menu, the R's redraw
    const Point start = {0, 0.6, 0.2, 0.8};
    const Point afterFirst = pointOf(waitWorkspaces[0]);
    {
        SCOPED_TRACE("first step");
        expectStepAsReckoned(waitWorkspaces[0], start);
    }
    {
        SCOPED_TRACE("second step");
        expectStepAsReckoned(newtonWorkspace, afterFirst);
    }
    EXPECT_EQ(newtonWorkspace.previousWorkingLogLikelihood, newtonWorkspace.workingLogLikelihood);

    // The panel at each menu: log likelihood and change of that step.
    const double l0 = logLikelihood5(start), l1 = logLikelihood5(afterFirst),
                 l2 = newtonWorkspace.workingLogLikelihood;
    const std::string picture = " #####.#########";
    EXPECT_EQ(cellsText(waitScreens[0], 13, 63, 78),
              NumericPicture::parse(picture).format(l1, NumberPrecision::DOUBLE));
    EXPECT_EQ(cellsText(waitScreens[0], 14, 63, 78),
              NumericPicture::parse(picture).format(std::fabs(l1 - l0), NumberPrecision::DOUBLE));
    EXPECT_EQ(cellsText(waitScreens[1], 13, 63, 78),
              NumericPicture::parse(picture).format(l2, NumberPrecision::DOUBLE));
    EXPECT_EQ(cellsText(waitScreens[1], 14, 63, 78),
              NumericPicture::parse(picture).format(std::fabs(l2 - l1), NumberPrecision::DOUBLE));
    EXPECT_GT(l1, l0);  // from this start Newton climbs
}

// The forward differences against the analytic gradient at the start: the
// truncation error is about h/2 |L''| <= 1e-7 / 2 x 3e3 = 1.5e-4 and the
// rounding about 2 eps |L| / h ~ 1e-6, so 5e-4 holds with room.
TEST_F(NewtonRaphsonTest, GradientIsCloseToTheAnalyticOne) {
    setUpDesign5();
    setTwoClassPoint(0.6, 0.2, 0.8);
    setKeyScript("R\r");
    runNewtonRaphson();
    const Point analytic = analyticGradient5({0, 0.6, 0.2, 0.8});
    const StepReckoning first = reckonStep({0, 0.6, 0.2, 0.8}, 1e-07);
    for (int m = 1; m <= 3; ++m) {
        EXPECT_NEAR(first.gradient[m], analytic[m], 5e-4) << m;
        EXPECT_EQ(newtonWorkspace.savedGradient[m], first.gradient[m]) << m;
    }
}

// The panel cell for cell at the menu after the first step, then after the
// phase, then after the adoption.
TEST_F(NewtonRaphsonTest, PanelMenuAndTheirBlanking) {
    setUpDesign5();
    setTwoClassPoint(0.6, 0.2, 0.8);
    setKeyScript("R\r");
    drawIterationScreenOfTheDesign();
    runNewtonRaphson();
    ASSERT_EQ(waitScreens.size(), 2u);
    const ConsoleState& menu = waitScreens[0];
    const int r = 8;  // N = 5 < 8

    EXPECT_EQ(cellsText(menu, 15, 52, 78), " Newton-Raphson estimation ");
    EXPECT_TRUE(cellsColoured(menu, 15, 52, 78, 0, ACCENT));
    EXPECT_EQ(cellsText(menu, 1, 49, 72), "   Iterate     Return   ");
    EXPECT_EQ(highlightedItem(menu), 1);
    EXPECT_TRUE(cellsColoured(menu, 1, 61, 72, ACCENT, 0));

    const char* headings[3] = {"Latent   Preva    Prob -    Prob + ",
                               " class   lence   outcome   outcome ",
                               "------  ------   -------   ------- "};
    for (int line = 0; line < 3; ++line) {
        EXPECT_EQ(cellsText(menu, r + 5 + line, 1, 35), headings[line]);
        EXPECT_TRUE(cellsColoured(menu, r + 5 + line, 1, 35, REVERSED_FG, REVERSED_BG));
    }
    const double(&prev)[MAX_LATENT_CLASSES + 1] = newtonWorkspace.workingPrevalence;
    const double(&prob)[MAX_LATENT_CLASSES + 1] = newtonWorkspace.workingProbability;
    for (int j = 1; j <= 2; ++j) {
        const std::string expected =
            "   " + std::to_string(j) +
            NumericPicture::parse("     .####").format(prev[j], NumberPrecision::DOUBLE) +
            NumericPicture::parse("     .####").format(1 - prob[j], NumberPrecision::DOUBLE) +
            NumericPicture::parse("     .####").format(prob[j], NumberPrecision::DOUBLE) + " ";
        EXPECT_EQ(cellsText(menu, r + 7 + j, 1, 35), expected) << j;
        EXPECT_TRUE(cellsColoured(menu, r + 7 + j, 1, 35, REVERSED_FG, REVERSED_BG)) << j;
    }
    EXPECT_EQ(cellsText(menu, 13, 52, 63), "    Log L:  ");
    EXPECT_EQ(cellsText(menu, 14, 52, 63), "   Change:  ");
    EXPECT_TRUE(cellsColoured(menu, 13, 52, 78, REVERSED_FG, REVERSED_BG));
    // "Calculating..." is gone: row 24 is blank, columns 65..79 in the
    // normal colours.
    EXPECT_EQ(cellsText(menu, 24, 1, 80), blanks(80));
    EXPECT_TRUE(cellsColoured(menu, 24, 65, 79, NORMAL_FG, NORMAL_BG));

    // End of the phase: menu, row 8, rows 16-17 from 62 blanked; the Esc
    // prompt from column 50; title and log likelihood lines stay.
    EXPECT_TRUE(runState.newtonPending);
    EXPECT_EQ(cellsText(console, 1, 49, 78), blanks(30));
    EXPECT_TRUE(cellsColoured(console, 1, 49, 78, NORMAL_FG, NORMAL_BG));
    EXPECT_EQ(cellsText(console, 8, 48, 78), blanks(31));
    EXPECT_EQ(cellsText(console, 16, 62, 78), blanks(17));
    EXPECT_EQ(cellsText(console, 24, 1, 78), blanks(49) + "Press <esc> key to quit..." + blanks(3));
    EXPECT_TRUE(cellsColoured(console, 24, 1, 78, NORMAL_FG, NORMAL_BG));
    EXPECT_EQ(cellsText(console, 15, 52, 78), " Newton-Raphson estimation ");
    EXPECT_EQ(cellsText(console, 13, 52, 63), "    Log L:  ");

    adoptNewtonPhase();
    EXPECT_FALSE(runState.newtonPending);
    for (int j = 1; j <= 2; ++j) {
        EXPECT_EQ(classParameters.prevalence[j], prev[j]);
        EXPECT_EQ(classParameters.positiveProbability[j], prob[j]);
    }
    for (int row = 13; row <= 16; ++row) {
        EXPECT_EQ(cellsText(console, row, 52, 78), blanks(27)) << row;
        EXPECT_TRUE(cellsColoured(console, row, 52, 78, NORMAL_FG, NORMAL_BG)) << row;
    }
    EXPECT_EQ(cellsText(console, r + 5, 1, 35), headings[0]);  // the EM pass redraws it
}

// ---------------------------------------------------------------------------
// The menu on its own: key bytes as redirected input decodes them.

TEST_F(NewtonRaphsonTest, MenuKeys) {
    struct Case {
        const char* name;
        std::string keys;
        int choice;                          ///< newtonChoice at the end
        std::string highlights;              ///< highlighted item at each key wait
        std::vector<size_t> unchangedWaits;  ///< waits showing the same screen as the one before
    };
    const Case cases[] = {
        {"Enter at once: Iterate", "\r", 1, "1", {}},
        {"R then Enter", "R\r", 2, "12", {}},
        {"r then Enter", "r\r", 2, "12", {}},
        {"R then I then Enter", "RI\r", 1, "121", {}},
        {"R, i", "Ri\r", 1, "121", {}},
        {"left from Iterate wraps to Return", "\x1b[D\r", 2, "12", {}},
        {"left twice", "\x1b[D\x1b[D\r", 1, "121", {}},
        {"right from Iterate", "\x1b[C\r", 2, "12", {}},
        {"right from Return wraps to Iterate", "\x1b[C\x1b[C\r", 1, "121", {}},
        {"plain K is left", "K\r", 2, "12", {}},
        {"plain M is right", "MM\r", 1, "121", {}},
        {"other keys beep and draw nothing", "xR5\x1bOQ\r", 2, "11222", {1, 3, 4}},
        {"Esc is just another key", "\x1b\r", 1, "11", {1}},
        // At the end of the keys the menu chooses Return, shown highlighted.
        {"R alone only moves the highlight", "R", 2, "12", {}},
        {"no keys at all", "", 2, "2", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetConsole();
        setColours(ACCENT, 0);  // both labels as the panel draws them
        moveCursor(1, 49);
        writeText("   Iterate     Return   ");
        waitScreens.clear();
        setKeyScript(c.keys);
        chooseIterateOrReturn();
        EXPECT_EQ(newtonChoice, c.choice);
        std::string highlights;
        for (const ConsoleState& screen : waitScreens) {
            highlights += static_cast<char>('0' + highlightedItem(screen));
        }
        EXPECT_EQ(highlights, c.highlights);
        for (size_t wait : c.unchangedWaits) {
            ASSERT_LT(wait, waitScreens.size());
            EXPECT_EQ(0, std::memcmp(&waitScreens[wait].cells, &waitScreens[wait - 1].cells,
                                     sizeof(console.cells)))
                << "wait " << wait;
        }
        // The chosen item ends highlighted, the other in accent on black.
        EXPECT_EQ(highlightedItem(console), c.choice);
        EXPECT_EQ(cellsText(console, 1, 49, 72), "   Iterate     Return   ");
    }
}

// ---------------------------------------------------------------------------
// The range test.

TEST_F(NewtonRaphsonTest, RangeTest) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        int classes;
        float fixedPrevalences;  ///< C - 1 when every prevalence is fixed (P = 0)
        std::vector<double> x;   ///< entries 1..K
        bool inRange;
    };
    const Case cases[] = {
        {"inside", 2, 0, {0.5, 0.2, 0.9}, true},
        {"a probability exactly 1", 2, 0, {0.5, 0.2, 1.0}, false},
        {"a probability exactly 0", 2, 0, {0.5, 0.0, 0.9}, false},
        {"a prevalence above 1", 2, 0, {1.0000001, 0.2, 0.9}, false},
        {"a probability below 0", 2, 0, {0.5, -1e-300, 0.9}, false},
        {"a non-number", 2, 0, {0.5, nan, 0.9}, false},
        {"C = 3: prevalences sum to 1.02", 3, 0, {0.5, 0.52, 0.2, 0.5, 0.8}, false},
        {"C = 3: prevalences sum to 0.9", 3, 0, {0.4, 0.5, 0.2, 0.5, 0.8}, true},
        {"C = 3: prevalences sum to exactly 1", 3, 0, {0.5, 0.5, 0.2, 0.5, 0.8}, false},
        // With every prevalence fixed (P = 0) the probabilities are not summed.
        {"P = 0: only each entry", 3, 2, {0.6, 0.7, 0.8}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetRun();
        modelDesign.latentClasses = static_cast<float>(c.classes);
        classParameters.fixedPrevalenceCount = c.fixedPrevalences;
        classParameters.freeParameterCount = static_cast<float>(c.x.size());
        for (size_t i = 0; i < c.x.size(); ++i) {
            newtonWorkspace.freeParameter[i + 1] = c.x[i];
        }
        EXPECT_EQ(freeParametersInRange(), c.inRange);
    }
}

// ---------------------------------------------------------------------------
// Rejected steps.

// Counts only at the extremes pull p2 towards 1: the Newton step from
// p2 = 0.6 on a log likelihood like 250 ln p2^5 would double p2, past 1.
TEST_F(NewtonRaphsonTest, StepPastOneIsRejectedWithItsMessage) {
    setUpDesign(N5, 2, {50, 0, 0, 0, 0, 50});
    setTwoClassPoint(0.5, 0.3, 0.6);
    setKeyScript("x");
    runNewtonRaphson();

    EXPECT_TRUE(runState.newtonOutOfRange);
    EXPECT_TRUE(runState.newtonPending);
    EXPECT_FALSE(freeParametersInRange());
    // One wait only, the message's: no menu after a rejected step.
    ASSERT_EQ(waitScreens.size(), 1u);
    EXPECT_EQ(cellsText(waitScreens[0], 24, 1, 78),
              "Estimate greater than 1 or less than 0...press any key" + blanks(24));
    EXPECT_TRUE(keysExhausted());  // the key was taken, and discarded
    // Not re-evaluated: the working model is the start with its last free
    // parameter raised twice by h (as the second derivatives left it); the
    // other entries came back by subtraction, within an ulp or two.
    const double h = 1e-07;
    EXPECT_NEAR(newtonWorkspace.workingProbability[2], (0.6 + h) + h, 1e-16);
    EXPECT_NEAR(newtonWorkspace.workingProbability[1], 0.3, 1e-16);
    EXPECT_NEAR(newtonWorkspace.workingPrevalence[2], 0.5, 1e-16);
    // The panel shows no estimates; row 24 ends with the Esc prompt.
    EXPECT_EQ(cellsText(console, 16, 1, 35), blanks(35));
    EXPECT_EQ(cellsText(console, 24, 1, 78), blanks(49) + "Press <esc> key to quit..." + blanks(3));
}

// No cases at all: the log likelihood is 0 everywhere, every second
// difference is 0 and the first pivot too. The non-numbers that follow fail
// the range test; the phase neither crashes nor hangs.
TEST_F(NewtonRaphsonTest, SingularMatrixIsReportedOutOfRange) {
    setUpDesign(N5, 2, {0, 0, 0, 0, 0, 0});
    setTwoClassPoint(0.5, 0.3, 0.6);
    runNewtonRaphson();
    EXPECT_TRUE(runState.newtonOutOfRange);
    EXPECT_TRUE(std::isnan(newtonWorkspace.freeParameter[1]));
    ASSERT_EQ(waitScreens.size(), 1u);
    EXPECT_EQ(cellsText(waitScreens[0], 24, 1, 54),
              "Estimate greater than 1 or less than 0...press any key");
}

// Through the driver's own steps: F2 in one pass, a rejected step, no
// adoption in that pass; the next pass runs its EM step and then adopts what
// the phase left in the working model.
TEST_F(NewtonRaphsonTest, RejectedPhaseIsAdoptedInTheNextPass) {
    setUpDesign(N5, 2, {50, 0, 0, 0, 0, 50});
    setKeyScript("\x1bOQx");  // F2, then the key that dismisses the message
    setStartValues();
    runState.iteration = 0;
    runEstimationPass();
    ASSERT_TRUE(runState.newtonRequested);
    const ClassParameters afterEm = classParameters;
    EXPECT_TRUE(continueAfterPass());
    ASSERT_EQ(waitScreens.size(), 1u);
    EXPECT_EQ(cellsText(waitScreens[0], 24, 1, 54),
              "Estimate greater than 1 or less than 0...press any key");
    EXPECT_EQ(classParameters.positiveProbability[2], afterEm.positiveProbability[2]);
    EXPECT_EQ(classParameters.prevalence[2], afterEm.prevalence[2]);
    EXPECT_TRUE(runState.newtonPending);
    EXPECT_FALSE(runState.newtonOutOfRange);
    EXPECT_EQ(cellsText(console, 15, 52, 78), " Newton-Raphson estimation ");

    const NewtonWorkspace left = newtonWorkspace;
    EXPECT_NEAR(left.workingProbability[2], afterEm.positiveProbability[2] + 2e-07, 1e-15);
    runEstimationPass();
    EXPECT_FALSE(runState.newtonRequested);
    continueAfterPass();
    EXPECT_FALSE(runState.newtonPending);
    for (int j = 1; j <= 2; ++j) {
        EXPECT_EQ(classParameters.prevalence[j], left.workingPrevalence[j]) << j;
        EXPECT_EQ(classParameters.positiveProbability[j], left.workingProbability[j]) << j;
    }
    EXPECT_EQ(cellsText(console, 15, 52, 78), blanks(27));
}

// ---------------------------------------------------------------------------
// The class rows: the units digit is shown only from the single-precision
// thresholds on, 0.99995f = 0.9999499917030334 and 5e-05f = 4.999999873689376e-05.

TEST_F(NewtonRaphsonTest, ClassRowPicturesAtTheThresholds) {
    const double high = static_cast<double>(0.99995f), low = static_cast<double>(5e-05f);
    const std::string units = "    #.####", fraction = "     .####";
    struct Case {
        double prevalence, probability;
        std::string prevalencePicture, negativePicture, positivePicture;
    };
    const Case cases[] = {
        {0.99996, 0.5, units, fraction, fraction},
        {0.9999, 0.5, fraction, fraction, fraction},
        {high, high, units, fraction, units},
        {std::nextafter(high, 0.0), std::nextafter(high, 0.0), fraction, fraction, fraction},
        {0.5, low, fraction, units, fraction},
        {0.5, 6e-05, fraction, fraction, fraction},
        {0.5, 0.99996, fraction, fraction, units},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prevalence);
        SCOPED_TRACE(c.probability);
        modelDesign.trials = 12;  // R = 12: class 1's row is 20
        modelDesign.latentClasses = 1;
        newtonWorkspace.workingPrevalence[1] = c.prevalence;
        newtonWorkspace.workingProbability[1] = c.probability;
        drawNewtonEstimates(screenScheme, parameterTableBaseRow(12),
                            PanelEstimates{1, newtonWorkspace.workingPrevalence,
                                           newtonWorkspace.workingProbability});
        const std::string expected = "   1" +
                                     NumericPicture::parse(c.prevalencePicture)
                                         .format(c.prevalence, NumberPrecision::DOUBLE) +
                                     NumericPicture::parse(c.negativePicture)
                                         .format(1 - c.probability, NumberPrecision::DOUBLE) +
                                     NumericPicture::parse(c.positivePicture)
                                         .format(c.probability, NumberPrecision::DOUBLE) +
                                     " ";
        EXPECT_EQ(cellsText(console, 20, 1, 35), expected);
        EXPECT_TRUE(cellsColoured(console, 20, 4, 35, REVERSED_FG, REVERSED_BG));
    }
}

}  // namespace

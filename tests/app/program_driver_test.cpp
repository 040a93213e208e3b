#include "app/program_driver.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/iteration_figures.h"
#include "app/key_handling.h"
#include "app/newton_phase.h"
#include "app/screen_scheme.h"
#include "app/wait_screens.h"
#include "console/keyboard.h"
#include "console/screen_grid.h"
#include "console/terminal.h"
#include "estimation/model_setup.h"
#include "report/iteration_screen.h"
#include "report/newton_raphson_panel.h"

namespace {

class ProgramDriverTest : public WaitScreensTest {
  protected:
    /// A set-up run of N trials from counts, C classes, nothing fixed unless
    /// prevalences or probabilities are given.
    static RunSetup setUp(int trials, const std::vector<double>& counts, int classes,
                          const std::vector<double>& prevalences = {},
                          const std::vector<double>& probabilities = {}) {
        RunSetup setup;
        setup.title = "test";
        setup.table = makeScoreTable(trials, counts);
        setup.design = prevalences.empty()
                           ? unconstrainedDesign(classes)
                           : constrainedDesign(classes, prevalences, probabilities).value;
        return setup;
    }

    static RunSetup example() { return setUp(4, {30, 20, 15, 20, 15}, 2); }
};

TEST_F(ProgramDriverTest, ExampleConvergesAfter42PassesAndKeepsTheStoppingChange) {
    setKeyScript("");
    const FitRecord run = runEstimation(example());
    EXPECT_EQ(run.fit.passes, 42);
    EXPECT_EQ(run.fit.stop, FitStop::CRITERION);
    EXPECT_LT(run.fit.logLikelihoodChange, STOP_CRITERION);
    EXPECT_GT(run.fit.logLikelihoodChange, 0);
    // The estimates of the example, to the four places the report shows.
    EXPECT_NEAR(run.fit.estimates.prevalence[1], 0.5201, 5e-5);
    EXPECT_NEAR(run.fit.estimates.prevalence[2], 0.4799, 5e-5);
    EXPECT_NEAR(run.fit.estimates.positiveProbability[1], 0.1309, 5e-5);
    EXPECT_NEAR(run.fit.estimates.positiveProbability[2], 0.7437, 5e-5);
    EXPECT_NEAR(run.fit.statistics.logLikelihood, -157.434, 5e-4);
    EXPECT_FALSE(run.errors.failed);
}

/// Runs the whole program in a scratch copy of the example's data with the
/// given answers after the data file's name; returns its status and leaves
/// the results file's text in results.
int runExampleProgram(const std::string& answers, std::string& results) {
    char pattern[] = "/tmp/talven-program-XXXXXX";
    const std::string directory = mkdtemp(pattern);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(directory);
    std::ofstream("example.dat", std::ios::binary)
        << "Four raters, clinic sample\r\n30 20 15\r\n20 15\r\n";
    setKeyScript("\rexample.dat\r" + answers);
    const int status = runProgram();
    std::ifstream in("results.txt", std::ios::binary);
    results.assign(std::istreambuf_iterator<char>(in), {});
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(directory);
    return status;
}

// The whole run returns its status to the caller: the normal end after the
// report, and the quiet end of the dialogue, which writes nothing.
TEST_F(ProgramDriverTest, RunProgramReturnsZeroAtTheNormalAndTheQuietEnd) {
    if (isatty(STDIN_FILENO) || isatty(STDOUT_FILENO)) {
        GTEST_SKIP() << "the program would take over this terminal";
    }
    std::string results;
    EXPECT_EQ(runExampleProgram("results.txt\rn\r4\r2\r", results), 0);
    EXPECT_NE(results.find("     Iterations =   42\r\n"), std::string::npos);
    // The screens went to the sink: the title box, the results' two key
    // waits, and the final screen.
    ASSERT_GE(waitScreens.size(), 3u);

    resetRun();
    waitScreens.clear();
    EXPECT_EQ(runExampleProgram("results.txt\rn\r0\r", results), 0);
    EXPECT_EQ(results, "");
}

// Esc, like the pass limit, ends the loop after the pass that sees it,
// without the criterion; the change then ends at 0.
TEST_F(ProgramDriverTest, EscOrThePassLimitStopsAfterThePassAndTheChangeEndsAtZero) {
    setKeyScript("a\x1b");
    const FitRecord escaped = runEstimation(example());
    // The letter is taken by the first poll, Esc by the second.
    EXPECT_EQ(escaped.fit.passes, 2);
    EXPECT_EQ(escaped.fit.stop, FitStop::CALLER);
    EXPECT_EQ(escaped.fit.logLikelihoodChange, 0);

    resetRun();
    setKeyScript("");
    RunOptions options;
    options.maxPasses = 5;
    const FitRecord limited = runEstimation(example(), options);
    EXPECT_EQ(limited.fit.passes, 5);
    EXPECT_EQ(limited.fit.logLikelihoodChange, 0);
}

/// The iteration screen as it is when every pass is drawn: the fixed part,
/// then each pass's number and refresh with its key poll, the final refresh,
/// the fit index and the standard-error line, as the driver's order has it.
void drawEveryPass(const RunSetup& setup) {
    drawIterationScreen(observedFigures(setup.table, classCount(setup.design)));
    auto figuresOf = [&](float pass, const Estimates& estimates,
                         const ModelProbabilities& probabilities, const FitStatistics& statistics,
                         double change, bool stopped) {
        return passFigures(setup.table, classCount(setup.design), pass, estimates, probabilities,
                           statistics, change, stopped);
    };
    const Outcome<FitResult> fit = fitModel(
        setup.table, setup.design, startValues(setup.design), {}, [&](const PassProgress& p) {
            showIterationNumber(p.pass);
            refreshIterationScreen(figuresOf(p.pass, *p.estimates, *p.probabilities, *p.statistics,
                                             p.logLikelihoodChange, false),
                                   screenScheme);
            PassDecision decision;
            const KeyRequest keys = pollIterationKeys(setup.design.classes > 1);
            decision.stop = keys.quit;
            if (keys.newton) {
                const NewtonPhase phase = runNewtonRaphson(setup.table, setup.design, *p.estimates);
                EXPECT_FALSE(phase.outOfRange);
                decision.adopt = true;
                decision.adopted = phase.working;
                closeAdoptedPhase();
            }
            return decision;
        });
    ASSERT_TRUE(fit.ok());
    const FitResult& r = fit.value;
    refreshIterationScreen(figuresOf(r.passes, r.estimates, r.probabilities, r.statistics,
                                     r.logLikelihoodChange, r.stop == FitStop::CRITERION),
                           screenScheme);
    showFitIndex(nullModel(setup.table, r.statistics.lrChiSquare).value.normedFitIndex);
    showStandardErrorCalculating(screenScheme);
}

bool sameScreens(const ConsoleState& a, const ConsoleState& b) {
    if (a.cursorRow != b.cursorRow || a.cursorColumn != b.cursorColumn ||
        a.foreground != b.foreground || a.background != b.background ||
        a.cursorVisible != b.cursorVisible) {
        return false;
    }
    for (int r = 0; r < SCREEN_ROWS; ++r) {
        for (int c = 0; c < SCREEN_COLUMNS; ++c) {
            const ScreenCell& x = a.cells[r][c];
            const ScreenCell& y = b.cells[r][c];
            if (x.character != y.character || x.foreground != y.foreground ||
                x.background != y.background) {
                return false;
            }
        }
    }
    return true;
}

// The driver draws a pass only when it will be seen; what is seen is cell
// for cell what drawing every pass shows. Designs whose figures overflow
// their fields (counts in the millions: expected frequencies, chi-squares
// and the log likelihood wider than their pictures, wrapping into the next
// row), runs of more than 9999 passes, and a refused F2 in the middle of the
// loop, whose key wait shows the screen of that pass.
TEST_F(ProgramDriverTest, DrawingOnlyWhatIsSeenShowsWhatDrawingEveryPassShows) {
    struct Case {
        const char* name;
        RunSetup setup;
        int lettersBeforeF2;  ///< polls before an F2 and its Newton-Raphson phase; -1 for none
        float passes;         ///< the passes of the run
    };
    std::vector<double> binomial(13);
    double coefficient = 1;
    for (int k = 0; k <= 12; ++k) {
        coefficient = k == 0 ? 1 : coefficient * (12 - k + 1) / k;
        binomial[k] = std::round(1e6 * coefficient * std::pow(0.4, k) * std::pow(0.6, 12 - k));
    }
    const Case cases[] = {
        {"example, F2 at pass 10", example(), 9, 10},
        {"two prevalences fixed at 0.3, counts in the millions",
         setUp(3, {1e6, 3e6, 3e6, 1e6}, 3, {0.3, 0.3, -1}, {-1, -1, -1}), -1, 47261},
        {"five classes on a large binomial sample", setUp(12, binomial, 5), -1, 22818},
        {"the example times a million: every figure wider than its field",
         setUp(4, {3e7, 2e7, 1.5e7, 2e7, 1.5e7}, 2), -1, 69},
        {"a log likelihood that rises out of its overflow during the run",
         setUp(4, {19050, 12700, 9525, 12700, 9525}, 2), -1, 57},
        {"large chi-squares, five classes",
         setUp(12, {900000, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 700000}, 5), -1, 99936},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string keys;
        if (c.lettersBeforeF2 >= 0) {
            keys = std::string(static_cast<size_t>(c.lettersBeforeF2), 'a') + "\x1bOQx";
        }
        resetRun();
        waitScreens.clear();
        setKeyScript(keys);
        drawEveryPass(c.setup);
        const ConsoleState everyPass = console;
        const std::vector<ConsoleState> everyPassWaits = waitScreens;

        resetRun();
        waitScreens.clear();
        setKeyScript(keys);
        drawIterationScreen(observedFigures(c.setup.table, classCount(c.setup.design)));
        const FitRecord run = runEstimation(c.setup);
        EXPECT_TRUE(sameScreens(console, everyPass));
        ASSERT_EQ(waitScreens.size(), everyPassWaits.size());
        for (size_t i = 0; i < waitScreens.size(); ++i) {
            EXPECT_TRUE(sameScreens(waitScreens[i], everyPassWaits[i])) << "wait " << i;
        }
        EXPECT_GE(run.fit.passes, c.passes);
        if (c.lettersBeforeF2 < 0) {
            EXPECT_EQ(run.fit.passes, c.passes);
        }
    }
}

}  // namespace

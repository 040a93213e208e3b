#include "app/newton_phase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/iteration_figures.h"
#include "app/program_driver.h"
#include "app/screen_scheme.h"
#include "app/wait_screens.h"
#include "console/keyboard.h"
#include "console/screen_grid.h"
#include "console/terminal.h"
#include "estimation/em_pass.h"
#include "estimation/model_fixture.h"
#include "estimation/newton_step.h"
#include "report/iteration_screen.h"
#include "report/newton_raphson_panel.h"
#include "report/numeric_picture.h"
#include "report/parameter_table.h"
#include "statistics/goodness_of_fit.h"

namespace {

// Colours of the colour scheme: normal 15 on 1, accent 3; reversed is the
// normal background on the normal foreground (15 shows as 7 as background).
constexpr int NORMAL_FG = 15, NORMAL_BG = 1, ACCENT = 3, REVERSED_FG = 1, REVERSED_BG = 7;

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

const ScoreTable TABLE5 = tableOf(5, {20, 15, 10, 12, 18, 25});
const ClassDesign DESIGN2 = unconstrainedDesign(2);

/// C = 2 with the given prevalence of class 2 and probabilities.
Estimates twoClassPoint(double prevalence2, double p1, double p2) {
    return estimatesOf({1 - prevalence2, prevalence2}, {p1, p2});
}

/// The prevalences and probabilities of both classes are the same to the bit.
void expectSameEstimates(const Estimates& actual, const Estimates& expected) {
    for (int j = 1; j <= 2; ++j) {
        EXPECT_EQ(actual.prevalence[j], expected.prevalence[j]) << "class " << j;
        EXPECT_EQ(actual.positiveProbability[j], expected.positiveProbability[j]) << "class " << j;
    }
}

class NewtonRaphsonTest : public WaitScreensTest {};

// Two steps from (0.6, 0.2, 0.8): the panel at each menu shows the step's
// log likelihood and its change from the one before (the first from the
// packed estimates).
TEST_F(NewtonRaphsonTest, PanelShowsEachStepsLogLikelihoodAndChange) {
    setKeyScript("\rR\r");  // Enter on Iterate: a second step; then Return
    const Estimates start = twoClassPoint(0.6, 0.2, 0.8);
    const NewtonPhase phase = runNewtonRaphson(TABLE5, DESIGN2, start);
    ASSERT_FALSE(phase.outOfRange);
    ASSERT_EQ(waitScreens.size(), 3u);  // menu, menu, the R's redraw
    const FreeVector x0 = packFreeParameters(DESIGN2, start);
    const NewtonStep first = newtonStep(TABLE5, DESIGN2, x0, NEWTON_DIFFERENCE_STEP);
    const NewtonStep second = newtonStep(TABLE5, DESIGN2, first.point, NEWTON_DIFFERENCE_STEP);
    const double l0 = evaluateFreeParameters(TABLE5, DESIGN2, x0).logLikelihood;
    const double l1 = first.working.logLikelihood;
    const double l2 = second.working.logLikelihood;
    const NumericPicture picture = NumericPicture::parse(" #####.#########");
    EXPECT_EQ(cellsText(waitScreens[0], 13, 63, 78), picture.format(l1, NumberPrecision::DOUBLE));
    EXPECT_EQ(cellsText(waitScreens[0], 14, 63, 78),
              picture.format(std::fabs(l1 - l0), NumberPrecision::DOUBLE));
    EXPECT_EQ(cellsText(waitScreens[1], 13, 63, 78), picture.format(l2, NumberPrecision::DOUBLE));
    EXPECT_EQ(cellsText(waitScreens[1], 14, 63, 78),
              picture.format(std::fabs(l2 - l1), NumberPrecision::DOUBLE));
    expectSameEstimates(phase.working, second.working.estimates);
}

// The panel cell for cell at the menu after the first step, then after the
// phase, then after the adoption.
TEST_F(NewtonRaphsonTest, PanelMenuAndTheirBlanking) {
    setKeyScript("R\r");
    drawIterationScreen(observedFigures(TABLE5, 2));
    const NewtonPhase phase = runNewtonRaphson(TABLE5, DESIGN2, twoClassPoint(0.6, 0.2, 0.8));
    EXPECT_FALSE(phase.outOfRange);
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
    const double(&prev)[MAX_CLASSES + 1] = phase.working.prevalence;
    const double(&prob)[MAX_CLASSES + 1] = phase.working.positiveProbability;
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
    EXPECT_EQ(cellsText(console, 1, 49, 78), blanks(30));
    EXPECT_TRUE(cellsColoured(console, 1, 49, 78, NORMAL_FG, NORMAL_BG));
    EXPECT_EQ(cellsText(console, 8, 48, 78), blanks(31));
    EXPECT_EQ(cellsText(console, 16, 62, 78), blanks(17));
    EXPECT_EQ(cellsText(console, 24, 1, 78), blanks(49) + "Press <esc> key to quit..." + blanks(3));
    EXPECT_TRUE(cellsColoured(console, 24, 1, 78, NORMAL_FG, NORMAL_BG));
    EXPECT_EQ(cellsText(console, 15, 52, 78), " Newton-Raphson estimation ");
    EXPECT_EQ(cellsText(console, 13, 52, 63), "    Log L:  ");

    closeAdoptedPhase();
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
        int choice;                          ///< the item chosen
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
        EXPECT_EQ(chooseIterateOrReturn(), c.choice);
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
// Rejected steps.

// Counts only at the extremes pull p2 towards 1: the step leaves 0..1. One
// wait only, the message's (no menu after a rejected step); the key is taken
// and discarded; the panel shows no estimates and row 24 ends with the Esc
// prompt. The phase leaves the derivatives' working model.
TEST_F(NewtonRaphsonTest, StepPastOneIsRejectedWithItsMessage) {
    const ScoreTable table = tableOf(5, {50, 0, 0, 0, 0, 50});
    setKeyScript("x");
    drawIterationScreen(observedFigures(table, 2));
    const Estimates start = twoClassPoint(0.5, 0.3, 0.6);
    const NewtonPhase phase = runNewtonRaphson(table, DESIGN2, start);
    EXPECT_TRUE(phase.outOfRange);
    ASSERT_EQ(waitScreens.size(), 1u);
    EXPECT_EQ(cellsText(waitScreens[0], 24, 1, 78),
              "Estimate greater than 1 or less than 0...press any key" + blanks(24));
    EXPECT_TRUE(keysExhausted());
    const NewtonStep step =
        newtonStep(table, DESIGN2, packFreeParameters(DESIGN2, start), NEWTON_DIFFERENCE_STEP);
    EXPECT_EQ(phase.working.positiveProbability[2], step.working.estimates.positiveProbability[2]);
    EXPECT_EQ(cellsText(console, 16, 1, 35), blanks(35));
    EXPECT_EQ(cellsText(console, 24, 1, 78), blanks(49) + "Press <esc> key to quit..." + blanks(3));
}

// No cases at all: the second derivatives are singular, the step is out of
// range; the phase neither crashes nor hangs.
TEST_F(NewtonRaphsonTest, SingularMatrixIsReportedOutOfRange) {
    const ScoreTable table = tableOf(5, {0, 0, 0, 0, 0, 0});
    const NewtonPhase phase = runNewtonRaphson(table, DESIGN2, twoClassPoint(0.5, 0.3, 0.6));
    EXPECT_TRUE(phase.outOfRange);
    ASSERT_EQ(waitScreens.size(), 1u);
    EXPECT_EQ(cellsText(waitScreens[0], 24, 1, 54),
              "Estimate greater than 1 or less than 0...press any key");
}

// Through the driver: F2 in pass 1, a rejected step, no adoption in that
// pass; pass 2 runs its EM step and then adopts what the phase left, so the
// fit goes on as a fit that adopts those estimates after pass 2.
TEST_F(NewtonRaphsonTest, RejectedPhaseIsAdoptedInTheNextPass) {
    RunSetup setup;
    setup.table = tableOf(5, {50, 0, 0, 0, 0, 50});
    setup.design = DESIGN2;
    setKeyScript("\x1bOQx");  // F2, then the key that dismisses the message
    const FitRecord run = runEstimation(setup);
    ASSERT_EQ(waitScreens.size(), 1u);
    EXPECT_EQ(cellsText(waitScreens[0], 24, 1, 54),
              "Estimate greater than 1 or less than 0...press any key");
    EXPECT_EQ(cellsText(console, 15, 52, 78), blanks(27));

    Estimates left;
    const Outcome<FitResult> reference = fitModel(
        setup.table, setup.design, startValues(setup.design), {}, [&](const PassProgress& p) {
            PassDecision decision;
            if (p.pass == 1) {
                left = newtonStep(setup.table, setup.design,
                                  packFreeParameters(setup.design, *p.estimates),
                                  NEWTON_DIFFERENCE_STEP)
                           .working.estimates;
            } else if (p.pass == 2) {
                decision.adopt = true;
                decision.adopted = left;
            }
            return decision;
        });
    ASSERT_TRUE(reference.ok());
    EXPECT_EQ(run.fit.passes, reference.value.passes);
    expectSameEstimates(run.fit.estimates, reference.value.estimates);
}

// All cases at score N: one EM pass takes both probabilities to exactly 1.
// The step from there is singular, and its working model is the last
// difference, 1 + 2h: expected proportions below 0 at the odd distances from
// N, whose log likelihood is no number. The phase is refused and leaves
// nothing the loop could go on from.
const ScoreTable ALL_AT_N = tableOf(4, {0, 0, 0, 0, 100});

TEST_F(NewtonRaphsonTest, WorkingModelWithoutAFiniteLogLikelihoodIsNotAdoptable) {
    const ClassDesign design = DESIGN2;
    const Estimates start = startValues(design);
    const Outcome<EmPassResult> pass =
        emPass(ALL_AT_N, design, start, modelProbabilities(ALL_AT_N, 2, start));
    ASSERT_TRUE(pass.ok());
    const Estimates& em = pass.value.estimates;
    ASSERT_EQ(em.positiveProbability[2], 1.0);
    const NewtonStep step =
        newtonStep(ALL_AT_N, design, packFreeParameters(design, em), NEWTON_DIFFERENCE_STEP);
    ASSERT_GT(step.working.estimates.positiveProbability[2], 1.0);
    const ModelProbabilities left = modelProbabilities(ALL_AT_N, 2, step.working.estimates);
    EXPECT_TRUE(std::isnan(fitStatistics(ALL_AT_N, design, left).value.logLikelihood));

    setKeyScript("x");
    drawIterationScreen(observedFigures(ALL_AT_N, 2));
    const NewtonPhase phase = runNewtonRaphson(ALL_AT_N, design, em);
    EXPECT_TRUE(phase.outOfRange);
    EXPECT_FALSE(phase.adoptable);
    ASSERT_EQ(waitScreens.size(), 1u);
    EXPECT_EQ(cellsText(waitScreens[0], 24, 1, 54),
              "Estimate greater than 1 or less than 0...press any key");
}

// Through the driver: F2 in pass 1 and the phase refused; the run goes on
// from the EM estimates and ends as it does without the phase, where it
// used to adopt the working model and stop with "Log likelihood is not a
// number".
TEST_F(NewtonRaphsonTest, RefusedPhaseLeavesTheEmEstimates) {
    RunSetup setup;
    setup.table = ALL_AT_N;
    setup.design = DESIGN2;
    setKeyScript("\x1bOQx");
    const FitRecord run = runEstimation(setup);
    ASSERT_EQ(waitScreens.size(), 1u);
    const Outcome<FitResult> plain = fitModel(setup.table, setup.design, startValues(setup.design));
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(run.fit.passes, plain.value.passes);
    EXPECT_EQ(run.fit.statistics.logLikelihood, plain.value.statistics.logLikelihood);
    expectSameEstimates(run.fit.estimates, plain.value.estimates);
}

// ---------------------------------------------------------------------------
// The class rows: the units digit is shown only from the single-precision
// thresholds on, 0.99995f = 0.9999499917030334 and 5e-05f = 4.999999873689376e-05
// (FIDELITY 32).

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
        // N = 12, R = 12: class 1's row is 20.
        const double prevalence[2] = {0, c.prevalence};
        const double probability[2] = {0, c.probability};
        drawNewtonEstimates(screenScheme, parameterTableBaseRow(12),
                            PanelEstimates{1, prevalence, probability});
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

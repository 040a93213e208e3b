/*
 * The iteration screen is drawn in two stages, and these tests read the result back from the
 * global console. drawIterationScreen lays out labels, counts and proportions from the observed
 * figures, then refreshIterationScreen writes the changing values and the parameter table over
 * that layout. A refresh does not clear everything it leaves unwritten, so several tests depend on
 * what an earlier call left behind. The fixture holds one set of figures for each stage, and
 * design() keeps their sizes equal.
 */
#include "report/iteration_screen.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "console/screen_grid.h"
#include "report/parameter_table.h"
#include "support/screen_rows.h"

namespace {

// Turns the 1-based row and column of the screen into array indexes. The reference is to the live
// console, so later drawing changes what it shows.
const ScreenCell& cellAt(int row, int column) {
    return console.cells[row - 1][column - 1];
}

// The example design: N = 4 with the counts 30 20 15 20 15.
class IterationScreenTest : public ::testing::Test {
  protected:
    // The console is global, so it is reset before each test. The five counts sum to 100, which
    // makes each proportion the count over 100, such as 30 / 100 = .3000. Both structures need the
    // total, since each stage is handed only its own.
    void SetUp() override {
        resetConsole();
        design(4, 2);
        const double counts[] = {30, 20, 15, 20, 15};
        for (int k = 0; k <= 4; ++k) {
            observed.count[k] = counts[k];
            observed.observedProportion[k] = counts[k] / 100;
        }
        observed.totalCases = 100;
        figures.totalCases = 100;
        observed.stopCriterion = 1e-08;
        setNormalColours(colours);
    }

    // Sets the size in both structures, so that the fixed part and the refresh agree on rows and
    // classes. Counts, proportions and estimates are left as they are.
    void design(int trials, int classes) {
        observed.trials = trials;
        observed.classes = classes;
        figures.trials = trials;
        figures.classes = classes;
    }

    // The example's final state after 42 passes.
    void setExampleFit() {
        // Values are chosen so that rounding shows on the screen: 0.2988 of 100 cases is 29.88 and
        // is drawn as 30, and the change 0.0000000127 is drawn as 0.000000013.
        const double expected[] = {0.2988, 0.2028, 0.1450, 0.2064, 0.1470};
        for (int k = 0; k <= 4; ++k) {
            figures.expectedProportion[k] = expected[k];
        }
        figures.prevalence[1] = 0.5201;
        figures.prevalence[2] = 0.4799;
        figures.positiveProbability[1] = 0.1309;
        figures.positiveProbability[2] = 0.7437;
        figures.pearsonChiSquare = 0.0476;
        figures.lrChiSquare = 47.25;
        figures.degreesOfFreedom = 1;
        figures.logLikelihood = -157.4343;
        figures.logLikelihoodChange = 0.0000000127;
        figures.iteration = 42;
    }

    ObservedFigures observed;
    PassFigures figures;
    ScreenColours colours;
};

TEST_F(IterationScreenTest, FixedPartPlacesLabelsCountsAndProportions) {
    drawIterationScreen(observed);

    EXPECT_EQ(screenRowText(1),
              placed({{1, "# pos"}, {13, "n"}, {23, "p"}, {31, "E(n)"}, {41, "E(p)"}}));
    EXPECT_EQ(screenRowText(2), placed({{1, "-----"},
                                        {10, "-----"},
                                        {20, "-----"},
                                        {30, "-----"},
                                        {40, "-----"},
                                        {50, "      Cases:"},
                                        {63, "   100"}}));
    // Score k stands on row k + 3, so the labels at the right share rows with the scores, and row
    // 8 is the first one below them for N = 4.
    EXPECT_EQ(screenRowText(3),
              placed({{2, "( 0)"}, {10, "   30"}, {20, ".3000"}, {50, "  Iteration:"}}));
    EXPECT_EQ(screenRowText(4), placed({{2, "( 1)"}, {10, "   20"}, {20, ".2000"}}));
    EXPECT_EQ(screenRowText(5),
              placed({{2, "( 2)"}, {10, "   15"}, {20, ".1500"}, {48, "PN chi-square:"}}));
    EXPECT_EQ(screenRowText(6),
              placed({{2, "( 3)"}, {10, "   20"}, {20, ".2000"}, {48, "LR chi-square:"}}));
    EXPECT_EQ(screenRowText(7),
              placed({{2, "( 4)"}, {10, "   15"}, {20, ".1500"}, {50, "         df:"}}));
    EXPECT_EQ(screenRowText(8), placed({}));
    EXPECT_EQ(screenRowText(9), placed({{50, "      Log L:"}}));
    EXPECT_EQ(screenRowText(10), placed({{50, "     Change:"}}));
    EXPECT_EQ(screenRowText(11), placed({{50, "       Stop:"}, {63, "     0.000000010  "}}));
    EXPECT_EQ(screenRowText(24), placed({{53, "Press <esc> key to quit..."}}));
    EXPECT_FALSE(console.cursorVisible);
}

// The 19-character pictures from column 63 put their last blank into column 1
// of the next row; a mark left there shows that the wrap happened.
TEST_F(IterationScreenTest, NineteenCharacterPicturesWrapIntoColumnOneOfTheNextRow) {
    drawIterationScreen(observed);
    setExampleFit();
    // The marks are set after the fixed part is drawn, so only the refresh can erase them. Log L
    // on row 9 clears the mark on row 10 and the change on row 10 clears the one on row 11. The
    // mark on row 12 stays, because the refresh does not write the stop value on row 11 again.
    for (int row : {10, 11, 12}) {
        console.cells[row - 1][0].character = 'X';
    }
    refreshIterationScreen(figures, colours);
    EXPECT_EQ(screenRowText(9).substr(62), "  -157.434300000  ");
    EXPECT_EQ(screenRowText(10).substr(62), "     0.000000013  ");
    EXPECT_EQ(cellAt(10, 1).character, ' ');
    EXPECT_EQ(cellAt(11, 1).character, ' ');
    EXPECT_EQ(cellAt(12, 1).character, 'X');
}

TEST_F(IterationScreenTest, OneClassHasNoChangeStopOrQuitPrompt) {
    // Replaces the two classes from SetUp, and must come before drawing because the labels depend
    // on the number of classes.
    design(4, 1);
    drawIterationScreen(observed);
    EXPECT_EQ(screenRowText(10), placed({}));
    EXPECT_EQ(screenRowText(11), placed({}));
    EXPECT_EQ(screenRowText(24), placed({}));

    setExampleFit();
    // With one class the log likelihood is shown already on pass 1, whereas with two classes it
    // stays blank until pass 2.
    figures.iteration = 1;
    refreshIterationScreen(figures, colours);
    EXPECT_EQ(screenRowText(9), placed({{50, "      Log L:"}, {63, "  -157.434300000  "}}));
    EXPECT_EQ(screenRowText(10), placed({}));
}

TEST_F(IterationScreenTest, RefreshDrawsExpectedValuesStatisticsAndTableInNormalColours) {
    drawIterationScreen(observed);
    setExampleFit();
    // Other colours are set just before the refresh, so the check at the end sees the colours the
    // refresh chose and not those left by SetUp.
    setColours(4, 2);
    refreshIterationScreen(figures, colours);

    EXPECT_EQ(screenRowText(3), placed({{2, "( 0)"},
                                        {10, "   30"},
                                        {20, ".3000"},
                                        {30, "   30"},
                                        {40, ".2988"},
                                        {50, "  Iteration:"}}));
    EXPECT_EQ(screenRowText(5).substr(47), "PN chi-square: " + std::string("     0.047600000  "));
    EXPECT_EQ(screenRowText(6).substr(47), "LR chi-square: " + std::string("    47.250000000  "));
    EXPECT_EQ(screenRowText(7).substr(49),
              "         df: " + std::string("     1") + std::string(12, ' '));
    EXPECT_EQ(screenRowText(13), placed({{1, "Latent   Preva    Prob -    Prob + "}}));
    EXPECT_EQ(screenRowText(14), placed({{1, " class   lence   outcome   outcome "}}));
    EXPECT_EQ(screenRowText(15), placed({{1, "------  ------   -------   ------- "}}));
    // The outcome columns are complements: 1 - .1309 = .8691 for the negative outcome of class 1.
    EXPECT_EQ(screenRowText(16), placed({{1, "   1     .5201     .8691     .1309"}}));
    EXPECT_EQ(screenRowText(17), placed({{1, "   2     .4799     .2563     .7437"}}));

    // Column 31 is one of the leading blanks of "   30", which fills columns 30 to 34. Blanks
    // written as part of a value carry its colours too.
    const ScreenCell& value = cellAt(3, 31);
    EXPECT_EQ(value.foreground, colours.normalForeground);
    EXPECT_EQ(value.background, colours.normalBackground);
}

// With more than one class neither figure shows on pass 1 (there is no change
// yet); after a stop by the criterion the last figures stay.
TEST_F(IterationScreenTest, LikelihoodAndChangeFollowPassAndStopRule) {
    drawIterationScreen(observed);
    setExampleFit();
    figures.iteration = 1;
    refreshIterationScreen(figures, colours);
    EXPECT_EQ(screenRowText(9), placed({{50, "      Log L:"}}));
    EXPECT_EQ(screenRowText(10), placed({{50, "     Change:"}}));

    figures.iteration = 2;
    refreshIterationScreen(figures, colours);
    EXPECT_EQ(screenRowText(9).substr(62), "  -157.434300000  ");

    // The new figures -1 and 5 would be easy to spot if drawn. The text of pass 2 must still stand
    // on both rows, so the refresh may neither write nor blank them.
    figures.stoppedByCriterion = true;
    figures.logLikelihood = -1;
    figures.logLikelihoodChange = 5;
    refreshIterationScreen(figures, colours);
    EXPECT_EQ(screenRowText(9).substr(62), "  -157.434300000  ");
    EXPECT_EQ(screenRowText(10).substr(62), "     0.000000013  ");
}

TEST_F(IterationScreenTest, PearsonTurnsToExponentFormAbove999999Point99) {
    drawIterationScreen(observed);
    setExampleFit();
    // The first value is the limit itself and keeps the fixed form, so the switch needs a value
    // strictly above it. The other two show a mantissa of two decimals, as 123456789 becomes
    // 1.23D+08.
    const std::pair<double, std::string> cases[] = {
        {999999.99, "999999.990000000"},
        {1000000, "  1.00D+06      "},
        {123456789, "  1.23D+08      "},
    };
    for (const auto& [pearson, shown] : cases) {
        // The shorter exponent form leaves the longer text's tail: blank it.
        blankColumns(5, 63, 80);
        figures.pearsonChiSquare = pearson;
        refreshIterationScreen(figures, colours);
        EXPECT_EQ(screenRowText(5).substr(62), shown + "  ") << pearson;
    }
}

// The picture switches at the widened single thresholds 0.9999499917... and
// 0.0000499999987..., not at the decimal values (FIDELITY 32).
TEST_F(IterationScreenTest, ParameterPicturesSwitchAtTheSingleThresholds) {
    drawIterationScreen(observed);
    struct Case {
        double prevalence;
        double positive;
        const char* row;
    };
    // In the third case 0.999949995 is under 0.99995 but over the single threshold, so it takes
    // the picture with a whole digit and still rounds to 0.9999. In the last case 4.9999999e-05 is
    // just over the low threshold, so its complement gets the picture without a whole digit. It
    // rounds to 1.0000, does not fit, and is marked with a percent sign.
    const Case cases[] = {
        {0.99996, 0.00004, "   1    1.0000    1.0000     .0000"},
        {0.99994, 0.99996, "   1     .9999     .0000    1.0000"},
        {0.999949995, 0.999949995, "   1    0.9999     .0001    0.9999"},
        {0.25, 4.9999999e-05, "   1     .2500     %1.0000     .0000"},
    };
    for (const Case& c : cases) {
        figures.prevalence[1] = c.prevalence;
        figures.positiveProbability[1] = c.positive;
        refreshIterationScreen(figures, colours);
        std::string row = c.row;
        EXPECT_EQ(screenRowText(16), placed({{1, row}})) << c.prevalence << " " << c.positive;
    }
}

TEST_F(IterationScreenTest, ParameterTableBaseRowIsEightOrN) {
    // The header stands five rows below the larger of 8 and N: 8 + 5 = 13 for N = 3, 5 and 8, and
    // 12 + 5 = 17 for N = 12. The table therefore moves down only when the score rows need the
    // space.
    const std::pair<int, int> cases[] = {{3, 13}, {5, 13}, {8, 13}, {10, 15}, {12, 17}};
    for (const auto& [trials, headerRow] : cases) {
        // Each round starts from an empty console, otherwise a table left by the round before
        // could satisfy the checks.
        resetConsole();
        design(trials, 5);
        observed.count[0] = 1;
        drawIterationScreen(observed);
        refreshIterationScreen(figures, colours);
        EXPECT_EQ(parameterTableBaseRow(trials) + 5, headerRow);
        EXPECT_EQ(screenRowText(headerRow).substr(0, 35), "Latent   Preva    Prob -    Prob + ");
        // Two more heading lines follow the header, so class j stands on headerRow + 2 + j and
        // class 5 on headerRow + 7. For N = 12 that is row 24.
        EXPECT_EQ(screenRowText(headerRow + 7).substr(0, 4), "   5") << trials;
    }
    // N = 12 with five classes fills row 24 without scrolling the screen.
    EXPECT_EQ(screenRowText(1).substr(0, 5), "# pos");
}

TEST_F(IterationScreenTest, IterationNumberAndFitIndex) {
    drawIterationScreen(observed);
    // The number is right-aligned to end at column 68, the same column as the degrees of freedom,
    // and the label drawn earlier stays in place.
    showIterationNumber(42);
    EXPECT_EQ(screenRowText(3).substr(49),
              "  Iteration:" + std::string(5, ' ') + "42" + std::string(12, ' '));

    showFitIndex(0.99927);
    EXPECT_EQ(screenRowText(8), placed({{51, " Fit index: "}, {63, "     0.999      "}}));
    // The fit index ends its line, so the cursor moves to the start of row 9. Output that follows
    // without a cursor move begins there.
    EXPECT_EQ(console.cursorRow, 9);
    EXPECT_EQ(console.cursorColumn, 1);
}

}  // namespace

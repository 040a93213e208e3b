#include "report/iteration_screen.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "app/program_driver.h"
#include "app/run_state.h"
#include "app/screen_scheme.h"
#include "console/screen_grid.h"
#include "estimation/model_store.h"
#include "input/frequency_file.h"
#include "statistics/fit_statistics.h"
#include "support/screen_rows.h"

namespace {

const ScreenCell& cellAt(int row, int column) {
    return console.cells[row - 1][column - 1];
}

// The example design: N = 4 with the counts 30 20 15 20 15.
class IterationScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetRun();
        design(4, 2);
        const double counts[] = {30, 20, 15, 20, 15};
        for (int k = 0; k <= 4; ++k) {
            frequencyTable.count[k] = counts[k];
        }
        setNormalColours();
    }

    static void design(int trials, int classes) {
        modelDesign.trials = static_cast<float>(trials);
        modelDesign.latentClasses = static_cast<float>(classes);
    }

    // The example's final state after 42 passes.
    static void setExampleFit() {
        const double expected[] = {0.2988, 0.2028, 0.1450, 0.2064, 0.1470};
        for (int k = 0; k <= 4; ++k) {
            estimationTables.expectedProportion[k] = expected[k];
        }
        classParameters.prevalence[1] = 0.5201;
        classParameters.prevalence[2] = 0.4799;
        classParameters.positiveProbability[1] = 0.1309;
        classParameters.positiveProbability[2] = 0.7437;
        fitSummary.pearsonChiSquare = 0.0476;
        fitSummary.lrChiSquare = 47.25;
        fitSummary.degreesOfFreedom = 1;
        fitSummary.logLikelihood = -157.4343;
        runState.logLikelihoodChange = 0.0000000127;
        runState.iteration = 42;
    }
};

TEST_F(IterationScreenTest, FixedPartPlacesLabelsCountsAndProportions) {
    drawIterationScreen();

    EXPECT_EQ(frequencyTable.totalCases, 100);
    EXPECT_DOUBLE_EQ(frequencyTable.observedProportion[2], 0.15);
    EXPECT_EQ(screenRowText(1),
              placed({{1, "# pos"}, {13, "n"}, {23, "p"}, {31, "E(n)"}, {41, "E(p)"}}));
    EXPECT_EQ(screenRowText(2), placed({{1, "-----"},
                                        {10, "-----"},
                                        {20, "-----"},
                                        {30, "-----"},
                                        {40, "-----"},
                                        {50, "      Cases:"},
                                        {63, "   100"}}));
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
    drawIterationScreen();
    setExampleFit();
    for (int row : {10, 11, 12}) {
        console.cells[row - 1][0].character = 'X';
    }
    refreshIterationScreen();
    EXPECT_EQ(screenRowText(9).substr(62), "  -157.434300000  ");
    EXPECT_EQ(screenRowText(10).substr(62), "     0.000000013  ");
    EXPECT_EQ(cellAt(10, 1).character, ' ');
    EXPECT_EQ(cellAt(11, 1).character, ' ');
    EXPECT_EQ(cellAt(12, 1).character, 'X');
}

TEST_F(IterationScreenTest, OneClassHasNoChangeStopOrQuitPrompt) {
    design(4, 1);
    drawIterationScreen();
    EXPECT_EQ(screenRowText(10), placed({}));
    EXPECT_EQ(screenRowText(11), placed({}));
    EXPECT_EQ(screenRowText(24), placed({}));

    setExampleFit();
    runState.iteration = 1;
    refreshIterationScreen();
    EXPECT_EQ(screenRowText(9), placed({{50, "      Log L:"}, {63, "  -157.434300000  "}}));
    EXPECT_EQ(screenRowText(10), placed({}));
}

TEST_F(IterationScreenTest, RefreshDrawsExpectedValuesStatisticsAndTableInNormalColours) {
    drawIterationScreen();
    setExampleFit();
    setColours(4, 2);
    refreshIterationScreen();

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
    EXPECT_EQ(screenRowText(16), placed({{1, "   1     .5201     .8691     .1309"}}));
    EXPECT_EQ(screenRowText(17), placed({{1, "   2     .4799     .2563     .7437"}}));

    const ScreenCell& value = cellAt(3, 31);
    EXPECT_EQ(value.foreground, static_cast<int>(screenScheme.normalForeground));
    EXPECT_EQ(value.background, static_cast<int>(screenScheme.normalBackground));
}

// With more than one class neither figure shows on pass 1 (there is no change
// yet); after a stop by the criterion the last figures stay.
TEST_F(IterationScreenTest, LikelihoodAndChangeFollowPassAndStopRule) {
    drawIterationScreen();
    setExampleFit();
    runState.iteration = 1;
    refreshIterationScreen();
    EXPECT_EQ(screenRowText(9), placed({{50, "      Log L:"}}));
    EXPECT_EQ(screenRowText(10), placed({{50, "     Change:"}}));

    runState.iteration = 2;
    refreshIterationScreen();
    EXPECT_EQ(screenRowText(9).substr(62), "  -157.434300000  ");

    runState.stoppedByCriterion = true;
    fitSummary.logLikelihood = -1;
    runState.logLikelihoodChange = 5;
    refreshIterationScreen();
    EXPECT_EQ(screenRowText(9).substr(62), "  -157.434300000  ");
    EXPECT_EQ(screenRowText(10).substr(62), "     0.000000013  ");
}

TEST_F(IterationScreenTest, PearsonTurnsToExponentFormAbove999999Point99) {
    drawIterationScreen();
    setExampleFit();
    const std::pair<double, std::string> cases[] = {
        {999999.99, "999999.990000000"},
        {1000000, "  1.00D+06      "},
        {123456789, "  1.23D+08      "},
    };
    for (const auto& [pearson, shown] : cases) {
        // The shorter exponent form leaves the longer text's tail: blank it.
        blankColumns(5, 63, 80);
        fitSummary.pearsonChiSquare = pearson;
        refreshIterationScreen();
        EXPECT_EQ(screenRowText(5).substr(62), shown + "  ") << pearson;
    }
}

// The picture switches at the widened single thresholds 0.9999499917... and
// 0.0000499999987..., not at the decimal values.
TEST_F(IterationScreenTest, ParameterPicturesSwitchAtTheSingleThresholds) {
    drawIterationScreen();
    struct Case {
        double prevalence;
        double positive;
        const char* row;
    };
    const Case cases[] = {
        {0.99996, 0.00004, "   1    1.0000    1.0000     .0000"},
        {0.99994, 0.99996, "   1     .9999     .0000    1.0000"},
        {0.999949995, 0.999949995, "   1    0.9999     .0001    0.9999"},
        {0.25, 4.9999999e-05, "   1     .2500     %1.0000     .0000"},
    };
    for (const Case& c : cases) {
        classParameters.prevalence[1] = c.prevalence;
        classParameters.positiveProbability[1] = c.positive;
        refreshIterationScreen();
        std::string row = c.row;
        EXPECT_EQ(screenRowText(16), placed({{1, row}})) << c.prevalence << " " << c.positive;
    }
}

TEST_F(IterationScreenTest, ParameterTableBaseRowIsEightOrN) {
    const std::pair<int, int> cases[] = {{3, 13}, {5, 13}, {8, 13}, {10, 15}, {12, 17}};
    for (const auto& [trials, headerRow] : cases) {
        resetRun();
        design(trials, 5);
        frequencyTable.count[0] = 1;
        drawIterationScreen();
        refreshIterationScreen();
        EXPECT_EQ(parameterTableBaseRow() + 5, headerRow);
        EXPECT_EQ(screenRowText(headerRow).substr(0, 35), "Latent   Preva    Prob -    Prob + ");
        EXPECT_EQ(screenRowText(headerRow + 7).substr(0, 4), "   5") << trials;
    }
    // N = 12 with five classes fills row 24 without scrolling the screen.
    EXPECT_EQ(screenRowText(1).substr(0, 5), "# pos");
}

TEST_F(IterationScreenTest, IterationNumberAndFitIndex) {
    drawIterationScreen();
    runState.iteration = 42;
    showIterationNumber();
    EXPECT_EQ(screenRowText(3).substr(49),
              "  Iteration:" + std::string(5, ' ') + "42" + std::string(12, ' '));

    fitSummary.normedFitIndex = 0.99927;
    showFitIndex();
    EXPECT_EQ(screenRowText(8), placed({{51, " Fit index: "}, {63, "     0.999      "}}));
    EXPECT_EQ(console.cursorRow, 9);
    EXPECT_EQ(console.cursorColumn, 1);
}

}  // namespace

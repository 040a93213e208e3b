/*
 * These tests check both the text and the foreground colours of the classification table drawn on
 * the console. Class parameters go through the real E-step and classify(), the result is drawn on
 * the global console, and the cells are read back. SetUp resets that console, since its contents
 * outlive each test. The order of calls matters: a test sets trials first, then calls model(),
 * which fills classes and classification, and only then show(), which draws from all three.
 */
#include "report/classification_screen.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "console/screen_grid.h"
#include "estimation/em_pass.h"
#include "estimation/model_setup.h"
#include "support/screen_rows.h"

namespace {

// The foreground of the six cells of class j's value on row.
bool classDrawnIn(int row, int j, int foreground) {
    // Rows and columns are 1-based here, while the cells array is 0-based. Class 1 covers columns
    // 34 to 39 and class 5 covers 70 to 75. One cell in another colour makes the whole value fail.
    for (int column = 9 * j + 25; column < 9 * j + 31; ++column) {
        if (console.cells[row - 1][column - 1].foreground != foreground) {
            return false;
        }
    }
    return true;
}

// N = 4; the joint table comes from the real E-step of the parameters set.
class ClassificationScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetConsole();
        setNormalColours(colours);
    }

    /// The classification of the classes given, from the real E-step.
    void model(std::initializer_list<std::pair<double, double>> given) {
        Estimates estimates;
        int j = 0;
        for (const auto& [prevalence, positive] : given) {
            // Classes count from 1 in the estimates, so j is raised before it is used and ends as
            // the number of classes.
            ++j;
            estimates.prevalence[j] = prevalence;
            estimates.positiveProbability[j] = positive;
        }
        classes = j;
        ScoreTable table;
        // Only the number of trials and the binomial coefficients are filled in. No observed
        // counts are set.
        table.trials = trials;
        const BinomialRow row = binomialCoefficients(trials);
        for (int k = 0; k <= trials; ++k) {
            table.binomialCoefficient[k] = row.coefficient[k];
        }
        classification = classify(trials, classes, modelProbabilities(table, classes, estimates));
    }

    void show() { showClassificationScreen(colours, trials, classes, classification); }

    int normal() const { return colours.normalForeground; }
    int emphasis() const { return colours.emphasisColour; }

    const ScreenColours colours;
    int trials = 4;
    int classes = 0;
    Classification classification;
};

// Classes that always give 0 or 1: scores 1 to 3 are impossible (expected
// proportion 0) and show 0 everywhere; 1 is shown with its units digit.
TEST_F(ClassificationScreenTest, DrawsHeadingAndRowsWithUnitsDigitOnlyForOne) {
    model({{0.5, 0}, {0.5, 1}});
    show();

    EXPECT_EQ(screenRowText(1),
              placed({{1, "                                    Probability case belongs to "}}));
    EXPECT_EQ(screenRowText(2),
              placed({{1, "     Number of positive                    latent class:        "}}));
    EXPECT_EQ(screenRowText(3), placed({{11, "outcomes"}, {37, "1"}, {46, "2"}}));
    EXPECT_EQ(screenRowText(4),
              placed({{6, "------------------"}, {34, "------"}, {43, "------"}}));
    // Score k stands on row k + 5. At score 0 the joint values are 0.5 x 1 and 0.5 x 0, so class 1
    // gets 1.0000 and class 2 gets .0000.
    EXPECT_EQ(screenRowText(5), placed({{14, " 0"}, {34, "1.0000"}, {43, " .0000"}}));
    EXPECT_EQ(screenRowText(6), placed({{14, " 1"}, {34, " .0000"}, {43, " .0000"}}));
    EXPECT_EQ(screenRowText(9), placed({{14, " 4"}, {34, " .0000"}, {43, "1.0000"}}));
    EXPECT_EQ(screenRowText(10), placed({}));

    EXPECT_TRUE(classDrawnIn(5, 1, emphasis()));
    EXPECT_TRUE(classDrawnIn(5, 2, normal()));
    EXPECT_TRUE(classDrawnIn(9, 1, normal()));
    EXPECT_TRUE(classDrawnIn(9, 2, emphasis()));
    // The row of an impossible score is a tie at 0: the higher class is
    // marked (FIDELITY 26).
    EXPECT_TRUE(classDrawnIn(6, 2, emphasis()));
    EXPECT_EQ(console.foreground, normal());
}

TEST_F(ClassificationScreenTest, TieGoesToTheHigherClassAndTheTableIsFilled) {
    // All classes share the same positive probability, so the score tells nothing and every row
    // repeats the prevalences .2, .4, .4.
    model({{0.2, 0.3}, {0.4, 0.3}, {0.4, 0.3}});
    show();
    for (int k = 0; k <= 4; ++k) {
        EXPECT_DOUBLE_EQ(classification.probability[k][2], classification.probability[k][3]);
        EXPECT_TRUE(classDrawnIn(k + 5, 1, normal())) << k;
        EXPECT_TRUE(classDrawnIn(k + 5, 2, normal())) << k;
        EXPECT_TRUE(classDrawnIn(k + 5, 3, emphasis())) << k;
    }
    EXPECT_EQ(screenRowText(5),
              placed({{14, " 0"}, {34, " .2000"}, {43, " .4000"}, {52, " .4000"}}));
}

TEST_F(ClassificationScreenTest, FiveClassesAndTwelveTrialsReachColumn75AndRow17) {
    // This must come before model(), which sizes the score table by it. The last score, 12, then
    // lands on row 12 + 5 = 17.
    trials = 12;
    model({{0.2, 0.1}, {0.2, 0.3}, {0.2, 0.5}, {0.2, 0.7}, {0.2, 0.9}});
    show();
    // Cutting 36 characters drops the word "outcomes" and leaves the class numbers from column 37
    // on.
    EXPECT_EQ(screenRowText(3).substr(36),
              placed({{37, "1"}, {46, "2"}, {55, "3"}, {64, "4"}, {73, "5"}}).substr(36));
    EXPECT_EQ(screenRowText(17).substr(13, 2), "12");
    EXPECT_EQ(screenRowText(18), placed({}));
    EXPECT_TRUE(classDrawnIn(5, 1, emphasis()));
    EXPECT_TRUE(classDrawnIn(17, 5, emphasis()));
}

}  // namespace

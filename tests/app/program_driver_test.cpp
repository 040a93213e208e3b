#include "app/program_driver.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "app/run_state.h"
#include "console/keyboard.h"
#include "estimation/free_parameter_likelihood.h"
#include "estimation/model_store.h"
#include "input/frequency_file.h"
#include "statistics/fit_statistics.h"

namespace {

class ProgramDriverTest : public ::testing::Test {
  protected:
    void SetUp() override { resetRun(); }
    void TearDown() override { resetRun(); }

    /// The example design: N = 4, C = 2, counts 30 20 15 20 15, nothing fixed.
    static void setUpExample() {
        const double counts[] = {30, 20, 15, 20, 15};
        modelDesign.trials = 4;
        modelDesign.latentClasses = 2;
        for (int k = 0; k <= 4; ++k) {
            frequencyTable.count[k] = counts[k];
        }
        computeObservedProportions();
        computeBinomialCoefficients();
        classParameters.freeParameterCount = 3;
    }
};

// The criterion, or for a log likelihood in the tens of millions the
// resolution of log L (4 DBL_EPSILON |log L|), which one step of rounding
// there exceeds: below 1e5 the criterion alone decides.
TEST_F(ProgramDriverTest, LoopStopsBelowTheCriterionOrWithinTheResolutionOfLogL) {
    const double large = -969674800.056;  // N = 4, C = 1, 5.9e8 cases
    const double resolution = 4 * DBL_EPSILON * -large;
    struct Case {
        double change;         ///< logLikelihoodChange after the pass
        double logLikelihood;  ///< log L of the pass
        bool goesOn;           ///< continueAfterPass
    };
    const Case cases[] = {
        {99999, 0, true},
        {1e-08, 0, true},
        {std::nextafter(1e-08, 0.0), 0, false},
        {0, 0, false},
        {1e-08, -99999.9, true},
        {2.38e-07, large, false},
        {resolution, large, false},
        {std::nextafter(resolution, 1.0), large, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        runState.stoppedByCriterion = false;
        runState.logLikelihoodChange = c.change;
        fitSummary.logLikelihood = c.logLikelihood;
        EXPECT_EQ(continueAfterPass(), c.goesOn);
        EXPECT_EQ(runState.stoppedByCriterion, !c.goesOn);
    }
}

TEST_F(ProgramDriverTest, EscLeavesTheLoopWithoutTheCriterion) {
    runState.quitRequested = true;
    runState.logLikelihoodChange = 0;
    EXPECT_FALSE(continueAfterPass());
    EXPECT_FALSE(runState.stoppedByCriterion);
}

TEST_F(ProgramDriverTest, OutOfRangePhaseIsNotAdoptedInItsOwnPass) {
    modelDesign.latentClasses = 2;
    newtonWorkspace.workingPrevalence[1] = 0.25;
    runState.logLikelihoodChange = 1;
    runState.newtonPending = true;
    runState.newtonOutOfRange = true;
    EXPECT_TRUE(continueAfterPass());
    EXPECT_EQ(classParameters.prevalence[1], 0);
    // Still pending, and the flag is cleared so that the next pass adopts.
    EXPECT_TRUE(runState.newtonPending);
    EXPECT_FALSE(runState.newtonOutOfRange);
}

TEST_F(ProgramDriverTest, ExampleConvergesAfter42PassesAndKeepsTheStoppingChange) {
    setUpExample();
    setKeyScript("");
    runEstimation();
    EXPECT_EQ(runState.iteration, 42);
    EXPECT_TRUE(runState.stoppedByCriterion);
    EXPECT_LT(runState.logLikelihoodChange, STOP_CRITERION);
    EXPECT_GT(runState.logLikelihoodChange, 0);
    // The estimates of the example, to the four places the report shows.
    EXPECT_NEAR(classParameters.prevalence[1], 0.5201, 5e-5);
    EXPECT_NEAR(classParameters.prevalence[2], 0.4799, 5e-5);
    EXPECT_NEAR(classParameters.positiveProbability[1], 0.1309, 5e-5);
    EXPECT_NEAR(classParameters.positiveProbability[2], 0.7437, 5e-5);
    EXPECT_NEAR(fitSummary.logLikelihood, -157.434, 5e-4);
}

TEST_F(ProgramDriverTest, EscStopsAfterTheCurrentPassAndTheChangeEndsAtZero) {
    setUpExample();
    setKeyScript("a\x1b");
    runEstimation();
    // The letter is taken by the first poll, Esc by the second.
    EXPECT_EQ(runState.iteration, 2);
    EXPECT_FALSE(runState.stoppedByCriterion);
    EXPECT_EQ(runState.logLikelihoodChange, 0);
}

}  // namespace

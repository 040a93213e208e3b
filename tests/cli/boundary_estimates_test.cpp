/*
 * Checks which estimates are flagged as lying on the boundary, first with hand-set values around
 * the margin, then with a real fit whose probabilities run to 0 and 1. The design passed along
 * decides which values count as estimates at all.
 */
#include "cli/boundary_estimates.h"

#include <gtest/gtest.h>

#include "estimation/model_fit.h"
#include "estimation/model_setup.h"

namespace {

TEST(BoundaryEstimates, FreeEstimatesNearZeroOrOne) {
    struct Case {
        double value;
        bool onBoundary;
    };
    // The margin is 1e-05 on either side, itself included.
    const Case cases[] = {{0, true},         {1e-05, true},        {1.1e-05, false}, {0.5, false},
                          {1 - 1e-05, true}, {1 - 1.1e-05, false}, {1, true}};
    ClassDesign design = unconstrainedDesign(2);
    for (const Case& c : cases) {
        Estimates estimates;
        estimates.prevalence[1] = c.value;
        estimates.prevalence[2] = 1 - c.value;
        estimates.positiveProbability[1] = c.value;
        // A value well inside the range, so the flag must be set per class and not for the whole
        // design.
        estimates.positiveProbability[2] = 0.5;
        const BoundaryEstimates b = boundaryEstimates(design, estimates);
        EXPECT_EQ(b.prevalence[1], c.onBoundary) << c.value;
        EXPECT_EQ(b.probability[1], c.onBoundary) << c.value;
        EXPECT_FALSE(b.probability[2]);
    }
}

// All cases at scores 0 and N: two classes with probabilities 0 and 1. A
// fixed value at 0 and the one class's prevalence of 1 are not estimates.
TEST(BoundaryEstimates, FittedBoundaryAndFixedValues) {
    // Ten counts for nine trials: 24 cases at score 0 and 20 at score 9. The prevalences come to
    // about 24/44 and 20/44, well away from the boundary.
    const ScoreTable table = makeScoreTable(9, std::vector<double>{24, 0, 0, 0, 0, 0, 0, 0, 0, 20});
    const ClassDesign two = unconstrainedDesign(2);
    const Outcome<FitResult> fit = fitModel(table, two, startValues(two));
    ASSERT_TRUE(fit.ok());
    const BoundaryEstimates b = boundaryEstimates(two, fit.value.estimates);
    EXPECT_TRUE(b.probability[1]);
    EXPECT_TRUE(b.probability[2]);
    EXPECT_FALSE(b.prevalence[1]);
    EXPECT_FALSE(b.prevalence[2]);

    const Outcome<ClassDesign> fixed =
        constrainedDesign(2, std::vector<double>{-1, -1}, std::vector<double>{0, -1});
    ASSERT_TRUE(fixed.ok());
    // The same estimates as above under a design that fixes the first probability: only the design
    // differs, and the flag goes.
    EXPECT_FALSE(boundaryEstimates(fixed.value, fit.value.estimates).probability[1]);
    const ClassDesign one = unconstrainedDesign(1);
    Estimates single;
    single.prevalence[1] = 1;
    single.positiveProbability[1] = 0.3;
    EXPECT_FALSE(boundaryEstimates(one, single).prevalence[1]);
}

}  // namespace

#include "estimation/model_fit.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace {

// The criterion, or for a log likelihood in the tens of millions the
// resolution of log L (4 DBL_EPSILON |log L|), which one step of rounding
// there exceeds: below 1e5 the criterion alone decides.
TEST(StopCriterion, BelowTheCriterionOrWithinTheResolutionOfLogL) {
    const double large = -969674800.056;  // N = 4, C = 1, 5.9e8 cases
    const double resolution = 4 * DBL_EPSILON * -large;
    struct Case {
        double change;         ///< change of the log likelihood in the pass
        double logLikelihood;  ///< log L of the pass
        bool stops;            ///< the loop ends
    };
    const Case cases[] = {
        {99999, 0, false},
        {1e-08, 0, false},
        {std::nextafter(1e-08, 0.0), 0, true},
        {0, 0, true},
        {1e-08, -99999.9, false},
        {2.38e-07, large, true},
        {resolution, large, true},
        {std::nextafter(resolution, 1.0), large, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        EXPECT_EQ(meetsStopCriterion(c.change, c.logLikelihood, STOP_CRITERION), c.stops);
    }
}

}  // namespace

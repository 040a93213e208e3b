// The likelihood of the free parameters, as Newton-Raphson and the standard
// errors see it, for designs with fixed prevalences beside free ones: the
// dependent class takes what the fixed and the other free prevalences leave,
// so the working model at the EM estimates is the fitted model itself.

#include "estimation/likelihood_derivatives.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "estimation/model_fit.h"
#include "estimation/model_setup.h"
#include "estimation/newton_step.h"
#include "estimation/parameter_errors.h"

namespace {

struct FixedBesideFreeCase {
    const char* name;
    int trials;
    std::vector<double> counts;
    std::vector<double> prevalences;    ///< constraints; -1 leaves a prevalence free
    std::vector<double> probabilities;  ///< constraints; -1 leaves a probability free
    /// The second derivatives at the estimates have an inverse: false when
    /// the free parameters outnumber the independent score proportions (the
    /// fit is then exact and the matrix singular up to rounding).
    bool regular;
    /// No free estimate on the boundary: the EM estimates are then an
    /// interior maximum, and a Newton step from them can gain no more than
    /// the slow last passes of EM left (a few 1e-7 in log L).
    bool interior;
};

const FixedBesideFreeCase CASES[] = {
    {"one of three fixed at one half, more parameters than proportions",
     3,
     {40, 20, 20, 40},
     {0.5, -1, -1},
     {-1, -1, -1},
     false,
     true},
    {"one of five fixed, two free ones empty, four probabilities fixed",
     8,
     {2, 5, 7, 9, 5, 7, 7, 7, 1},
     {-1, -1, -1, 0.39, -1},
     {0.704, 0.685, 0.556, 0.109, -1},
     true,
     false},
    {"the middle one of three fixed",
     8,
     {22, 25, 14, 9, 8, 11, 17, 24, 30},
     {-1, 0.2, -1},
     {-1, -1, -1},
     true,
     true},
    {"two of three fixed, the last derived",
     4,
     {30, 20, 15, 20, 15},
     {0.2, 0.3, -1},
     {-1, -1, -1},
     true,
     true},
};

TEST(FixedBesideFreePrevalences, PackedEstimatesAreTheFittedModel) {
    for (const FixedBesideFreeCase& c : CASES) {
        SCOPED_TRACE(c.name);
        const int classes = static_cast<int>(c.prevalences.size());
        const ScoreTable table = makeScoreTable(c.trials, c.counts);
        const Outcome<ClassDesign> design =
            constrainedDesign(classes, c.prevalences, c.probabilities);
        ASSERT_TRUE(design.ok());
        const Outcome<FitResult> fit = fitModel(table, design.value, startValues(design.value));
        ASSERT_TRUE(fit.ok());
        const Estimates& estimates = fit.value.estimates;

        const FreeVector point = packFreeParameters(design.value, estimates);
        const WorkingModel working = evaluateFreeParameters(table, design.value, point);
        double sum = 0;
        for (int j = 1; j <= classes; ++j) {
            sum = sum + working.estimates.prevalence[j];
            EXPECT_NEAR(working.estimates.prevalence[j], estimates.prevalence[j], 4 * DBL_EPSILON)
                << j;
            EXPECT_EQ(working.estimates.positiveProbability[j], estimates.positiveProbability[j])
                << j;
        }
        EXPECT_NEAR(sum, 1.0, 8 * DBL_EPSILON);
        // The kernel sum and the statistics place the binomial coefficient
        // differently: a few ulps of each term of size |log L|.
        const double logLikelihood = fit.value.statistics.logLikelihood;
        EXPECT_NEAR(working.logLikelihood, logLikelihood, 1e-12 * std::fabs(logLikelihood));

        const StandardErrors errors = standardErrors(table, design.value, estimates);
        EXPECT_EQ(errors.failed, !c.regular);
        if (c.regular) {
            for (int j = 1; j <= classes; ++j) {
                EXPECT_TRUE(std::isfinite(errors.prevalence[j]) && errors.prevalence[j] >= 0) << j;
                EXPECT_TRUE(std::isfinite(errors.probability[j]) && errors.probability[j] >= 0)
                    << j;
            }
        }
        if (c.regular && c.interior) {
            const NewtonStep step = newtonStep(table, design.value, point, NEWTON_DIFFERENCE_STEP);
            ASSERT_TRUE(step.inRange);
            EXPECT_NEAR(step.working.logLikelihood, working.logLikelihood, 1e-5);
        }
    }
}

}  // namespace

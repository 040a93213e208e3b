#include "statistics/decision_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "estimation/analytic_derivatives.h"
#include "estimation/model_fixture.h"
#include "estimation/parameter_errors.h"
#include "support/trials_cells.h"

namespace {

/// The 2-class maximum of examples/example.dat.
Estimates exampleEstimates() {
    return estimatesOf({0.5200737867469959, 0.47992621325300405},
                       {0.13086598648705722, 0.7437393936703471});
}

// The example's two classes: "2 or more of 4" has sensitivity 0.946 and
// specificity 0.914.
TEST(DecisionRules, TheExampleRuleTwoOfFour) {
    const Estimates e = exampleEstimates();
    const PositiveClasses positive = defaultPositiveClasses(2, e);
    ASSERT_TRUE(positive.named);
    EXPECT_TRUE(positive.positive[2]);
    EXPECT_FALSE(positive.positive[1]);
    const RuleValues rule = ruleValues(4, 2, 2, e, positive, std::nan(""));
    EXPECT_NEAR(rule.sensitivity.value, 0.946, 5e-4);
    EXPECT_NEAR(rule.specificity.value, 0.914, 5e-4);
}

/// The figures of a rule computed the plain way, from the binomial's terms
/// in long double and Bayes' rule.
struct DirectRule {
    long double se, sp, ppv, npv, called;
};

DirectRule directRule(int n, int k, int classes, const Estimates& e, const bool* positive,
                      double rho) {
    long double pos = 0, neg = 0, tp = 0, fn = 0, tn = 0, fp = 0;
    for (int j = 1; j <= classes; ++j) {
        // Both tails from their own terms: 1 - a tail near 1 keeps no digits.
        long double upper = 0, lower = 0;
        for (int x = 0; x <= n; ++x) {
            (x >= k ? upper : lower) += directBinomial(n, x, e.positiveProbability[j]);
        }
        const long double pi = e.prevalence[j];
        (positive[j] ? pos : neg) += pi;
        (positive[j] ? tp : fp) += pi * upper;
        (positive[j] ? fn : tn) += pi * lower;
    }
    DirectRule r{tp / pos, tn / neg, tp / (tp + fp), tn / (tn + fn), tp + fp};
    if (rho >= 0) {
        const long double fnr = fn / pos, fpr = fp / neg;
        r.ppv = rho * r.se / (rho * r.se + (1 - rho) * fpr);
        r.npv = (1 - rho) * r.sp / ((1 - rho) * r.sp + rho * fnr);
    }
    return r;
}

struct RuleDesign {
    int trials;
    int classes;
    Estimates estimates;
    std::vector<int> positive;
    double prevalence;  // -1: the model's own
};

std::vector<RuleDesign> ruleDesigns() {
    return {
        {4, 2, exampleEstimates(), {2}, -1},
        {4, 2, exampleEstimates(), {2}, 0.1},
        {12, 3, estimatesOf({0.3, 0.5, 0.2}, {0.05, 0.55, 0.93}), {2, 3}, -1},
        {12, 3, estimatesOf({0.3, 0.5, 0.2}, {0.05, 0.55, 0.93}), {3}, 0.02},
        {1, 2, estimatesOf({0.6, 0.4}, {0.2, 0.7}), {2}, -1},
        {40, 4, estimatesOf({0.1, 0.2, 0.3, 0.4}, {0.02, 0.3, 0.6, 0.99}), {3, 4}, 0.5},
        {7, 2, estimatesOf({0.9, 0.1}, {0.0, 1.0}), {2}, -1},
        {300, 2, estimatesOf({0.6, 0.4}, {0.2, 0.7}), {2}, 0.3},
    };
}

// Every figure of every rule of a table of designs against the plain
// computation: the log-space tails lose a few units in the last place, and
// the long double coefficients of 300 trials (from lgamma) some 1e-12.
TEST(DecisionRules, FiguresMatchADirectComputation) {
    for (const RuleDesign& d : ruleDesigns()) {
        PositiveClasses positive = givenPositiveClasses(d.classes, d.estimates, d.positive);
        ASSERT_TRUE(positive.named) << positive.note;
        for (int k = 1; k <= d.trials; ++k) {
            const RuleValues v = ruleValues(d.trials, k, d.classes, d.estimates, positive,
                                            d.prevalence >= 0 ? d.prevalence : std::nan(""));
            const DirectRule r =
                directRule(d.trials, k, d.classes, d.estimates, positive.positive, d.prevalence);
            SCOPED_TRACE(testing::Message()
                         << "n " << d.trials << " C " << d.classes << " k " << k);
            const double tolerance = d.trials > 100 ? 1e-11 : 1e-13;
            EXPECT_NEAR(v.sensitivity.value, static_cast<double>(r.se), tolerance);
            EXPECT_NEAR(v.specificity.value, static_cast<double>(r.sp), tolerance);
            EXPECT_NEAR(v.ppv.value, static_cast<double>(r.ppv), tolerance);
            EXPECT_NEAR(v.npv.value, static_cast<double>(r.npv), tolerance);
            EXPECT_NEAR(v.calledPositive.value, static_cast<double>(r.called), tolerance);
            EXPECT_NEAR(v.youden.value, static_cast<double>(r.se + r.sp - 1), tolerance);
        }
    }
}

// The gradients against central differences of the figures along every
// direction of the free parameters (a prevalence raised, the first class's
// lowered as much; a probability raised): step 1e-6, so the differences
// are good to some 1e-9.
TEST(DecisionRules, GradientsMatchDifferences) {
    for (const RuleDesign& d : ruleDesigns()) {
        const PositiveClasses positive = givenPositiveClasses(d.classes, d.estimates, d.positive);
        const double rho = d.prevalence >= 0 ? d.prevalence : std::nan("");
        for (int k = 1; k <= d.trials; ++k) {
            const RuleValues v = ruleValues(d.trials, k, d.classes, d.estimates, positive, rho);
            for (int a = 1; a <= 2 * d.classes; ++a) {
                const bool isPrevalence = a <= d.classes;
                const int j = isPrevalence ? a : a - d.classes;
                if (isPrevalence && j == 1) {
                    continue;
                }
                const double p = d.estimates.positiveProbability[j];
                if (!isPrevalence && (p < 1e-5 || p > 1 - 1e-5)) {
                    continue;  // the binomial is not defined beyond its bounds
                }
                const double h = 1e-6;
                const auto moved = [&](double t) {
                    Estimates e = d.estimates;
                    if (isPrevalence) {
                        e.prevalence[j] += t;
                        e.prevalence[1] -= t;
                    } else {
                        e.positiveProbability[j] += t;
                    }
                    return ruleValues(d.trials, k, d.classes, e, positive, rho);
                };
                const RuleValues up = moved(h);
                const RuleValues down = moved(-h);
                const auto analytic = [&](const GradedFigure& f) {
                    return isPrevalence ? f.gradient.entry[prevalenceIndex(j)] -
                                              f.gradient.entry[prevalenceIndex(1)]
                                        : f.gradient.entry[probabilityIndex(j)];
                };
                const auto check = [&](const GradedFigure& f, double u, double w,
                                       const char* what) {
                    EXPECT_NEAR(analytic(f), (u - w) / (2 * h), 1e-7)
                        << what << " n " << d.trials << " k " << k << " parameter " << a;
                };
                check(v.sensitivity, up.sensitivity.value, down.sensitivity.value, "Se");
                check(v.specificity, up.specificity.value, down.specificity.value, "Sp");
                check(v.ppv, up.ppv.value, down.ppv.value, "PPV");
                check(v.npv, up.npv.value, down.npv.value, "NPV");
                check(v.calledPositive, up.calledPositive.value, down.calledPositive.value,
                      "called");
                check(v.youden, up.youden.value, down.youden.value, "J");
            }
        }
    }
}

TEST(DecisionRules, PositiveClassesAreNamedOrRefusedWithAReason) {
    struct Case {
        int classes;
        Estimates estimates;
        std::vector<int> given;  // empty: the default
        std::vector<int> positive;
        const char* note;
    };
    const Case cases[] = {
        {1, estimatesOf({1}, {0.4}), {}, {}, "a model of one class has no positive class"},
        {2, estimatesOf({0.5, 0.5}, {0.8, 0.3}), {}, {1}, ""},
        {2,
         estimatesOf({0.5, 0.5}, {0.4, 0.4}),
         {},
         {},
         "classes 1 and 2 coincide: the positive class cannot be named"},
        {3, estimatesOf({0.3, 0.3, 0.4}, {0.1, 0.6, 0.9}), {}, {2, 3}, ""},
        {3, estimatesOf({0.3, 0.3, 0.4}, {0.1, 0.2, 0.4}), {}, {}, "no class is positive"},
        {3, estimatesOf({0.3, 0.3, 0.4}, {0.6, 0.7, 0.9}), {}, {}, "every class is positive"},
        {3, estimatesOf({0.3, 0.3, 0.4}, {0.1, 0.2, 0.4}), {3}, {3}, ""},
        {2,
         estimatesOf({0.5, 0.5}, {0.1, 0.9}),
         {3},
         {},
         "class 3 is not a class of a model of 2 classes"},
        {2, estimatesOf({1, 0}, {0.1, 0.9}), {}, {}, "the positive classes are empty"},
    };
    for (const Case& c : cases) {
        const PositiveClasses named = c.given.empty()
                                          ? defaultPositiveClasses(c.classes, c.estimates)
                                          : givenPositiveClasses(c.classes, c.estimates, c.given);
        EXPECT_EQ(named.note, c.note);
        EXPECT_EQ(named.named, std::string(c.note).empty()) << c.note;
        for (const int j : c.positive) {
            EXPECT_TRUE(named.positive[j]) << j;
        }
    }
}

// The rules of the example's fit: one table per n, J's best marked once,
// every interval inside 0..1 around its figure; a failed set of standard
// errors leaves the figures without intervals.
TEST(DecisionRules, TablesCarryIntervalsAndTheBestRule) {
    const ScoreTable table = tableOf(4, {30, 20, 15, 20, 15});
    const ClassDesign design = unconstrainedDesign(2);
    const Estimates e = exampleEstimates();
    const StandardErrors errors = standardErrors(trialsTableOfScores(table), design, e);
    ASSERT_FALSE(errors.failed);
    const PositiveClasses positive = defaultPositiveClasses(2, e);
    const DecisionRules rules = decisionRules({4, 6}, 2, e, errors, positive, 0.05);
    ASSERT_EQ(rules.tables.size(), 2u);
    EXPECT_EQ(rules.tables[1].trials, 6);
    EXPECT_EQ(rules.tables[1].rules.size(), 6u);
    EXPECT_DOUBLE_EQ(rules.prevalence, e.prevalence[2]);
    for (const RuleTable& t : rules.tables) {
        int best = 0;
        for (const DecisionRule& r : t.rules) {
            best += r.best ? 1 : 0;
            const std::pair<double, Interval> figures[] = {{r.sensitivity, r.sensitivityCi},
                                                           {r.specificity, r.specificityCi},
                                                           {r.ppv, r.ppvCi},
                                                           {r.npv, r.npvCi},
                                                           {r.givenPpv, r.givenPpvCi},
                                                           {r.givenNpv, r.givenNpvCi},
                                                           {r.calledPositive, r.calledPositiveCi}};
            for (const auto& [value, ci] : figures) {
                ASSERT_TRUE(ci.available) << t.trials << " " << r.atLeast;
                EXPECT_GT(ci.lower, 0.0);
                EXPECT_LT(ci.upper, 1.0);
                EXPECT_LT(ci.lower, value);
                EXPECT_GT(ci.upper, value);
            }
            EXPECT_TRUE(r.youdenCi.available);
            EXPECT_GT(r.youdenCi.lower, -1.0);
            EXPECT_LT(r.youdenCi.upper, 1.0);
        }
        EXPECT_EQ(best, 1);
    }
    // n = 4: 2 or more has the highest J (0.946 + 0.914 - 1).
    EXPECT_TRUE(rules.tables[0].rules[1].best);
    StandardErrors failed = errors;
    failed.failed = true;
    const DecisionRules bare = decisionRules({4}, 2, e, failed, positive, std::nan(""));
    EXPECT_FALSE(bare.tables[0].rules[0].sensitivityCi.available);
    EXPECT_TRUE(std::isnan(bare.tables[0].rules[0].givenPpv));
    const DecisionRules none = decisionRules({4}, 2, e, errors, defaultPositiveClasses(1, e), 0.1);
    EXPECT_TRUE(none.tables.empty());
}

// A negative class that never says positive (p on 0, held on its bound):
// the specificity and PPV are 1 with no delta-method interval; their
// intervals run from 1 to their values with p at its profile interval's end.
TEST(DecisionRules, FiguresOnABoundRunToTheirValuesAtTheProfileEnds) {
    const Estimates e = estimatesOf({0.7, 0.3}, {0.0, 0.7});
    StandardErrors errors = standardErrors(trialsTableOfScores(tableOf(5, {105, 1, 5, 14, 25, 15})),
                                           unconstrainedDesign(2), e);
    DecisionRules rules = decisionRules({5}, 2, e, errors, defaultPositiveClasses(2, e), -1);
    DecisionRule& r = rules.tables[0].rules[0];
    ASSERT_EQ(r.specificity, 1.0);
    ASSERT_FALSE(r.specificityCi.available);
    Estimates atEnds = e;
    atEnds.positiveProbability[1] = 0.01;
    addBoundIntervals(rules, 2, atEnds);
    ASSERT_TRUE(r.specificityCi.available);
    EXPECT_EQ(r.specificityCi.upper, 1.0);
    EXPECT_NEAR(r.specificityCi.lower, std::pow(0.99, 5), 1e-15);
    EXPECT_TRUE(r.ppvCi.available);
    EXPECT_EQ(r.ppvCi.upper, 1.0);
    // A figure with a delta interval is widened to reach its value at the
    // ends: "2 or more", whose specificity with p1 = 0.01 is below its own.
    DecisionRule& two = rules.tables[0].rules[1];
    const RuleValues atEnd = ruleValues(5, 2, 2, atEnds, rules.positive, std::nan(""));
    EXPECT_LE(two.specificityCi.lower, atEnd.specificity.value);
    EXPECT_LE(two.sensitivityCi.lower, two.sensitivity);
}

// The replicates' percentile intervals: replicates equal to the fit give
// intervals of no width at the figures; a replicate whose classes came in
// the other order is put back in the order of probability first.
TEST(DecisionRules, PercentileIntervalsOfReplicates) {
    const Estimates e = exampleEstimates();
    const StandardErrors errors = standardErrors(
        trialsTableOfScores(tableOf(4, {30, 20, 15, 20, 15})), unconstrainedDesign(2), e);
    DecisionRules rules = decisionRules({4}, 2, e, errors, defaultPositiveClasses(2, e), -1);
    const Estimates swapped = estimatesOf({e.prevalence[2], e.prevalence[1]},
                                          {e.positiveProbability[2], e.positiveProbability[1]});
    const Estimates reordered = orderedByProbability(2, swapped);
    EXPECT_EQ(reordered.positiveProbability[1], e.positiveProbability[1]);
    EXPECT_EQ(reordered.prevalence[2], e.prevalence[2]);
    addPercentileIntervals(rules, 2, std::vector<Estimates>(5, reordered));
    EXPECT_EQ(rules.bootstrapReplicates, 5);
    const DecisionRule& r = rules.tables[0].rules[1];
    ASSERT_TRUE(r.sensitivityBoot.available);
    EXPECT_DOUBLE_EQ(r.sensitivityBoot.lower, r.sensitivity);
    EXPECT_DOUBLE_EQ(r.specificityBoot.upper, r.specificity);
}

}  // namespace

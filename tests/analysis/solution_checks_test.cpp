// What a converged fit may hide: empty and coinciding classes, standard
// errors that failed or cannot be trusted, the slack the stop rule leaves,
// and which pairs of designs a BLRT may compare.

#include "analysis/solution_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/bootstrap.h"
#include "analysis/table_analysis.h"
#include "estimation/model_setup.h"
#include "support/example_counts.h"

namespace {

/// 329 cases on 12 trials where the usual start of four classes ends at the
/// three-class maximum with two classes at P(positive) .2189 and .2195, and
/// five classes fail their standard errors.
const std::vector<double> RUGGED_COUNTS = {89, 76, 56, 33, 22, 11, 3, 0, 2, 3, 7, 13, 14};

bool anyContains(const std::vector<std::string>& warnings, const std::string& part) {
    for (const std::string& warning : warnings) {
        if (warning.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::vector<FitRecord> analysed(const ScoreTable& table, const std::vector<ClassDesign>& designs) {
    const Outcome<std::vector<FitRecord>> records = analyseTable(table, designs, {});
    EXPECT_TRUE(records.ok());
    return records.value;
}

TEST(SolutionChecks, RuggedFourAndFiveClassesAreNamed) {
    const ScoreTable table = makeScoreTable(12, RUGGED_COUNTS);
    std::vector<ClassDesign> designs;
    for (int c = 1; c <= 5; ++c) {
        designs.push_back(unconstrainedDesign(c));
    }
    const std::vector<FitRecord> records = analysed(table, designs);
    ASSERT_EQ(records.size(), 5u);
    for (int c = 1; c <= 3; ++c) {
        EXPECT_TRUE(records[c - 1].warnings.empty()) << c << ": " << records[c - 1].warnings[0];
    }
    const FitRecord& four = records[3];
    EXPECT_EQ(four.status, ModelStatus::CONVERGED);
    ASSERT_EQ(four.warnings.size(), 1u);
    EXPECT_EQ(four.warnings[0],
              "classes 2 and 3 coincide (P(positive) 0.2189 and 0.2195): the fit is no better "
              "than 3 classes");
    const FitRecord& five = records[4];
    EXPECT_EQ(five.status, ModelStatus::CONVERGED);
    EXPECT_TRUE(five.errors.failed);
    EXPECT_TRUE(anyContains(five.warnings, "classes 2 and 3 coincide")) << five.warnings[0];
    EXPECT_TRUE(anyContains(five.warnings, "standard errors failed: the variance of"));
    // The same five classes alone, with no four-class record to compare:
    // the merged pair still shows the coincidence.
    const std::vector<FitRecord> alone = analysed(table, {unconstrainedDesign(5)});
    EXPECT_EQ(alone[0].warnings, five.warnings);
}

// Scores 0..3 only, and a second class held at P(positive) .95: nothing can
// come from it, so its prevalence goes to the boundary.
TEST(SolutionChecks, AClassAtPrevalenceZeroIsEmpty) {
    const ScoreTable table = makeScoreTable(6, std::vector<double>{30, 40, 20, 10, 0, 0, 0});
    const std::vector<double> prevalences = {-1, -1};
    const std::vector<double> probabilities = {-1, 0.95};
    const Outcome<ClassDesign> design = constrainedDesign(2, prevalences, probabilities);
    ASSERT_TRUE(design.ok());
    const std::vector<FitRecord> records = analysed(table, {design.value});
    const FitRecord& record = records[0];
    ASSERT_TRUE(record.fitted());
    EXPECT_TRUE(record.errors.prevalenceOnBoundary[2]);
    EXPECT_TRUE(anyContains(record.warnings, "class 2 is empty (prevalence "))
        << (record.warnings.empty() ? "" : record.warnings[0]);
}

TEST(SolutionChecks, StandardErrorProblemsInWords) {
    StandardErrors fine;
    fine.parameters = 3;
    fine.negativeDefinite = true;
    fine.conditionNumber = 1e3;
    EXPECT_FALSE(standardErrorProblem(fine).has_value());

    struct Case {
        const char* name;
        StandardErrors errors;
        std::string text;
    };
    StandardErrors singular = fine;
    singular.failed = true;
    singular.singular = true;
    StandardErrors curvature = fine;
    curvature.failed = true;
    curvature.failedParameter = 2;
    curvature.failedSlot = {false, 3};
    curvature.failedCurvatureNotNegative = true;
    StandardErrors indefinite = fine;
    indefinite.negativeDefinite = false;
    StandardErrors illConditioned = fine;
    illConditioned.conditionNumber = 3e9;
    const Case cases[] = {
        {"singular", singular,
         "standard errors failed: the matrix of second derivatives is singular"},
        {"curvature", curvature,
         "standard errors failed: the variance of P(positive) of class 3 is not a positive "
         "number (its second derivative is not negative: no maximum along it)"},
        {"indefinite", indefinite,
         "standard errors unreliable: the matrix of second derivatives is not negative definite "
         "(no strict maximum)"},
        {"ill-conditioned", illConditioned,
         "standard errors unreliable: the matrix of second derivatives has condition number "
         "3e+09 (1e8 or more)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(standardErrorProblem(c.errors).value_or("none"), c.text) << c.name;
    }
    // The threshold itself is unreliable; just below it is not.
    StandardErrors atThreshold = fine;
    atThreshold.conditionNumber = UNRELIABLE_CONDITION_NUMBER;
    EXPECT_TRUE(standardErrorsUnreliable(atThreshold));
    atThreshold.conditionNumber = 0.99e8;
    EXPECT_FALSE(standardErrorsUnreliable(atThreshold));
}

// A fit stopped by the criterion is still rising a little; the slack
// covers that rise: refitting much further gains no more than it.
TEST(SolutionChecks, SlackCoversWhatTheStopRuleLeft) {
    const ScoreTable table = makeScoreTable(12, RUGGED_COUNTS);
    const ClassDesign design = unconstrainedDesign(3);
    const Outcome<FitResult> fit = fitModel(table, design, startValues(design));
    ASSERT_TRUE(fit.ok());
    const double slack = convergenceSlack(table, design, fit.value);
    EXPECT_GT(slack, 0.0);
    FitOptions tight;
    tight.stopCriterion = 1e-13;
    const Outcome<FitResult> further = fitModel(table, design, fit.value.estimates, tight);
    ASSERT_TRUE(further.ok());
    const double gained =
        further.value.statistics.logLikelihood - fit.value.statistics.logLikelihood;
    EXPECT_GE(gained, 0.0);
    EXPECT_LE(gained, 2 * slack);
    EXPECT_GE(gained, slack / 2);
}

ClassDesign constrained(int classes, std::vector<double> prevalences,
                        std::vector<double> probabilities) {
    const Outcome<ClassDesign> design = constrainedDesign(classes, prevalences, probabilities);
    EXPECT_TRUE(design.ok());
    return design.value;
}

TEST(SolutionChecks, NestedDesignsCarryTheSameFixedValues) {
    struct Case {
        const char* name;
        ClassDesign fewer, more;
        bool nested;
    };
    const Case cases[] = {
        {"both free", unconstrainedDesign(2), unconstrainedDesign(3), true},
        {"not one class more", unconstrainedDesign(2), unconstrainedDesign(4), false},
        {"free inside constrained", unconstrainedDesign(2),
         constrained(3, {-1, -1, -1}, {0.05, -1, 0.95}), false},
        {"same fixed value carried over", constrained(2, {-1, -1}, {0.05, -1}),
         constrained(3, {-1, -1, -1}, {0.05, -1, -1}), true},
        {"another fixed value", constrained(2, {-1, -1}, {0.05, -1}),
         constrained(3, {-1, -1, -1}, {0.1, -1, -1}), false},
        {"new class fixed", constrained(2, {-1, -1}, {0.05, -1}),
         constrained(3, {-1, -1, -1}, {0.05, -1, 0.95}), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nestedDesigns(c.fewer, c.more), c.nested) << c.name;
    }
}

// Only a model nested in this one is compared: the example's three classes
// with every probability fixed but one are neither below nor "no better
// than" its two free classes, though their log L is lower. Against a
// nested fit of two classes, a fit below it says so, and one as good says
// it is no better, without claiming a coincidence it does not show.
TEST(SolutionChecks, OnlyNestedModelsAreCompared) {
    const ScoreTable table = makeScoreTable(4, std::vector<double>{30, 20, 15, 20, 15});
    const std::vector<FitRecord> records =
        analysed(table, {unconstrainedDesign(2), constrained(3, {-1, -1, -1}, {0.05, -1, 0.95})});
    ASSERT_LT(records[1].fit.statistics.logLikelihood, records[0].fit.statistics.logLikelihood);
    EXPECT_TRUE(records[1].warnings.empty()) << records[1].warnings[0];

    // Twelve items: three classes well apart, against a nested fit of two
    // whose log L is set above theirs, then to theirs.
    const ScoreTable twelve = makeScoreTable(12, exampleCounts("twelve_items.dat"));
    const std::vector<FitRecord> fits =
        analysed(twelve, {unconstrainedDesign(2), unconstrainedDesign(3)});
    const FitRecord& three = fits[1];
    ASSERT_TRUE(three.warnings.empty()) << three.warnings[0];
    FitRecord two = fits[0];
    two.fit.statistics.logLikelihood = three.fit.statistics.logLikelihood + 1;
    EXPECT_TRUE(anyContains(solutionWarnings(three, twelve, &two),
                            "the fit is below the fit of 2 classes (log L "));
    // Two classes with a fixed probability are not nested in three free
    // ones: no comparison, whatever their log L.
    FitRecord fixedTwo = analysed(twelve, {constrained(2, {-1, -1}, {0.05, -1})})[0];
    fixedTwo.fit.statistics.logLikelihood = two.fit.statistics.logLikelihood;
    EXPECT_FALSE(anyContains(solutionWarnings(three, twelve, &fixedTwo), "2 classes"));
    two.fit.statistics.logLikelihood = three.fit.statistics.logLikelihood;
    const std::vector<std::string> same = solutionWarnings(three, twelve, &two);
    EXPECT_TRUE(anyContains(same, "the fit is no better than 2 classes (log L "));
    EXPECT_FALSE(anyContains(same, "coincide"));
}

// A derived prevalence whose variance is below 0 has no standard error, and
// the warnings say why; a Pearson chi-square beyond the range of a double
// is named too.
TEST(SolutionChecks, NegativeVarianceAndOverflowAreNamed) {
    const ScoreTable table = makeScoreTable(4, std::vector<double>{6, 30, 15, 27, 2});
    FitRecord record = analysed(table, {unconstrainedDesign(3)})[0];
    ASSERT_TRUE(record.fitted());
    const double prevalences[] = {0, 0.090546499181739459, 0.60862720699405071,
                                  0.30082629382420994};
    const double probabilities[] = {0, 0.5288823169070791, 0.85705006398663086, 0.2807826080630122};
    for (int j = 1; j <= 3; ++j) {
        record.fit.estimates.prevalence[j] = prevalences[j];
        record.fit.estimates.positiveProbability[j] = probabilities[j];
    }
    record.errors = analyticStandardErrors(table, record.design, record.fit.estimates);
    ASSERT_TRUE(dependentVarianceNegative(record.errors, 1));
    record.fit.statistics.pearsonChiSquare = HUGE_VAL;
    const std::vector<std::string> warnings = solutionWarnings(record, table);
    EXPECT_TRUE(anyContains(warnings,
                            "no standard error of the prevalence of class 1: its "
                            "variance, from the other prevalences', is below 0 (-"));
    EXPECT_TRUE(anyContains(warnings, "the Pearson chi-square is beyond the range of a double"));
}

}  // namespace

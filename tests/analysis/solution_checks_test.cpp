// What a converged fit may hide: empty and coinciding classes, standard
// errors that failed or cannot be trusted, the slack the stop rule leaves,
// and which pairs of designs a BLRT may compare.

#include "analysis/solution_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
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

/// The first warning of a kind, or none.
const SolutionWarning* firstOf(const std::vector<SolutionWarning>& warnings,
                               SolutionWarningKind kind) {
    for (const SolutionWarning& warning : warnings) {
        if (warning.kind == kind) {
            return &warning;
        }
    }
    return nullptr;
}

/// The kinds of a list of warnings, by number, for a failure's message.
std::string kindsOf(const std::vector<SolutionWarning>& warnings) {
    std::string kinds;
    for (const SolutionWarning& warning : warnings) {
        kinds += std::to_string(static_cast<int>(warning.kind)) + " ";
    }
    return kinds;
}

using K = SolutionWarningKind;

std::vector<FitRecord> analysed(const ScoreTable& table, const std::vector<ClassDesign>& designs) {
    const Outcome<std::vector<FitRecord>> records =
        analyseTable(trialsTableOfScores(table), designs, {});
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
        EXPECT_TRUE(records[c - 1].warnings.empty())
            << c << ": " << kindsOf(records[c - 1].warnings);
    }
    const FitRecord& four = records[3];
    EXPECT_EQ(four.status, ModelStatus::CONVERGED);
    ASSERT_EQ(four.warnings.size(), 1u);
    const SolutionWarning& coincide = four.warnings[0];
    EXPECT_EQ(coincide.kind, K::CLASSES_COINCIDE);
    EXPECT_EQ(coincide.classNumber, 2);
    EXPECT_EQ(coincide.otherClass, 3);
    EXPECT_EQ(coincide.classes, 3);
    EXPECT_NEAR(coincide.value, 0.2189, 5e-5);
    EXPECT_NEAR(coincide.otherValue, 0.2195, 5e-5);
    const FitRecord& five = records[4];
    EXPECT_EQ(five.status, ModelStatus::CONVERGED);
    EXPECT_TRUE(five.errors.failed);
    const SolutionWarning* pair = firstOf(five.warnings, K::CLASSES_COINCIDE);
    ASSERT_NE(pair, nullptr) << kindsOf(five.warnings);
    EXPECT_EQ(pair->classNumber, 2);
    EXPECT_EQ(pair->otherClass, 3);
    const std::optional<SolutionWarning> problem = standardErrorProblem(five.errors);
    ASSERT_TRUE(problem.has_value());
    EXPECT_TRUE(problem->kind == K::ERRORS_VARIANCE_NO_MAXIMUM ||
                problem->kind == K::ERRORS_VARIANCE_NOT_DEFINITE ||
                problem->kind == K::ERRORS_VARIANCE_ROUNDING)
        << kindsOf(five.warnings);
    EXPECT_EQ(five.warnings.back(), *problem);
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
    const SolutionWarning* empty = firstOf(record.warnings, K::EMPTY_CLASS);
    ASSERT_NE(empty, nullptr) << kindsOf(record.warnings);
    EXPECT_EQ(empty->classNumber, 2);
    EXPECT_EQ(empty->value, record.fit.estimates.prevalence[2]);
}

TEST(SolutionChecks, StandardErrorProblemsAreNamed) {
    StandardErrors fine;
    fine.parameters = 3;
    fine.negativeDefinite = true;
    fine.conditionNumber = 1e3;
    EXPECT_FALSE(standardErrorProblem(fine).has_value());

    struct Case {
        const char* name;
        StandardErrors errors;
        SolutionWarning problem;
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
    SolutionWarning variance{K::ERRORS_VARIANCE_NO_MAXIMUM};
    variance.classNumber = 3;
    SolutionWarning condition{K::ERRORS_ILL_CONDITIONED};
    condition.value = 3e9;
    const Case cases[] = {
        {"singular", singular, {K::ERRORS_SINGULAR}},
        {"curvature", curvature, variance},
        {"indefinite", indefinite, {K::ERRORS_NOT_NEGATIVE_DEFINITE}},
        {"ill-conditioned", illConditioned, condition},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(standardErrorProblem(c.errors), c.problem) << c.name;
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
    const double slack = convergenceSlack(trialsTableOfScores(table), design, fit.value);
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
    EXPECT_TRUE(records[1].warnings.empty()) << kindsOf(records[1].warnings);

    // Twelve items: three classes well apart, against a nested fit of two
    // whose log L is set above theirs, then to theirs.
    const ScoreTable twelve = makeScoreTable(12, exampleCounts("twelve_items.dat"));
    const std::vector<FitRecord> fits =
        analysed(twelve, {unconstrainedDesign(2), unconstrainedDesign(3)});
    const FitRecord& three = fits[1];
    ASSERT_TRUE(three.warnings.empty()) << kindsOf(three.warnings);
    FitRecord two = fits[0];
    two.fit.statistics.logLikelihood = three.fit.statistics.logLikelihood + 1;
    const std::vector<SolutionWarning> below =
        solutionWarnings(three, trialsTableOfScores(twelve), &two);
    const SolutionWarning* belowTwo = firstOf(below, K::BELOW_FEWER_CLASSES);
    ASSERT_NE(belowTwo, nullptr) << kindsOf(below);
    EXPECT_EQ(belowTwo->classes, 2);
    EXPECT_EQ(belowTwo->value, three.fit.statistics.logLikelihood);
    EXPECT_EQ(belowTwo->otherValue, two.fit.statistics.logLikelihood);
    // Two classes with a fixed probability are not nested in three free
    // ones: no comparison, whatever their log L.
    FitRecord fixedTwo = analysed(twelve, {constrained(2, {-1, -1}, {0.05, -1})})[0];
    fixedTwo.fit.statistics.logLikelihood = two.fit.statistics.logLikelihood;
    const std::vector<SolutionWarning> unnested =
        solutionWarnings(three, trialsTableOfScores(twelve), &fixedTwo);
    EXPECT_EQ(firstOf(unnested, K::BELOW_FEWER_CLASSES), nullptr);
    EXPECT_EQ(firstOf(unnested, K::NO_BETTER_THAN_FEWER_CLASSES), nullptr);
    two.fit.statistics.logLikelihood = three.fit.statistics.logLikelihood;
    const std::vector<SolutionWarning> same =
        solutionWarnings(three, trialsTableOfScores(twelve), &two);
    ASSERT_NE(firstOf(same, K::NO_BETTER_THAN_FEWER_CLASSES), nullptr) << kindsOf(same);
    EXPECT_EQ(firstOf(same, K::NO_BETTER_THAN_FEWER_CLASSES)->classes, 2);
    EXPECT_EQ(firstOf(same, K::CLASSES_COINCIDE), nullptr);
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
    record.errors = standardErrors(trialsTableOfScores(table), record.design, record.fit.estimates,
                                   StandardErrorMethod::ANALYTIC);
    ASSERT_TRUE(dependentVarianceNegative(record.errors, 1));
    record.fit.statistics.pearsonChiSquare = HUGE_VAL;
    const std::vector<SolutionWarning> warnings =
        solutionWarnings(record, trialsTableOfScores(table));
    const SolutionWarning* negative = firstOf(warnings, K::DERIVED_VARIANCE_NEGATIVE);
    ASSERT_NE(negative, nullptr) << kindsOf(warnings);
    EXPECT_EQ(negative->classNumber, 1);
    EXPECT_LT(negative->value, 0);
    EXPECT_NE(firstOf(warnings, K::PEARSON_OVERFLOW), nullptr) << kindsOf(warnings);
}

}  // namespace

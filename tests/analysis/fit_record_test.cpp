// The one record of a fitted model: its status from the loop's outcome and
// the null model, and its stages, which give what the core's functions give
// on their own; the worked example's stages to the digits the report prints.

#include "analysis/fit_record.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/table_analysis.h"
#include "estimation/analytic_derivatives.h"
#include "estimation/model_fixture.h"
#include "estimation/model_setup.h"
#include "statistics/chi_square_tail.h"
#include "support/design_table.h"
#include "support/difference_information.h"

namespace {

bool sameBits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

/// The record of a fit from the usual start values, at most maxPasses passes.
FitRecord recordOf(const ScoreTable& table, const ClassDesign& design, int maxPasses = 0) {
    FitOptions options;
    options.maxPasses = maxPasses;
    return fitRecord(trialsTableOfScores(table), design,
                     fitModel(table, design, startValues(design), options));
}

// How a model comes out: fitted, not identified (df < 0, with figures),
// stopped by the pass limit, failed in the loop (with the passes it made)
// or in the null model (counts whose null LR chi-square is beyond single
// precision, which the fit itself takes in double).
TEST(FitRecord, StatusFromTheLoopAndTheNullModel) {
    const ClassDesign zeros =
        constrainedDesign(2, std::vector<double>{-1, -1}, std::vector<double>{0, 0}).value;
    struct Case {
        const char* name;
        ScoreTable table;
        ClassDesign design;
        int maxPasses;
        ModelStatus status;
        FailureKind failure;
        FailureStep step;
    };
    const Case cases[] = {
        {"the example", makeScoreTable(4, std::vector<double>{30, 20, 15, 20, 15}),
         unconstrainedDesign(2), 0, ModelStatus::CONVERGED, FailureKind::NONE, FailureStep::NONE},
        {"more parameters than trials", makeScoreTable(3, std::vector<double>{40, 20, 20, 40}),
         unconstrainedDesign(3), 0, ModelStatus::NOT_IDENTIFIED, FailureKind::NONE,
         FailureStep::NONE},
        {"the pass limit", makeScoreTable(4, std::vector<double>{30, 20, 15, 20, 15}),
         unconstrainedDesign(2), 5, ModelStatus::STOPPED, FailureKind::NONE, FailureStep::NONE},
        {"an impossible score", makeScoreTable(4, std::vector<double>{5, 0, 3, 0, 0}), zeros, 0,
         ModelStatus::FAILED, FailureKind::IMPOSSIBLE_SCORE, FailureStep::WEIGHTING},
        {"a null model beyond single precision",
         makeScoreTable(3, std::vector<double>{1e38, 0, 0, 1e38}), unconstrainedDesign(1), 0,
         ModelStatus::FAILED, FailureKind::OVERFLOW, FailureStep::NULL_MODEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FitRecord record = recordOf(c.table, c.design, c.maxPasses);
        EXPECT_EQ(record.status, c.status);
        EXPECT_EQ(record.failure.kind, c.failure);
        EXPECT_EQ(record.failure.step, c.step);
        EXPECT_EQ(record.fitted(),
                  c.status == ModelStatus::CONVERGED || c.status == ModelStatus::NOT_IDENTIFIED);
        EXPECT_EQ(record.classes(), classCount(c.design));
        EXPECT_GT(record.fit.passes, 0);
        EXPECT_FALSE(record.starts.has_value());
        EXPECT_FALSE(record.bootstrap.has_value());
    }
    const FitRecord needing = recordNeedingConstraints(4);
    EXPECT_EQ(needing.status, ModelStatus::NEEDS_CONSTRAINTS);
    EXPECT_EQ(needing.classes(), 4);
    EXPECT_FALSE(needing.fitted());
}

// A classic fit's convergence: its passes counted whole, how the loop
// ended, and the gradient at the estimates it has (none after a failure);
// the usual start's EM passes are the caller's to give.
TEST(FitRecord, ClassicConvergenceFromTheLoop) {
    const ScoreTable example = makeScoreTable(4, std::vector<double>{30, 20, 15, 20, 15});
    const ClassDesign two = unconstrainedDesign(2);
    const ClassDesign zeros =
        constrainedDesign(2, std::vector<double>{-1, -1}, std::vector<double>{0, 0}).value;
    const PassCallback stopAtTen = [](const PassProgress& progress) {
        PassDecision decision;
        decision.stop = progress.pass >= 10;
        return decision;
    };
    struct Case {
        const char* name;
        ScoreTable table;
        ClassDesign design;
        int maxPasses;
        PassCallback onPass;
        long evaluations;
        FitEnding ending;
        bool gradient;  ///< there is one
    };
    const Case cases[] = {
        {"the criterion", example, two, 0, {}, 42, FitEnding::CRITERION, true},
        {"the pass limit", example, two, 5, {}, 5, FitEnding::PASS_LIMIT, true},
        {"the user", example, two, 0, stopAtTen, 10, FitEnding::STOPPED_BY_USER, true},
        {"an impossible score",
         makeScoreTable(4, std::vector<double>{5, 0, 3, 0, 0}),
         zeros,
         0,
         {},
         1,
         FitEnding::CRITERION,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FitOptions options;
        options.maxPasses = c.maxPasses;
        const Outcome<FitResult> fit =
            fitModel(c.table, c.design, startValues(c.design), options, c.onPass);
        const FitRecord record = fitRecord(trialsTableOfScores(c.table), c.design, fit);
        const Convergence& convergence = record.convergence;
        EXPECT_EQ(convergence.method, FitMethod::CLASSIC);
        EXPECT_EQ(convergence.evaluations, c.evaluations);
        EXPECT_EQ(convergence.evaluations, static_cast<long>(fit.value.passes));
        EXPECT_EQ(convergence.ending, c.ending);
        EXPECT_FALSE(convergence.emPasses.has_value());
        if (c.gradient) {
            EXPECT_TRUE(sameBits(
                convergence.largestGradient,
                largestGradientAt(trialsTableOfScores(c.table), c.design, fit.value.estimates)));
            EXPECT_GE(convergence.largestGradient, 0);
        } else {
            EXPECT_TRUE(std::isnan(convergence.largestGradient));
        }
    }
}

// The stages of a record hold what the core's own functions give at the
// final estimates, to the last bit.
TEST(FitRecord, StagesHoldWhatTheCoreGives) {
    const ScoreTable table =
        makeScoreTable(12, std::vector<double>{36, 49, 58, 31, 36, 30, 39, 20, 27, 14, 24, 25, 11});
    const ClassDesign design = unconstrainedDesign(3);
    const FitRecord record = recordOf(table, design);
    ASSERT_EQ(record.status, ModelStatus::CONVERGED);
    const FitResult& fit = record.fit;
    const NullModel null = nullModel(table, fit.statistics.lrChiSquare).value;
    EXPECT_TRUE(sameBits(record.null.normedFitIndex, null.normedFitIndex));
    EXPECT_EQ(record.null.nullLrChiSquare, null.nullLrChiSquare);
    const InformationCriteria criteria =
        informationCriteria(fit.statistics.logLikelihood, 5, table.totalCases);
    EXPECT_TRUE(sameBits(record.criteria.aic, criteria.aic));
    EXPECT_TRUE(sameBits(record.criteria.sbc, criteria.sbc));
    EXPECT_TRUE(sameBits(record.criteria.abic, criteria.abic));
    EXPECT_TRUE(sameBits(record.criteria.caic, criteria.caic));
    const StandardErrors errors = standardErrors(trialsTableOfScores(table), design, fit.estimates);
    const Classification classification = classify(12, 3, fit.probabilities);
    EXPECT_EQ(record.errors.failed, errors.failed);
    for (int j = 1; j <= 3; ++j) {
        EXPECT_TRUE(sameBits(record.errors.prevalence[j], errors.prevalence[j]));
        EXPECT_TRUE(sameBits(record.errors.probability[j], errors.probability[j]));
        for (int k = 0; k <= 12; ++k) {
            EXPECT_TRUE(sameBits(record.classification.probability[k][j],
                                 classification.probability[k][j]));
        }
    }
    EXPECT_TRUE(sameBits(record.entropyR2, entropyR2(table, 3, classification)));
}

// The worked example: counts 30 20 15 20 15 of scores 0..4, N = 4, C = 2,
// fitted to the stop criterion. The figures are the digits the report
// prints; the pass count depends on every rounding of the arithmetic being
// in the written order.

/// x rounded to the given decimals, as a picture shows it.
double shown(double x, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(x * scale) / scale;
}

class ExampleRun : public testing::Test {
  protected:
    void SetUp() override {
        fit = fitToCriterion(table, design);
        const Outcome<NullModel> outcome = nullModel(table, fit.statistics.lrChiSquare);
        ASSERT_TRUE(outcome.ok());
        null = outcome.value;
        criteria = informationCriteria(fit.statistics.logLikelihood, freeParameterTotal(design),
                                       table.totalCases);
    }
    const ScoreTable table = tableOf(4, {30, 20, 15, 20, 15});
    const ClassDesign design = unconstrainedDesign(2);
    FitResult fit;
    NullModel null;
    InformationCriteria criteria;
};

TEST_F(ExampleRun, StopsAfterFortyTwoPassesAtThePrintedEstimates) {
    EXPECT_EQ(fit.passes, 42);
    EXPECT_EQ(fit.stop, FitStop::CRITERION);
    EXPECT_LT(fit.logLikelihoodChange, 1e-08);
    EXPECT_EQ(shown(fit.estimates.prevalence[1], 4), 0.5201);
    EXPECT_EQ(shown(fit.estimates.prevalence[2], 4), 0.4799);
    EXPECT_EQ(shown(fit.estimates.positiveProbability[1], 4), 0.1309);
    EXPECT_EQ(shown(fit.estimates.positiveProbability[2], 4), 0.7437);
}

TEST_F(ExampleRun, FitStatisticsToThePrintedDigits) {
    const FitStatistics& s = fit.statistics;
    EXPECT_EQ(s.degreesOfFreedom, 1);
    EXPECT_EQ(shown(s.pearsonChiSquare, 3), 0.048);
    EXPECT_EQ(shown(s.lrChiSquare, 3), 0.048);
    EXPECT_EQ(shown(chiSquareTailProbability(s.pearsonChiSquare, 1), 3), 0.827);
    EXPECT_EQ(shown(chiSquareTailProbability(s.lrChiSquare, 1), 3), 0.827);
    EXPECT_EQ(shown(null.nullLrChiSquare, 3), 66.007);
    EXPECT_EQ(shown(null.normedFitIndex, 3), 0.999);
    EXPECT_EQ(shown(s.logLikelihood, 3), -157.434);
    EXPECT_EQ(shown(criteria.aic, 1), 320.9);
    EXPECT_EQ(shown(criteria.sbc, 1), 328.7);
}

TEST_F(ExampleRun, ClassificationRowsToThePrintedDigits) {
    const Classification classification = classify(4, 2, fit.probabilities);
    const double rows[5][2] = {
        {0.9931, 0.0069}, {0.8815, 0.1185}, {0.2785, 0.7215}, {0.0196, 0.9804}, {0.0010, 0.9990}};
    for (int k = 0; k <= 4; ++k) {
        EXPECT_EQ(shown(classification.probability[k][1], 4), rows[k][0]) << "score " << k;
        EXPECT_EQ(shown(classification.probability[k][2], 4), rows[k][1]) << "score " << k;
        EXPECT_EQ(mostLikelyClass(classification, 2, k), k <= 1 ? 1 : 2);
    }
}

// At the maximum the second derivatives are negative definite: every
// variance is positive, and class 1 (dependent) shares class 2's.
TEST_F(ExampleRun, StandardErrorsExistAtTheMaximum) {
    const StandardErrors errors = standardErrors(trialsTableOfScores(table), design, fit.estimates);
    ASSERT_FALSE(errors.failed);
    EXPECT_GT(errors.prevalence[2], 0);
    EXPECT_EQ(errors.prevalence[1], errors.prevalence[2]);
    EXPECT_GT(errors.probability[1], 0);
    EXPECT_GT(errors.probability[2], 0);
}

using reference::informationByDifferences;

/// Largest over smallest absolute eigenvalue of a matrix, by Eigen.
double eigenConditionNumber(const FreeMatrix& matrix, int size, bool& negativeDefinite) {
    Eigen::MatrixXd m(size, size);
    for (int r = 0; r < size; ++r) {
        for (int c = 0; c < size; ++c) {
            m(r, c) = matrix.entry[r + 1][c + 1];
        }
    }
    const Eigen::VectorXd values =
        Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd>(m, Eigen::EigenvaluesOnly).eigenvalues();
    negativeDefinite = values.maxCoeff() < 0;
    const Eigen::VectorXd magnitudes = values.cwiseAbs();
    return magnitudes.maxCoeff() / magnitudes.minCoeff();
}

/// The designs of the check below: the table of designs and the fits the
/// numerical standard errors missed most (a two-class saddle beside a class
/// at P(positive) 1, rugged.dat's four classes).
std::vector<DesignCase> exactInformationDesigns() {
    std::vector<DesignCase> cases = designTable();
    cases.push_back({"a small class at P(positive) 1", tableOf(3, {131, 240, 116, 23}),
                     unconstrainedDesign(2)});
    const ScoreTable rugged =
        makeScoreTable(12, std::vector<double>{89, 76, 56, 33, 22, 11, 3, 0, 2, 3, 7, 13, 14});
    for (int classes = 2; classes <= 4; ++classes) {
        cases.push_back(
            {"rugged.dat, C = " + std::to_string(classes), rugged, unconstrainedDesign(classes)});
    }
    return cases;
}

// Every fit of the accelerated method takes its standard errors from the
// exact observed information: over the table of designs each standard error
// (the derived prevalence's too) agrees within 1e-6 relative with the
// information taken apart by differences of the analytic gradient, wherever
// that matrix is well-conditioned; the condition number is Eigen's of the
// same matrix (below 1e12, where an eigenvalue of double rounding does not
// decide it), and "unreliable" is said exactly where Eigen's says it. The
// classic method keeps the interactive program's numerical ones.
TEST(FitRecord, AcceleratedFitsTakeTheExactInformation) {
    AnalysisOptions options;
    options.method = FitMethod::ACCELERATED;
    options.randomStarts = 4;
    int compared = 0;
    for (const DesignCase& c : exactInformationDesigns()) {
        SCOPED_TRACE(c.name);
        if (needsConstraints(trialCount(c.table), classCount(c.design))) {
            continue;
        }
        const Outcome<std::vector<FitRecord>> records =
            analyseTable(trialsTableOfScores(c.table), {c.design}, options);
        ASSERT_TRUE(records.ok());
        const FitRecord& record = records.value[0];
        if (!record.fitted()) {
            continue;
        }
        const StandardErrors& errors = record.errors;
        EXPECT_EQ(errors.method, StandardErrorMethod::ANALYTIC);
        const FreeParameterLayout& layout = errors.layout;
        if (errors.failed || layout.total == 0) {
            continue;
        }
        const Outcome<ModelDerivatives> d = modelDerivatives(
            trialsTableOfScores(c.table), record.classes(), record.fit.estimates, true);
        ASSERT_TRUE(d.ok());
        bool negativeDefinite = false;
        const double condition =
            eigenConditionNumber(freeHessian(layout, d.value), layout.total, negativeDefinite);
        if (condition < 1e12) {
            EXPECT_NEAR(errors.conditionNumber, condition, 1e-6 * condition);
            EXPECT_EQ(errors.negativeDefinite, negativeDefinite);
            EXPECT_EQ(standardErrorsUnreliable(errors),
                      !negativeDefinite || !(condition < UNRELIABLE_CONDITION_NUMBER));
        } else {
            // The smallest eigenvalue is at the rounding of the largest:
            // its size and sign are noise, the judgement is not.
            EXPECT_GE(errors.conditionNumber, 1e12);
            EXPECT_TRUE(standardErrorsUnreliable(errors));
        }
        if (standardErrorsUnreliable(errors)) {
            continue;
        }
        const FreeMatrix information =
            informationByDifferences(c.table, record.classes(), record.fit.estimates, layout);
        const MatrixInverse inverse = invertMatrix(information, layout.total);
        for (int k = 1; k <= layout.total; ++k) {
            const double exact = std::sqrt(-inverse.inverse.entry[k][k]);
            EXPECT_NEAR(std::sqrt(errors.variance.value[k]), exact, 1e-6 * exact) << k;
        }
        if (layout.dependentClass != NO_DEPENDENT_CLASS && layout.prevalenceParameters > 0) {
            double variance = 0;
            for (int a = 1; a <= layout.prevalenceParameters; ++a) {
                for (int b = 1; b <= layout.prevalenceParameters; ++b) {
                    variance -= inverse.inverse.entry[a][b];
                }
            }
            const double exact = std::sqrt(variance);
            EXPECT_NEAR(errors.prevalence[layout.dependentClass], exact, 1e-6 * exact);
        }
        ++compared;
    }
    EXPECT_GT(compared, 40);
    const ScoreTable example = tableOf(4, {30, 20, 15, 20, 15});
    const ClassDesign two = unconstrainedDesign(2);
    EXPECT_EQ(
        fitRecord(trialsTableOfScores(example), two, fitModel(example, two, startValues(two), {}))
            .errors.method,
        StandardErrorMethod::NUMERICAL);
}

}  // namespace

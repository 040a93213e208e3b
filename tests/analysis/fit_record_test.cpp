// The one record of a fitted model: its status from the loop's outcome and
// the null model, and its stages, which give what the core's functions give
// on their own.

#include "analysis/fit_record.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "estimation/model_setup.h"

namespace {

bool sameBits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

/// The record of a fit from the usual start values, at most maxPasses passes.
FitRecord recordOf(const ScoreTable& table, const ClassDesign& design, int maxPasses = 0) {
    FitOptions options;
    options.maxPasses = maxPasses;
    return fitRecord(table, design, fitModel(table, design, startValues(design), options));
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
    const StandardErrors errors = standardErrors(table, design, fit.estimates);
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

}  // namespace

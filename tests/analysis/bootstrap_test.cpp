// The parametric bootstrap and the BLRT: p values on designs with known
// answers, the rounding of a fractional total, and the same p values on any
// number of threads.

#include "analysis/bootstrap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>

#include "analysis/table_analysis.h"
#include "estimation/model_setup.h"

namespace {

/// The bootstrap summaries of the designs' records, in their order.
std::vector<BootstrapSummary> bootstrapOf(const ScoreTable& table,
                                          const std::vector<ClassDesign>& designs,
                                          const AnalysisOptions& options) {
    const Outcome<std::vector<FitRecord>> records =
        analyseTable(trialsTableOfScores(table), designs, options);
    EXPECT_TRUE(records.ok());
    std::vector<BootstrapSummary> summaries;
    for (const FitRecord& record : records.value) {
        EXPECT_TRUE(record.bootstrap.has_value()) << record.classes();
        summaries.push_back(record.bootstrap.value_or(BootstrapSummary{}));
    }
    return summaries;
}

/// Counts of n cases in proportion to a mixture of binomials on N trials,
/// rounded: a table the mixture fits almost exactly.
std::vector<double> mixtureCounts(int trials, double cases, std::vector<double> prevalence,
                                  std::vector<double> probability) {
    std::vector<double> counts(trials + 1, 0.0);
    const BinomialRow row = binomialCoefficients(trials);
    for (int k = 0; k <= trials; ++k) {
        double p = 0;
        for (std::size_t j = 0; j < prevalence.size(); ++j) {
            p += prevalence[j] * row.coefficient[k] * std::pow(probability[j], k) *
                 std::pow(1 - probability[j], trials - k);
        }
        counts[k] = std::round(cases * p);
    }
    return counts;
}

// Known answers with B = 39 replicates. Two well-separated classes of 300
// cases: twice the log likelihood gain of the second class is in the
// hundreds, while tables drawn from the one-class fit gain a few units, so
// no replicate reaches it and the BLRT p value is exactly 1 / (B + 1). A
// table of rounded binomial (or two-class) proportions fits its own model
// with an LR chi-square near 0, which a chi-square of df >= 3 undercuts with
// probability below 1e-3 per replicate: the LR p value is above 0.9 except
// in far fewer than one run in a thousand (and the seed is fixed). So by
// either method.
TEST(Bootstrap, BootstrapPValuesOnDesignsWithKnownAnswers) {
    for (FitMethod method : {FitMethod::CLASSIC, FitMethod::ACCELERATED}) {
        SCOPED_TRACE(static_cast<int>(method));
        AnalysisOptions options;
        options.method = method;
        options.replicates = 39;
        options.randomStarts = 2;
        options.threads = 2;
        struct Case {
            std::vector<double> counts;
            double blrtAtMost, blrtAtLeast;  // of 1 against 2 classes
            double lrOneAtLeast;             // LR p of the one-class model
            double lrTwoAtLeast;             // LR p of the two-class model
        };
        const Case cases[] = {
            {mixtureCounts(6, 300, {0.5, 0.5}, {0.15, 0.8}), 1.0 / 40, 1.0 / 40, 0, 0.9},
            {mixtureCounts(6, 300, {1.0}, {0.4}), 1, 0.2, 0.9, 0.9},
        };
        for (const Case& c : cases) {
            const ScoreTable table = makeScoreTable(6, c.counts);
            const std::vector<ClassDesign> designs = {unconstrainedDesign(1),
                                                      unconstrainedDesign(2)};
            const std::vector<BootstrapSummary> boot = bootstrapOf(table, designs, options);
            ASSERT_EQ(boot.size(), 2u);
            EXPECT_EQ(boot[0].replicates, 39);
            EXPECT_EQ(boot[0].cases, std::lround(table.totalCases));
            EXPECT_FALSE(boot[0].casesRounded);
            EXPECT_EQ(boot[0].failedReplicates, 0);
            EXPECT_FALSE(boot[0].blrtP.has_value());
            ASSERT_TRUE(boot[1].blrtP.has_value());
            EXPECT_LE(*boot[1].blrtP, c.blrtAtMost);
            EXPECT_GE(*boot[1].blrtP, c.blrtAtLeast);
            ASSERT_TRUE(boot[0].lrP.has_value());
            EXPECT_GE(*boot[0].lrP, c.lrOneAtLeast);
            ASSERT_TRUE(boot[1].lrP.has_value());
            EXPECT_GE(*boot[1].lrP, c.lrTwoAtLeast);
        }
    }
}

// A fractional total is rounded for the replicate tables, and said to be.
TEST(Bootstrap, BootstrapRoundsAFractionalTotal) {
    const ScoreTable table = makeScoreTable(3, std::vector<double>{10.5, 20, 20.25, 9});
    const std::vector<ClassDesign> designs = {unconstrainedDesign(1)};
    AnalysisOptions options;
    options.replicates = 5;
    const std::vector<BootstrapSummary> boot = bootstrapOf(table, designs, options);
    ASSERT_EQ(boot.size(), 1u);
    EXPECT_EQ(boot[0].cases, 60);
    EXPECT_TRUE(boot[0].casesRounded);
    EXPECT_EQ(boot[0].failedReplicates, 0);
    EXPECT_TRUE(boot[0].lrP.has_value());
}

// A total that rounds to no case leaves nothing to draw: the bootstrap says
// it is not possible, gives no p values and never starts its phase; a total
// of one case or more is drawn.
TEST(Bootstrap, FewerThanOneCaseMakesNoBootstrapPossible) {
    struct Case {
        std::vector<double> counts;
        bool possible;
    };
    const Case cases[] = {
        {{0.001, 0, 0.001, 0}, false},
        {{0.2, 0.1, 0.1, 0.09}, false},
        {{0.3, 0.1, 0.1, 0.1}, true},
    };
    for (const Case& c : cases) {
        const ScoreTable table = makeScoreTable(3, c.counts);
        SCOPED_TRACE(table.totalCases);
        AnalysisOptions options;
        options.replicates = 5;
        bool drawn = false;
        const Outcome<std::vector<FitRecord>> records = analyseTable(
            trialsTableOfScores(table), {unconstrainedDesign(1), unconstrainedDesign(2)}, options,
            [&](const AnalysisProgress& progress) {
                drawn = drawn || progress.phase == AnalysisPhase::BOOTSTRAP;
            });
        ASSERT_TRUE(records.ok());
        EXPECT_EQ(drawn, c.possible);
        for (const FitRecord& record : records.value) {
            ASSERT_TRUE(record.bootstrap.has_value());
            const BootstrapSummary& bootstrap = *record.bootstrap;
            EXPECT_EQ(bootstrap.possible, c.possible);
            EXPECT_EQ(bootstrap.replicates, 5);
            EXPECT_EQ(bootstrap.cases, c.possible ? 1 : 0);
            EXPECT_EQ(bootstrap.failedRefits(), 0);
            if (!c.possible) {
                EXPECT_FALSE(bootstrap.lrP.has_value());
                EXPECT_FALSE(bootstrap.blrtP.has_value());
            }
        }
    }
}

// The same seed gives bit for bit the same fits and p values on 1 and on 8
// threads, by either method.
TEST(Bootstrap, SameSeedSameResultsOnAnyNumberOfThreads) {
    const ScoreTable table = makeScoreTable(4, std::vector<double>{30, 20, 15, 20, 15});
    const std::vector<ClassDesign> designs = {unconstrainedDesign(1), unconstrainedDesign(2)};
    for (FitMethod method : {FitMethod::CLASSIC, FitMethod::ACCELERATED}) {
        SCOPED_TRACE(static_cast<int>(method));
        AnalysisOptions options;
        options.method = method;
        options.replicates = 20;
        options.randomStarts = 3;
        options.orderClasses = true;
        auto run = [&](int threads) {
            options.threads = threads;
            const Outcome<std::vector<FitRecord>> records =
                analyseTable(trialsTableOfScores(table), designs, options);
            EXPECT_TRUE(records.ok());
            std::vector<double> figures;
            for (const FitRecord& record : records.value) {
                figures.push_back(record.fit.statistics.logLikelihood);
                figures.push_back(record.fit.estimates.positiveProbability[1]);
                figures.push_back(record.starts->reachedBest);
                figures.push_back(record.bootstrap->lrP.value_or(-1));
                figures.push_back(record.bootstrap->blrtP.value_or(-1));
            }
            return figures;
        };
        const std::vector<double> one = run(1);
        const std::vector<double> eight = run(8);
        ASSERT_EQ(one.size(), eight.size());
        EXPECT_EQ(std::memcmp(one.data(), eight.data(), one.size() * sizeof(double)), 0);
    }
}

TEST(Bootstrap, AStopAskedForEndsTheAnalysisAsInterrupted) {
    const ScoreTable table = makeScoreTable(4, std::vector<double>{30, 20, 15, 20, 15});
    // a long bootstrap, or long many starts, by either method, on one thread or several
    for (const auto& [method, replicates, starts, threads] :
         {std::tuple{FitMethod::CLASSIC, 100000, 0, 1},
          std::tuple{FitMethod::CLASSIC, 100000, 0, 4},
          std::tuple{FitMethod::ACCELERATED, 100000, 0, 1},
          std::tuple{FitMethod::ACCELERATED, 0, 100000, 4},
          std::tuple{FitMethod::CLASSIC, 0, 100000, 1}}) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(method) << " " << replicates << " "
                                        << starts << " " << threads);
        AnalysisOptions options;
        options.method = method;
        options.replicates = replicates;
        options.randomStarts = starts;
        options.threads = threads;
        int asked = 0;
        // the first answers let the starts through; the stop comes in the bootstrap
        options.stopRequested = [&asked] { return ++asked > 5; };
        const Outcome<std::vector<FitRecord>> records = analyseTable(
            trialsTableOfScores(table), {unconstrainedDesign(1), unconstrainedDesign(2)}, options);
        EXPECT_EQ(records.failure.kind, FailureKind::INTERRUPTED);
        EXPECT_LT(asked, 100);
    }
}

}  // namespace

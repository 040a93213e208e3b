// The analysis of ratings by the rater-specific model: recovery of a
// simulated truth, the maximum against an independent direct optimiser of
// the case likelihood, identification decided by rank, the tied model
// against the cells' own equal-accuracy fit, the test of equal accuracy
// (never negative, zero when the raters agree in every case), bounds,
// fixed values, the intervals of the estimates (against the errors and a
// case checked by hand), and the same results on 1 and 8 threads.

#include "analysis/rater_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "analysis/cells_analysis.h"
#include "estimation/case_cells.h"
#include "estimation/model_setup.h"
#include "estimation/trials_model.h"

namespace {

constexpr int M = RATING_MISSING;

/// A ratings matrix drawn from a model, row-major.
struct Matrix {
    std::vector<int> ratings;
    long rows = 0;
    int raters = 0;
};

Matrix simulate(long rows, const std::vector<double>& prevalence,
                const std::vector<std::vector<double>>& probability, double missing,
                unsigned seed) {
    std::mt19937_64 engine(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    Matrix matrix;
    matrix.rows = rows;
    matrix.raters = static_cast<int>(probability.front().size());
    for (long i = 0; i < rows; ++i) {
        double u = unit(engine);
        std::size_t j = 0;
        while (j + 1 < prevalence.size() && u >= prevalence[j]) {
            u -= prevalence[j];
            ++j;
        }
        for (int r = 0; r < matrix.raters; ++r) {
            const bool positive = unit(engine) < probability[j][static_cast<std::size_t>(r)];
            matrix.ratings.push_back(unit(engine) < missing ? M : positive ? 1 : 0);
        }
    }
    return matrix;
}

RaterPatterns patternsOf(const Matrix& matrix) {
    return raterPatternsOf(matrix.ratings.data(), matrix.rows, matrix.raters, matrix.raters, 1);
}

std::vector<RaterDesign> designs(int fewest, int most, int raters) {
    std::vector<RaterDesign> list;
    for (int c = fewest; c <= most; ++c) {
        list.push_back(raterDesign(c, raters));
    }
    return list;
}

AnalysisOptions optionsOf(int starts, int replicates, int threads) {
    AnalysisOptions options;
    options.randomStarts = starts;
    options.replicates = replicates;
    options.threads = threads;
    options.seed = 20240101;
    return options;
}

const Matrix& fiveRaters() {
    static const Matrix matrix =
        simulate(4000, {0.7, 0.3}, {{0.05, 0.10, 0.02, 0.20, 0.08}, {0.90, 0.70, 0.95, 0.80, 0.60}},
                 0.1, 42);
    return matrix;
}

TEST(RaterAnalysis, RecoversASimulatedTruthWithinItsStandardErrors) {
    const RaterPatterns patterns = patternsOf(fiveRaters());
    const auto outcome = analyseRaters(patterns, designs(2, 2, 5), optionsOf(5, 0, 2), false);
    ASSERT_TRUE(outcome.ok());
    const RaterRecord& record = outcome.value.at(0);
    ASSERT_EQ(record.status, RaterStatus::FITTED);
    EXPECT_EQ(record.freeParameters, 11);
    EXPECT_LT(record.fit.largestGradient, 1e-8 * patterns.totalCases);
    const double truth[3][5] = {{}, {0.05, 0.10, 0.02, 0.20, 0.08}, {0.90, 0.70, 0.95, 0.80, 0.60}};
    for (int j = 1; j <= 2; ++j) {
        for (int r = 0; r < 5; ++r) {
            const double se = record.errors.probability[j][r];
            EXPECT_GT(se, 0.002);
            EXPECT_LT(se, 0.05);
            EXPECT_NEAR(record.fit.estimates.probability[j][r], truth[j][r], 4.5 * se);
        }
    }
    EXPECT_NEAR(record.fit.estimates.prevalence[2], 0.3, 4.5 * record.errors.prevalence[2]);
    EXPECT_NEAR(record.errors.prevalence[1], record.errors.prevalence[2], 1e-12);
    EXPECT_GT(record.entropyR2, 0.7);
    EXPECT_EQ(record.residuals.size(), 10u);
    EXPECT_EQ(record.expectedCases.size(), patterns.patterns.size());
}

double logit(double p) {
    return std::log(p / (1 - p));
}

/// A logit interval of an estimate with its standard error: inside 0..1,
/// around the estimate, and as wide on the logit scale as 2 z se / (p (1 - p)).
void expectLogitInterval(const Interval& interval, double estimate, double se) {
    ASSERT_TRUE(interval.available);
    EXPECT_GT(interval.lower, 0);
    EXPECT_LT(interval.lower, estimate);
    EXPECT_GT(interval.upper, estimate);
    EXPECT_LT(interval.upper, 1);
    EXPECT_NEAR(logit(interval.upper) - logit(interval.lower),
                2 * NORMAL_975 * se / (estimate * (1 - estimate)), 1e-9);
}

// Every prevalence and P(positive) of a fit of two classes: the delta
// method's variance from the covariance is the square of the record's
// error (class C's prevalence through the others), and the interval's
// width follows from it; each rater's sensitivity has its probability's
// interval in the positive class, its specificity the mirror of the other's.
TEST(RaterAnalysis, IntervalsOfTheEstimatesFollowFromTheirErrors) {
    const auto outcome =
        analyseRaters(patternsOf(fiveRaters()), designs(2, 2, 5), optionsOf(2, 0, 2), false);
    ASSERT_TRUE(outcome.ok());
    const RaterRecord& record = outcome.value.at(0);
    ASSERT_EQ(record.status, RaterStatus::FITTED);
    ASSERT_FALSE(record.errors.failed);
    const RaterIntervals& intervals = record.intervals;
    const RaterEstimates& e = record.fit.estimates;
    for (int j = 1; j <= 2; ++j) {
        const double se = record.errors.prevalence[j];
        const std::vector<double> gradient =
            raterEstimateGradient(record.errors, record.design, {j, NO_RATER});
        EXPECT_NEAR(raterDeltaVariance(record.errors, gradient), se * se, 1e-12 * se * se);
        EXPECT_EQ(intervals.prevalenceMethod[j], RaterIntervalMethod::LOGIT);
        expectLogitInterval(intervals.prevalence[j], e.prevalence[j], se);
        for (int r = 0; r < 5; ++r) {
            const double pse = record.errors.probability[j][r];
            EXPECT_NEAR(
                raterDeltaVariance(record.errors,
                                   raterEstimateGradient(record.errors, record.design, {j, r})),
                pse * pse, 1e-12 * pse * pse);
            EXPECT_EQ(intervals.probabilityMethod[j][r], RaterIntervalMethod::LOGIT);
            expectLogitInterval(intervals.probability[j][r], e.probability[j][r], pse);
        }
    }
    ASSERT_EQ(intervals.positiveClass, 2);
    for (int r = 0; r < 5; ++r) {
        EXPECT_EQ(intervals.sensitivity[r].lower, intervals.probability[2][r].lower);
        EXPECT_EQ(intervals.sensitivity[r].upper, intervals.probability[2][r].upper);
        expectLogitInterval(intervals.specificity[r], 1 - e.probability[1][r],
                            record.errors.probability[1][r]);
        EXPECT_NEAR(intervals.specificity[r].lower, 1 - intervals.probability[1][r].upper, 1e-12);
        EXPECT_NEAR(intervals.specificity[r].upper, 1 - intervals.probability[1][r].lower, 1e-12);
    }
}

// One class, 100 cases rated by two raters: each P(positive) is the share
// of 1s, 42 % and 35 %, with the binomial error sqrt(p (1 - p) / 100). By
// hand: logit 0.42 = -0.32277, z se / (p (1 - p)) = 1.95996 / sqrt(24.36) =
// 0.39711, so the interval is logistic(-0.71988 .. 0.07434) = 0.32742 ..
// 0.51858; for 0.35, logistic(-1.03594 .. -0.20670) = 0.26309 .. 0.44816.
TEST(RaterAnalysis, IntervalOfOneClassIsTheBinomialLogitInterval) {
    Matrix matrix;
    matrix.rows = 100;
    matrix.raters = 2;
    for (long i = 0; i < 100; ++i) {
        matrix.ratings.push_back(i < 42 ? 1 : 0);
        matrix.ratings.push_back(i % 100 >= 65 ? 1 : 0);
    }
    const auto outcome =
        analyseRaters(patternsOf(matrix), designs(1, 1, 2), optionsOf(0, 0, 1), false);
    ASSERT_TRUE(outcome.ok());
    const RaterRecord& record = outcome.value.at(0);
    ASSERT_EQ(record.status, RaterStatus::FITTED);
    EXPECT_NEAR(record.errors.probability[1][0], std::sqrt(0.42 * 0.58 / 100), 1e-9);
    EXPECT_NEAR(record.intervals.probability[1][0].lower, 0.32742, 1e-5);
    EXPECT_NEAR(record.intervals.probability[1][0].upper, 0.51858, 1e-5);
    EXPECT_NEAR(record.intervals.probability[1][1].lower, 0.26309, 1e-5);
    EXPECT_NEAR(record.intervals.probability[1][1].upper, 0.44816, 1e-5);
    // one class: its prevalence is 1, fixed, with no interval
    EXPECT_FALSE(record.intervals.prevalence[1].available);
    EXPECT_EQ(record.intervals.positiveClass, 0);
}

/// The log likelihood of the raw rows, case by case, with its own
/// parameterisation: an implementation that shares nothing with the model's.
double caseLogLikelihood(const Matrix& matrix, int classes, const std::vector<double>& theta) {
    // theta: C - 1 prevalence logits against class C, then C x n probability logits.
    std::vector<double> prevalence(static_cast<std::size_t>(classes), 1.0);
    double sum = 1;
    for (int j = 0; j + 1 < classes; ++j) {
        prevalence[static_cast<std::size_t>(j)] = std::exp(theta[static_cast<std::size_t>(j)]);
        sum += prevalence[static_cast<std::size_t>(j)];
    }
    double total = 0;
    for (long i = 0; i < matrix.rows; ++i) {
        double likelihood = 0;
        bool any = false;
        for (int j = 0; j < classes; ++j) {
            double term = prevalence[static_cast<std::size_t>(j)] / sum;
            for (int r = 0; r < matrix.raters; ++r) {
                const int rating = matrix.ratings[static_cast<std::size_t>(i * matrix.raters + r)];
                if (rating == M) {
                    continue;
                }
                any = true;
                const double logit =
                    theta[static_cast<std::size_t>(classes - 1 + j * matrix.raters + r)];
                const double p = 1 / (1 + std::exp(-logit));
                term *= rating == 1 ? p : 1 - p;
            }
            likelihood += term;
        }
        total += any ? std::log(likelihood) : 0;
    }
    return total;
}

/// Cyclic coordinate ascent by golden sections on the logits, from a start.
double directMaximum(const Matrix& matrix, int classes, std::vector<double> theta) {
    double best = caseLogLikelihood(matrix, classes, theta);
    const double golden = (std::sqrt(5.0) - 1) / 2;
    for (int sweep = 0; sweep < 400; ++sweep) {
        const double before = best;
        for (std::size_t a = 0; a < theta.size(); ++a) {
            double low = theta[a] - 2;
            double high = theta[a] + 2;
            const auto at = [&](double value) {
                std::vector<double> trial = theta;
                trial[a] = value;
                return caseLogLikelihood(matrix, classes, trial);
            };
            double x1 = high - golden * (high - low);
            double x2 = low + golden * (high - low);
            double f1 = at(x1);
            double f2 = at(x2);
            for (int i = 0; i < 50; ++i) {
                if (f1 < f2) {
                    low = x1;
                    x1 = x2;
                    f1 = f2;
                    x2 = low + golden * (high - low);
                    f2 = at(x2);
                } else {
                    high = x2;
                    x2 = x1;
                    f2 = f1;
                    x1 = high - golden * (high - low);
                    f1 = at(x1);
                }
            }
            const double candidate = (low + high) / 2;
            const double value = at(candidate);
            if (value > best) {
                best = value;
                theta[a] = candidate;
            }
        }
        if (best - before < 1e-11) {
            break;
        }
    }
    return best;
}

TEST(RaterAnalysis, MaximumAgreesWithADirectOptimiserOfTheCaseLikelihood) {
    const Matrix matrix =
        simulate(160, {0.6, 0.4}, {{0.1, 0.3, 0.2, 0.15}, {0.8, 0.7, 0.9, 0.6}}, 0.15, 5);
    const auto outcome =
        analyseRaters(patternsOf(matrix), designs(1, 2, 4), optionsOf(10, 0, 1), false);
    ASSERT_TRUE(outcome.ok());
    std::mt19937_64 engine(9);
    std::uniform_real_distribution<double> logit(-2, 2);
    for (int classes = 1; classes <= 2; ++classes) {
        double direct = -1e300;
        for (int start = 0; start < 3; ++start) {
            std::vector<double> theta(static_cast<std::size_t>(classes - 1 + classes * 4));
            for (double& value : theta) {
                value = logit(engine);
            }
            direct = std::max(direct, directMaximum(matrix, classes, theta));
        }
        const double fitted =
            outcome.value[static_cast<std::size_t>(classes - 1)].fit.logLikelihood;
        EXPECT_NEAR(fitted, direct, 1e-6) << classes << " classes";
        EXPECT_GE(fitted, direct - 1e-9);
    }
}

struct IdentificationCase {
    int classes;
    int raters;
    bool allPairsOnly;       ///< every case rated by two raters only
    bool referenceStandard;  ///< rater 0 fixed at 0 in class 1 and 1 in class 2
    bool identified;
};

TEST(RaterAnalysis, IdentificationIsDecidedByRank) {
    const IdentificationCase cases[] = {
        {1, 1, false, false, true},
        {2, 2, false, false, false},  // 5 parameters, 3 moments
        {2, 3, false, false, true},   // 7 parameters, 7 moments, rank 7
        {3, 4, false, false, false},  // 14 parameters, 15 moments, rank 13
        {3, 5, false, false, true},
        {2, 3, true, false, false},  // no case rated by all three: 6 moments
        {2, 2, false, true, true},   // a perfect reference standard identifies the other
        {4, 6, false, false, true},
    };
    for (const IdentificationCase& c : cases) {
        std::vector<std::vector<double>> probability(static_cast<std::size_t>(c.classes),
                                                     std::vector<double>(c.raters, 0.5));
        Matrix matrix =
            simulate(400, std::vector<double>(c.classes, 1.0 / c.classes), probability, 0, 3);
        if (c.allPairsOnly) {
            for (long i = 0; i < matrix.rows; ++i) {
                matrix.ratings[static_cast<std::size_t>(i * c.raters + i % c.raters)] = M;
            }
        }
        RaterDesign design = raterDesign(c.classes, c.raters);
        if (c.referenceStandard) {
            design.probabilityFixed[1][0] = true;
            design.probabilityFixed[2][0] = true;
            design.probabilityValue[2][0] = 1;
        }
        const RaterIdentification found = raterIdentification(patternsOf(matrix), design, 77);
        EXPECT_EQ(found.identified, c.identified)
            << c.classes << " classes, " << c.raters << " raters, rank " << found.rank << " of "
            << found.parameters;
    }
    // Not identified: nothing fitted, the larger model still is.
    const Matrix two = simulate(200, {0.5, 0.5}, {{0.2, 0.3}, {0.8, 0.9}}, 0, 8);
    const auto outcome = analyseRaters(patternsOf(two), designs(1, 2, 2), optionsOf(2, 0, 1), true);
    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(outcome.value[0].status, RaterStatus::FITTED);
    EXPECT_EQ(outcome.value[1].status, RaterStatus::NEEDS_CONSTRAINTS);
}

// The tied model of the analysis is the equal-accuracy model: its maximum is
// the cells' own fit, less the coefficients, to 1e-9.
TEST(RaterAnalysis, TiedModelGivesTheEqualAccuracyFitsPatternLikelihood) {
    const Matrix& matrix = fiveRaters();
    const RaterPatterns patterns = patternsOf(matrix);
    const RatingsCells cells =
        cellsOfRatings(matrix.ratings.data(), matrix.rows, matrix.raters, matrix.raters, 1);
    AnalysisOptions equalOptions = optionsOf(10, 0, 2);
    equalOptions.method = FitMethod::ACCELERATED;
    std::vector<ClassDesign> equalDesigns;
    for (int c = 1; c <= 2; ++c) {
        equalDesigns.push_back(unconstrainedDesign(c));
    }
    const Outcome<CellsAnalysis> equal = analyseCells(cells.cells, equalDesigns, equalOptions, {});
    ASSERT_TRUE(equal.ok());
    double coefficients = 0;
    for (const RatedCase& rated : cells.cases) {
        if (rated.trials > 0) {
            coefficients += logBinomialRow(rated.trials)[static_cast<std::size_t>(rated.positives)];
        }
    }
    const auto outcome = analyseRaters(patterns, designs(1, 2, 5), optionsOf(10, 0, 2), true);
    ASSERT_TRUE(outcome.ok());
    for (std::size_t c = 0; c < 2; ++c) {
        const RaterRecord& record = outcome.value[c];
        ASSERT_TRUE(record.tied.has_value());
        const double equalLogL = equal.value.models[c].fit.statistics.logLikelihood - coefficients;
        EXPECT_NEAR(record.tied->logLikelihood, equalLogL, 1e-9);
        // And the fit of the cells, spread over the raters, has that pattern log L.
        const Estimates& estimates = equal.value.models[c].fit.estimates;
        const RaterEstimates spread = spreadEstimates(estimates, static_cast<int>(c) + 1, 5);
        EXPECT_NEAR(
            raterLogLikelihood(patterns, raterDesign(static_cast<int>(c) + 1, 5, true), spread),
            equalLogL, 1e-9);
        EXPECT_TRUE(record.test.available);
        EXPECT_EQ(record.test.degreesOfFreedom, static_cast<int>(c + 1) * 4);
        EXPECT_GT(record.test.lr, 20);  // the raters differ a lot
        EXPECT_LT(*record.test.p, 1e-4);
    }
}

// The LR is never negative, whatever the data, and is 0 on the point when
// every rater gives every case the same rating: the tied model fits then as
// well as the free one.
TEST(RaterAnalysis, EqualAccuracyLrIsNeverNegative) {
    const Matrix tiedTruth =
        simulate(300, {0.6, 0.4}, {{0.2, 0.2, 0.2, 0.2}, {0.7, 0.7, 0.7, 0.7}}, 0.2, 13);
    const Matrix differing =
        simulate(300, {0.5, 0.3, 0.2},
                 {{0.1, 0.5, 0.2, 0.3}, {0.9, 0.6, 0.8, 0.4}, {0.5, 0.1, 0.9, 0.9}}, 0.1, 14);
    for (const Matrix* matrix : {&tiedTruth, &differing}) {
        const auto outcome =
            analyseRaters(patternsOf(*matrix), designs(1, 3, 4), optionsOf(4, 0, 1), true);
        ASSERT_TRUE(outcome.ok());
        for (const RaterRecord& record : outcome.value) {
            if (record.status != RaterStatus::FITTED || !record.tied) {
                continue;
            }
            EXPECT_GE(record.test.lr, 0);
            EXPECT_GE(record.fit.logLikelihood, record.tied->logLikelihood - 1e-12);
        }
        // Never below the model of one class fewer.
        EXPECT_GE(outcome.value[1].fit.logLikelihood, outcome.value[0].fit.logLikelihood - 1e-9);
    }
    // Every case rated alike by all four: LR 0, p 1, the perfect classes on their bounds.
    Matrix agreeing = simulate(200, {0.5, 0.5}, {{0.3}, {0.3}}, 0, 15);
    Matrix four;
    four.rows = agreeing.rows;
    four.raters = 4;
    for (int rating : agreeing.ratings) {
        four.ratings.insert(four.ratings.end(), 4, rating);
    }
    const auto outcome =
        analyseRaters(patternsOf(four), designs(1, 2, 4), optionsOf(3, 0, 1), true);
    ASSERT_TRUE(outcome.ok());
    const RaterRecord& record = outcome.value[1];
    EXPECT_NEAR(record.test.lr, 0, 1e-8);
    EXPECT_EQ(record.test.degreesOfFreedom, 6);
    EXPECT_NEAR(*record.test.p, 1, 1e-6);
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(record.fit.estimates.probability[1][r], 0);
        EXPECT_EQ(record.fit.estimates.probability[2][r], 1);
        EXPECT_TRUE(record.errors.probabilityOnBound[1][r]);
        EXPECT_TRUE(record.errors.probabilityOnBound[2][r]);
    }
}

// A rater who says 1 to every case: its probability 1 in every class, marked
// on the bound with no error; the others' errors are finite.
TEST(RaterAnalysis, RaterAlwaysPositiveIsOnItsBound) {
    Matrix matrix = simulate(500, {0.6, 0.4}, {{0.1, 0.2, 0.15, 1}, {0.8, 0.9, 0.85, 1}}, 0, 21);
    const auto outcome =
        analyseRaters(patternsOf(matrix), designs(2, 2, 4), optionsOf(5, 0, 1), false);
    ASSERT_TRUE(outcome.ok());
    const RaterRecord& record = outcome.value[0];
    ASSERT_EQ(record.status, RaterStatus::FITTED);
    ASSERT_FALSE(record.errors.failed);
    for (int j = 1; j <= 2; ++j) {
        EXPECT_EQ(record.fit.estimates.probability[j][3], 1);
        EXPECT_TRUE(record.errors.probabilityOnBound[j][3]);
        EXPECT_EQ(record.errors.probability[j][3], 0);
        for (int r = 0; r < 3; ++r) {
            EXPECT_FALSE(record.errors.probabilityOnBound[j][r]);
            EXPECT_TRUE(std::isfinite(record.errors.probability[j][r]));
            EXPECT_GT(record.errors.probability[j][r], 0);
            EXPECT_EQ(record.intervals.probabilityMethod[j][r], RaterIntervalMethod::LOGIT);
        }
        // on the bound: the interval from the estimate to it, [1, 1]
        EXPECT_EQ(record.intervals.probabilityMethod[j][3], RaterIntervalMethod::BOUND);
        EXPECT_EQ(record.intervals.probability[j][3].lower, 1);
        EXPECT_EQ(record.intervals.probability[j][3].upper, 1);
    }
    // the specificity of the rater always positive: 0, its interval [0, 0]
    const int negative = 3 - record.intervals.positiveClass;
    EXPECT_EQ(record.intervals.specificity[3].lower, 0);
    EXPECT_EQ(record.intervals.specificity[3].upper, 0);
    EXPECT_EQ(record.intervals.sensitivity[3].lower, 1);
    EXPECT_TRUE(record.intervals.specificity[0].available);
    EXPECT_LT(record.intervals.specificity[0].lower,
              1 - record.fit.estimates.probability[negative][0]);
}

// A reference standard of specificity 1 (rater 0 never positive in class
// 1): the value is kept, the parameters and degrees of freedom count it.
TEST(RaterAnalysis, FixedValuesAreKeptAndCounted) {
    const Matrix matrix =
        simulate(800, {0.7, 0.3}, {{0.0, 0.2, 0.1, 0.15}, {0.7, 0.9, 0.8, 0.85}}, 0.05, 31);
    RaterDesign design = raterDesign(2, 4);
    design.probabilityFixed[1][0] = true;
    design.probabilityValue[1][0] = 0;
    const auto outcome = analyseRaters(patternsOf(matrix), {design}, optionsOf(5, 0, 1), true);
    ASSERT_TRUE(outcome.ok());
    const RaterRecord& record = outcome.value[0];
    ASSERT_EQ(record.status, RaterStatus::FITTED);
    EXPECT_EQ(record.freeParameters, 8);
    EXPECT_EQ(record.fit.estimates.probability[1][0], 0);
    EXPECT_EQ(record.errors.probability[1][0], 0);
    EXPECT_FALSE(record.errors.probabilityOnBound[1][0]);        // fixed, not estimated on a bound
    EXPECT_FALSE(record.intervals.probability[1][0].available);  // a fixed value has none
    EXPECT_EQ(record.intervals.probabilityMethod[1][0], RaterIntervalMethod::NONE);
    // The nested tied model fixes class 1 at 0 too: 2 free parameters.
    ASSERT_TRUE(record.tied.has_value());
    EXPECT_EQ(record.test.degreesOfFreedom, 6);
    // Fixed values that no tied design nests: no test.
    design.probabilityFixed[2][1] = true;
    design.probabilityValue[2][1] = 0.9;
    design.probabilityFixed[2][2] = true;
    design.probabilityValue[2][2] = 0.8;
    const auto untied = analyseRaters(patternsOf(matrix), {design}, optionsOf(2, 0, 1), true);
    ASSERT_TRUE(untied.ok());
    EXPECT_FALSE(untied.value[0].test.available);
    EXPECT_FALSE(tiedDesignOf(design).has_value());
}

void expectSameRecords(const std::vector<RaterRecord>& a, const std::vector<RaterRecord>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].status, b[i].status);
        EXPECT_EQ(std::memcmp(&a[i].fit.estimates, &b[i].fit.estimates, sizeof(RaterEstimates)), 0);
        EXPECT_EQ(a[i].fit.logLikelihood, b[i].fit.logLikelihood);
        EXPECT_EQ(a[i].startsAtBest, b[i].startsAtBest);
        EXPECT_EQ(a[i].test.lr, b[i].test.lr);
        EXPECT_EQ(a[i].test.bootstrapP, b[i].test.bootstrapP);
        EXPECT_EQ(a[i].errors.covariance, b[i].errors.covariance);
    }
}

TEST(RaterAnalysis, SameResultsOnOneAndEightThreads) {
    const Matrix matrix = simulate(400, {0.6, 0.4}, {{0.1, 0.3, 0.2}, {0.8, 0.6, 0.9}}, 0.1, 41);
    const RaterPatterns patterns = patternsOf(matrix);
    const auto one = analyseRaters(patterns, designs(1, 2, 3), optionsOf(6, 19, 1), true);
    const auto eight = analyseRaters(patterns, designs(1, 2, 3), optionsOf(6, 19, 8), true);
    ASSERT_TRUE(one.ok());
    ASSERT_TRUE(eight.ok());
    expectSameRecords(one.value, eight.value);
    const EqualAccuracyTest& test = one.value[1].test;
    ASSERT_TRUE(test.bootstrapP.has_value());
    EXPECT_EQ(test.replicates, 19);
    EXPECT_GE(*test.bootstrapP, 1.0 / 20);
    EXPECT_LE(*test.bootstrapP, 1.0);
    // A caller that asks to stop ends the analysis as interrupted.
    AnalysisOptions stopping = optionsOf(6, 19, 2);
    stopping.stopRequested = [] { return true; };
    const auto stopped = analyseRaters(patterns, designs(1, 2, 3), stopping, true);
    EXPECT_EQ(stopped.failure.kind, FailureKind::INTERRUPTED);
}

}  // namespace

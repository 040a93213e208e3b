// The rater-specific model's pieces: the patterns of a matrix with missing
// ratings, the log likelihood against a brute-force sum over the missing
// ratings, one class by hand, the EM pass, the analytic derivatives against
// differences, the tied model against the cells' model, the residuals.

#include "estimation/rater_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "estimation/case_cells.h"
#include "estimation/model_setup.h"
#include "estimation/trials_model.h"

namespace {

constexpr int M = RATING_MISSING;

// Rows are laid end to end, so rating r of row i sits at i * columns + r. The width is taken from
// the first row: there must be at least one row, and each row must be as long as the first.
RaterPatterns patternsOf(const std::vector<std::vector<int>>& rows) {
    std::vector<int> flat;
    for (const auto& row : rows) {
        flat.insert(flat.end(), row.begin(), row.end());
    }
    const int columns = static_cast<int>(rows.front().size());
    return raterPatternsOf(flat.data(), static_cast<long>(rows.size()), columns, columns, 1);
}

/// A fixed interior point of C classes and n raters.
RaterEstimates somePoint(int classes, int raters, unsigned seed) {
    // The seed fixes the engine's sequence, but the standard leaves the algorithm of
    // uniform_real_distribution to the library, so the drawn values can differ between platforms.
    // The tests should hold at whatever interior point comes out and not expect particular
    // numbers.
    std::mt19937 engine(seed);
    std::uniform_real_distribution<double> unit(0.1, 0.9);
    RaterEstimates estimates;
    double sum = 0;
    for (int j = 1; j <= classes; ++j) {
        estimates.prevalence[j] = unit(engine);
        sum += estimates.prevalence[j];
        for (int r = 0; r < raters; ++r) {
            estimates.probability[j][r] = unit(engine);
        }
    }
    // Dividing by the sum makes the prevalences add to 1 and keeps each above 0. With three
    // classes the smallest possible share is about 0.1 / 1.9 = 0.05.
    for (int j = 1; j <= classes; ++j) {
        estimates.prevalence[j] /= sum;
    }
    return estimates;
}

/// A matrix of random ratings, some missing.
std::vector<std::vector<int>> randomRows(int rows, int raters, double missing, unsigned seed) {
    std::mt19937 engine(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<std::vector<int>> matrix(static_cast<std::size_t>(rows),
                                         std::vector<int>(static_cast<std::size_t>(raters)));
    for (auto& row : matrix) {
        for (int& rating : row) {
            // The second draw happens only when the rating is not missing, so 0.4 is the share of
            // positives among the ratings present. With missing = 0.3 that gives about 0.3
            // missing, 0.28 positive and 0.42 negative.
            rating = unit(engine) < missing ? M : unit(engine) < 0.4 ? 1 : 0;
        }
    }
    return matrix;
}

TEST(RaterPatterns, GroupsRowsAndKeepsEveryRowsPattern) {
    const RaterPatterns patterns =
        patternsOf({{1, 0, M}, {M, M, M}, {1, 0, M}, {0, 0, 0}, {M, 1, 1}, {9, M, M}});
    EXPECT_EQ(patterns.raters, 3);
    EXPECT_EQ(patterns.casesWithoutRating, 2);  // the 9 counts as missing
    EXPECT_EQ(patterns.totalCases, 4);
    // The four rated rows form three patterns, because {1, 0, M} occurs twice.
    ASSERT_EQ(patterns.patterns.size(), 3u);
    ASSERT_EQ(patterns.patternOfCase.size(), 6u);
    // A row without any rating belongs to no pattern and is marked -1, so an entry has to be
    // checked before it is used as an index.
    EXPECT_EQ(patterns.patternOfCase[1], -1);
    EXPECT_EQ(patterns.patternOfCase[0], patterns.patternOfCase[2]);
    const RatingPattern& first =
        patterns.patterns[static_cast<std::size_t>(patterns.patternOfCase[0])];
    // Bit r stands for rater r, with rater 0 lowest. {1, 0, M} has raters 0 and 1 observed, hence
    // 0b011, and only rater 0 positive, hence 0b001.
    EXPECT_EQ(first.observed, 0b011u);
    EXPECT_EQ(first.positive, 0b001u);
    EXPECT_EQ(first.cases, 2);
    // Counts merge, drop the empty and sort the same way.
    const RaterPatterns merged = raterPatternsOfCounts(3, {{0b110, 0b110, 1},
                                                           {0b011, 0b001, 1.5},
                                                           {0b111, 0, 0},
                                                           {0b111, 0, 1},
                                                           {0b011, 0b001, 0.5}});
    ASSERT_EQ(merged.patterns.size(), 3u);
    // The two 0b011 entries add up to 1.5 + 0.5 = 2 and come first, although 0b110 led the input.
    // Counts may be fractions.
    EXPECT_EQ(merged.patterns[0].cases, 2);
    EXPECT_EQ(merged.totalCases, 4);
    // Counts carry no rows, so there is nothing to map back to a pattern.
    EXPECT_TRUE(merged.patternOfCase.empty());
}

// A missing rating is summed out: the probability of a pattern with missing
// ratings is the sum of those of its completions.
TEST(RaterModel, MissingRatingsAreSummedOut) {
    const int raters = 4;
    const RaterDesign design = raterDesign(3, raters);
    const RaterEstimates point = somePoint(3, raters, 7);
    const RaterPatterns patterns = patternsOf(randomRows(60, raters, 0.3, 3));
    double expected = 0;
    for (const RatingPattern& pattern : patterns.patterns) {
        double probability = 0;
        // Each value of full is one complete set of four ratings, so the bound is 2^4 and has to
        // change together with raters.
        for (std::uint32_t full = 0; full < 16; ++full) {
            // Masking with observed ignores the missing raters' bits. With observed 0b0011 and
            // positive 0b0001, the completions kept are 0b0001, 0b0101, 0b1001 and 0b1101.
            if ((full & pattern.observed) != pattern.positive) {
                continue;
            }
            for (int j = 1; j <= 3; ++j) {
                double term = point.prevalence[j];
                for (int r = 0; r < raters; ++r) {
                    const double p = point.probability[j][r];
                    term *= ((full >> r) & 1u) != 0 ? p : 1 - p;
                }
                probability += term;
            }
        }
        // The log is taken after the sum over completions and classes, then weighted by the number
        // of cases that share the pattern.
        expected += pattern.cases * std::log(probability);
    }
    EXPECT_NEAR(raterLogLikelihood(patterns, design, point), expected, 1e-10);
    const std::vector<double> fitted = expectedPatternCases(patterns, design, point);
    ASSERT_EQ(fitted.size(), patterns.patterns.size());
    // At an interior point each pattern has a probability above 0, so its expected count must be
    // above 0 too.
    for (double cases : fitted) {
        EXPECT_GT(cases, 0);
    }
}

// One class: each rater's proportion of positives in one pass, and the log
// likelihood is the sum of the raters' binomial terms.
TEST(RaterModel, OneClassIsEachRatersProportionByHand) {
    // Rater 0: 2 of 4 positive; rater 1: 1 of 3; rater 2: 4 of 4.
    const RaterPatterns patterns =
        patternsOf({{1, 0, 1}, {1, M, 1}, {0, 1, 1}, {0, 0, M}, {M, M, 1}});
    const RaterDesign design = raterDesign(1, 3);
    RaterEstimates start;
    start.prevalence[1] = 1;
    for (int r = 0; r < 3; ++r) {
        start.probability[1][r] = 0.5;
    }
    double before = 0;
    // With a single class each case belongs to it with weight 1, so one pass lands on the
    // proportions from any start. before receives the log likelihood of the point passed in, not
    // of the one returned, which is why it is 11 ratings times ln 0.5 below.
    const RaterEstimates fitted = raterEmPass(patterns, design, start, before);
    EXPECT_DOUBLE_EQ(fitted.probability[1][0], 0.5);
    EXPECT_DOUBLE_EQ(fitted.probability[1][1], 1.0 / 3);
    EXPECT_DOUBLE_EQ(fitted.probability[1][2], 1.0);
    EXPECT_NEAR(before, 11 * std::log(0.5), 1e-12);
    // Rater 2 adds nothing: four positives at probability 1 give 4 ln 1 = 0, and there is no
    // negative to bring in ln 0.
    const double byHand = 4 * std::log(0.5) + std::log(1.0 / 3) + 2 * std::log(2.0 / 3);
    EXPECT_NEAR(raterLogLikelihood(patterns, design, fitted), byHand, 1e-12);
    // Tied, the class's proportion of all ratings: 7 of 11.
    const RaterEstimates tied = raterEmPass(patterns, raterDesign(1, 3, true), start, before);
    // Pooling weighs raters by how many ratings they gave: (2 + 1 + 4) / (4 + 3 + 4) = 0.636,
    // whereas the plain mean of the three proportions would be 0.611.
    for (int r = 0; r < 3; ++r) {
        EXPECT_DOUBLE_EQ(tied.probability[1][r], 7.0 / 11);
    }
}

// The EM pass never lowers the log likelihood, with and without ties and
// fixed values, and keeps the fixed values.
TEST(RaterModel, EmPassRaisesTheLikelihoodAndKeepsFixedValues) {
    const RaterPatterns patterns = patternsOf(randomRows(200, 5, 0.2, 11));
    for (bool tied : {false, true}) {
        RaterDesign design = raterDesign(3, 5, tied);
        design.probabilityFixed[2][1] = true;
        // The untied run fixes the value on the boundary, so class 2 cannot produce a positive
        // from rater 1 and the other classes must account for such patterns.
        design.probabilityValue[2][1] = tied ? 0.25 : 0.0;
        RaterEstimates estimates = somePoint(3, 5, 5);
        // The fixed values go in before the first likelihood is taken. Otherwise previous would
        // belong to a point that breaks the constraints, and the first comparison would mean
        // nothing.
        layRaterFixedValues(design, estimates);
        double previous = raterLogLikelihood(patterns, design, estimates);
        for (int pass = 0; pass < 30; ++pass) {
            double at = 0;
            estimates = raterEmPass(patterns, design, estimates, at);
            // The pass reports the likelihood at the point it entered with, which is the one
            // computed after the pass before.
            EXPECT_NEAR(at, previous, 1e-9);
            const double now = raterLogLikelihood(patterns, design, estimates);
            EXPECT_GE(now, previous - 1e-9);
            previous = now;
        }
        EXPECT_EQ(estimates.probability[2][1], design.probabilityValue[2][1]);
        if (tied) {
            // Only rater 1 was fixed, but a tie shares one value across the class, so rater 4 has
            // it as well. Class 3 is free and must still come out equal for its raters.
            EXPECT_EQ(estimates.probability[2][4], 0.25);
            EXPECT_EQ(estimates.probability[3][0], estimates.probability[3][4]);
        }
    }
}

// The analytic gradient and Hessian against central differences of the log
// likelihood in the free parameters.
TEST(RaterModel, AnalyticDerivativesMatchDifferences) {
    const RaterPatterns patterns = patternsOf(randomRows(150, 4, 0.25, 19));
    for (bool tied : {false, true}) {
        RaterDesign design = raterDesign(3, 4, tied);
        design.probabilityFixed[1][2] = true;
        design.probabilityValue[1][2] = 0.3;
        RaterEstimates point = somePoint(3, 4, 23);
        layRaterFixedValues(design, point);
        const std::vector<double> x = raterParameterVector(design, point);
        const RaterDerivatives analytic = raterDerivatives(patterns, design, point);
        const std::size_t count = x.size();
        ASSERT_EQ(analytic.gradient.size(), count);
        // Three prevalences that add to 1 leave 2 free. Untied there are 3 * 4 = 12 probabilities
        // less the fixed one, 11; tied there is one per class less the fixed one, 2.
        EXPECT_EQ(count, tied ? 2u + 2u : 2u + 11u);
        EXPECT_NEAR(analytic.logLikelihood, raterLogLikelihood(patterns, design, point), 1e-9);
        // The second differences divide by 4 * h * h = 4e-10, so a rounding error of 1e-13 in the
        // log likelihoods already shows as 2.5e-4. A smaller step would outgrow the Hessian's
        // tolerance.
        const double h = 1e-5;
        const auto logL = [&](std::vector<double> at) {
            return raterLogLikelihood(patterns, design, raterEstimatesOf(design, at));
        };
        for (std::size_t a = 0; a < count; ++a) {
            std::vector<double> up = x;
            std::vector<double> down = x;
            up[a] += h;
            down[a] -= h;
            EXPECT_NEAR(analytic.gradient[a], (logL(up) - logL(down)) / (2 * h), 1e-4) << a;
            for (std::size_t b = 0; b < count; ++b) {
                // When a equals b, pm and mp both return to x while pp and mm lie 2h away, so the
                // same formula becomes the ordinary second difference and the diagonal needs no
                // case of its own.
                std::vector<double> pp = up, pm = up, mp = down, mm = down;
                pp[b] += h;
                pm[b] -= h;
                mp[b] += h;
                mm[b] -= h;
                const double numeric = (logL(pp) - logL(pm) - logL(mp) + logL(mm)) / (4 * h * h);
                // The Hessian is stored as a full count by count matrix, and both triangles are
                // checked.
                EXPECT_NEAR(analytic.hessian[a * count + b], numeric,
                            1e-3 * std::max(1.0, std::fabs(numeric)))
                    << a << "," << b;
            }
        }
    }
}

// The tied model's pattern log likelihood is the cells' log likelihood less
// the sum over the cases of ln C(n_i, k_i).
TEST(RaterModel, TiedModelIsTheCellsModelLessTheCoefficients) {
    const std::vector<std::vector<int>> rows = randomRows(300, 6, 0.3, 29);
    std::vector<int> flat;
    for (const auto& row : rows) {
        flat.insert(flat.end(), row.begin(), row.end());
    }
    const RatingsCells cells = cellsOfRatings(flat.data(), 300, 6, 6, 1);
    const RaterPatterns patterns = raterPatternsOf(flat.data(), 300, 6, 6, 1);
    const Outcome<TrialsTable> table = trialsTableOf(cells.cells);
    ASSERT_TRUE(table.ok());
    Estimates estimates;
    estimates.prevalence[1] = 0.3;
    estimates.prevalence[2] = 0.7;
    estimates.positiveProbability[1] = 0.15;
    estimates.positiveProbability[2] = 0.65;
    // Giving each rater the class's single probability puts the rater model at the same point as
    // the cells' model.
    RaterEstimates spread;
    for (int j = 1; j <= 2; ++j) {
        spread.prevalence[j] = estimates.prevalence[j];
        for (int r = 0; r < 6; ++r) {
            spread.probability[j][r] = estimates.positiveProbability[j];
        }
    }
    double coefficients = 0;
    for (const RatedCase& rated : cells.cases) {
        if (rated.trials > 0) {
            // The row for n trials is indexed by the positives. Two positives in four trials give
            // ln 6, for the six orders that one cell lumps together and the patterns keep apart.
            coefficients += logBinomialRow(rated.trials)[static_cast<std::size_t>(rated.positives)];
        }
    }
    EXPECT_NEAR(ratingsLogCoefficients(cells.cases), coefficients, 1e-9);
    const Outcome<double> cellsLogL = trialsLogLikelihood(table.value, 2, estimates);
    ASSERT_TRUE(cellsLogL.ok());
    EXPECT_NEAR(raterLogLikelihood(patterns, raterDesign(2, 6, true), spread),
                cellsLogL.value - coefficients, 1e-9);
}

TEST(RaterModel, BivariateResidualsCountAgreementOfCasesBothRated) {
    // Raters 0 and 1 both rated 4 cases and agreed on 3.
    const RaterPatterns patterns =
        patternsOf({{1, 1, 0}, {0, 0, 1}, {1, 0, M}, {0, 0, 0}, {M, 1, 1}});
    const RaterDesign design = raterDesign(2, 3);
    RaterEstimates estimates;
    estimates.prevalence[1] = 0.5;
    estimates.prevalence[2] = 0.5;
    // Row 0 is filler, so that j can run from 1 as the classes do.
    const double p[3][3] = {{0, 0, 0}, {0.2, 0.1, 0.3}, {0.9, 0.8, 0.6}};
    for (int j = 1; j <= 2; ++j) {
        for (int r = 0; r < 3; ++r) {
            estimates.probability[j][r] = p[j][r];
        }
    }
    const std::vector<PairResidual> pairs = bivariateResiduals(patterns, design, estimates);
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0].first, 0);
    EXPECT_EQ(pairs[0].second, 1);
    EXPECT_EQ(pairs[0].cases, 4);
    EXPECT_EQ(pairs[0].observed, 3);
    // Raters agree when both say 1 or both say 0, and are independent within a class. Each class
    // gives 0.02 + 0.72 = 0.74, so 2.96 agreements are expected in 4 cases and the residual is
    // 0.04 / 0.877, about 0.046.
    const double agree = 0.5 * (0.2 * 0.1 + 0.8 * 0.9) + 0.5 * (0.9 * 0.8 + 0.1 * 0.2);
    EXPECT_NEAR(pairs[0].expected, 4 * agree, 1e-12);
    EXPECT_NEAR(pairs[0].residual, (3 - 4 * agree) / std::sqrt(4 * agree * (1 - agree)), 1e-12);
    // Pairs run (0,1), (0,2), (1,2). Raters 1 and 2 share all rows but the third, and agree on the
    // last two.
    EXPECT_EQ(pairs[2].first, 1);
    EXPECT_EQ(pairs[2].second, 2);
    EXPECT_EQ(pairs[2].cases, 4);
    EXPECT_EQ(pairs[2].observed, 2);
}

// The degrees of freedom at the end count all 2^3 - 1 = 7 free cells, though only two patterns
// occur in the data, against 1 prevalence and 2 * 3 probabilities.
TEST(RaterModel, PosteriorsAndEntropyOfOneAndTwoClasses) {
    const RaterPatterns patterns = patternsOf(randomRows(80, 3, 0.1, 31));
    RaterEstimates one;
    one.prevalence[1] = 1;
    for (int r = 0; r < 3; ++r) {
        one.probability[1][r] = 0.4;
    }
    // A single class leaves no doubt about membership, so the result is exactly 1.
    EXPECT_EQ(raterEntropyR2(patterns, raterDesign(1, 3), one), 1);
    const RaterEstimates two = somePoint(2, 3, 37);
    const std::vector<ClassWeights> posteriors = raterPosteriors(patterns, raterDesign(2, 3), two);
    for (const ClassWeights& weights : posteriors) {
        EXPECT_NEAR(weights[1] + weights[2], 1, 1e-12);
    }
    const double entropy = raterEntropyR2(patterns, raterDesign(2, 3), two);
    EXPECT_GE(entropy, 0);
    EXPECT_LE(entropy, 1);
    // Pattern G2 of complete data over 3 raters: 7 free cells less 7 parameters.
    EXPECT_EQ(
        patternFit(patternsOf({{1, 0, 1}, {0, 0, 0}}), raterDesign(2, 3), two).degreesOfFreedom, 0);
}

}  // namespace

#include "statistics/random_draws.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "estimation/model_setup.h"
#include "statistics/chi_square_tail.h"

namespace {

// The published first outputs of splitmix64 from state 0, and the standard's
// check value of mt19937_64 (its 10000th output from the default seed): the
// numbers a seed gives are fixed, whatever the library.
TEST(RandomDraws, GeneratorsGiveTheirPublishedSequences) {
    std::uint64_t state = 0;
    EXPECT_EQ(splitMix64(state), 0xE220A8397B1DCDAFULL);
    EXPECT_EQ(splitMix64(state), 0x6E789E6AA1B965F4ULL);
    RandomEngine engine;
    engine.discard(9999);
    EXPECT_EQ(engine(), 9981545732273789042ULL);
}

TEST(RandomDraws, TaskSeedsDifferByEveryPartOfTheTaskName) {
    std::set<std::uint64_t> seeds;
    for (std::uint64_t seed : {1ULL, 2ULL}) {
        for (int model = 1; model <= 5; ++model) {
            for (int stream : {RANDOM_START_STREAM, BOOTSTRAP_STREAM}) {
                for (std::uint64_t index = 0; index < 50; ++index) {
                    seeds.insert(taskSeed(seed, model, stream, index));
                }
            }
        }
    }
    EXPECT_EQ(seeds.size(), 2u * 5 * 2 * 50);
    EXPECT_EQ(taskSeed(7, 3, BOOTSTRAP_STREAM, 11), taskSeed(7, 3, BOOTSTRAP_STREAM, 11));
}

// A flat Dirichlet share of C classes has mean 1/C and variance
// (C - 1) / (C^2 (C + 1)); the mean of n draws is within 4 standard errors
// of 1/C except once in about 16000 runs (a fixed seed makes it certain).
// Four classes, and ten, the most the core holds.
TEST(RandomDraws, RandomStartsAreFlatDirichletAndUniform) {
    for (const int classes : {4, MAX_CLASSES}) {
        SCOPED_TRACE(classes);
        RandomEngine engine(taskSeed(1, classes, RANDOM_START_STREAM, 0));
        const int n = 20000;
        std::vector<double> meanShare(static_cast<std::size_t>(classes), 0.0);
        double meanProbability = 0;
        for (int i = 0; i < n; ++i) {
            const Estimates start = drawRandomStart(engine, unconstrainedDesign(classes));
            double sum = 0;
            for (int j = 1; j <= classes; ++j) {
                sum += start.prevalence[j];
                meanShare[static_cast<std::size_t>(j - 1)] += start.prevalence[j] / n;
                ASSERT_GE(start.positiveProbability[j], 0.02);
                ASSERT_LT(start.positiveProbability[j], 0.98);
                meanProbability += start.positiveProbability[j] / (n * classes);
            }
            ASSERT_NEAR(sum, 1.0, 1e-15);
        }
        const double c = classes;
        const double shareSe = std::sqrt((c - 1) / (c * c * (c + 1)) / n);
        for (double mean : meanShare) {
            EXPECT_NEAR(mean, 1 / c, 4 * shareSe);
        }
        // Uniform on 0.02..0.98: standard deviation 0.96 / sqrt(12).
        EXPECT_NEAR(meanProbability, 0.5, 4 * 0.96 / std::sqrt(12.0 * n * classes));
    }
}

// Fixed values are kept, the free prevalences share what the fixed ones
// leave, and fixing a value does not change what the other classes draw.
TEST(RandomDraws, RandomStartsKeepFixedValues) {
    const Outcome<ClassDesign> fixed =
        constrainedDesign(3, std::vector<double>{0.3, -1, -1}, std::vector<double>{-1, -1, 0.95});
    ASSERT_TRUE(fixed.ok());
    RandomEngine a(5), b(5);
    for (int i = 0; i < 100; ++i) {
        const Estimates free = drawRandomStart(a, unconstrainedDesign(3));
        const Estimates kept = drawRandomStart(b, fixed.value);
        EXPECT_EQ(kept.prevalence[1], 0.3);
        EXPECT_NEAR(kept.prevalence[2] + kept.prevalence[3], 0.7, 1e-15);
        EXPECT_NEAR(kept.prevalence[2] / kept.prevalence[3],
                    free.prevalence[2] / free.prevalence[3], 1e-12);
        EXPECT_EQ(kept.positiveProbability[3], 0.95);
        EXPECT_EQ(kept.positiveProbability[1], free.positiveProbability[1]);
        EXPECT_EQ(kept.positiveProbability[2], free.positiveProbability[2]);
    }
}

// Every case lands somewhere, never in a cell of share 0, and each count is
// within 4 binomial standard deviations of n p, from a hundred cases to a
// hundred thousand million (one binomial per cell, whatever the cases).
TEST(RandomDraws, MultinomialTablesHaveTheirCasesAndShares) {
    RandomEngine engine(taskSeed(1, 2, BOOTSTRAP_STREAM, 3));
    const std::vector<double> proportions = {0.1, 0.0, 0.25, 0.4, 0.25, 0.0};
    for (const long n : {100L, 100000L, 100000000000L}) {
        const std::vector<double> counts = drawMultinomial(engine, n, proportions);
        double total = 0;
        for (std::size_t k = 0; k < counts.size(); ++k) {
            total += counts[k];
            const double p = proportions[k];
            EXPECT_NEAR(counts[k], n * p, 4 * std::sqrt(n * p * (1 - p)) + 1e-9) << k;
        }
        EXPECT_EQ(total, static_cast<double>(n));
        EXPECT_EQ(counts[1], 0);
        EXPECT_EQ(counts[5], 0);
    }
    const long n = 100000;
    // Shares that do not sum to 1 are scaled to their sum.
    const std::vector<double> halves = drawMultinomial(engine, n, {0.2, 0.2});
    EXPECT_NEAR(halves[0], n / 2.0, 4 * std::sqrt(n / 4.0));
}

/// n! / (a! b! c!) p^a q^b r^c.
double trinomial(int n, int a, int b, const double (&p)[3]) {
    const int c = n - a - b;
    return std::exp(std::lgamma(n + 1.0) - std::lgamma(a + 1.0) - std::lgamma(b + 1.0) -
                    std::lgamma(c + 1.0) + a * std::log(p[0]) + b * std::log(p[1]) +
                    c * std::log(p[2]));
}

// The conditional binomials make the multinomial itself, not only its
// means: 40,000 tables of 8 cases over three cells, counted by outcome
// (45 of them), against the trinomial probabilities in a chi-square test;
// one cell small (0.05), to reach the binomial sampler's small-mean path,
// and 60 cases over shares near a half, its large-mean path (the first
// count against the binomial of 60 and 0.45, 61 outcomes pooled to those
// expected at least 5 times). The seed is fixed: the test fails only if
// the draws are wrong, at p below 1e-4 of a sound sampler.
TEST(RandomDraws, MultinomialTablesAreMultinomialByChiSquare) {
    RandomEngine engine(taskSeed(5, 1, BOOTSTRAP_STREAM, 8));
    const int draws = 40000;
    {
        const int n = 8;
        const double p[3] = {0.05, 0.6, 0.35};
        std::vector<int> seen((n + 1) * (n + 1), 0);
        for (int d = 0; d < draws; ++d) {
            const std::vector<double> c = drawMultinomial(engine, n, {p[0], p[1], p[2]});
            ++seen[static_cast<std::size_t>(c[0] * (n + 1) + c[1])];
        }
        double chiSquare = 0;
        double pooledExpected = 0;
        double pooledSeen = 0;
        int bins = 0;
        for (int a = 0; a <= n; ++a) {
            for (int b = 0; a + b <= n; ++b) {
                const double expected = draws * trinomial(n, a, b, p);
                const double observed = seen[static_cast<std::size_t>(a * (n + 1) + b)];
                if (expected < 5) {
                    pooledExpected += expected;
                    pooledSeen += observed;
                    continue;
                }
                chiSquare += (observed - expected) * (observed - expected) / expected;
                ++bins;
            }
        }
        chiSquare += (pooledSeen - pooledExpected) * (pooledSeen - pooledExpected) / pooledExpected;
        EXPECT_GT(chiSquareTailProbability(chiSquare, bins), 1e-4) << chiSquare << " on " << bins;
    }
    {
        const int n = 60;
        const double p = 0.45;
        std::vector<int> seen(n + 1, 0);
        for (int d = 0; d < draws; ++d) {
            ++seen[static_cast<std::size_t>(drawMultinomial(engine, n, {p, 0.3, 0.25})[0])];
        }
        double chiSquare = 0;
        int bins = 0;
        for (int a = 0; a <= n; ++a) {
            const double expected = draws * std::exp(std::lgamma(n + 1.0) - std::lgamma(a + 1.0) -
                                                     std::lgamma(n - a + 1.0) + a * std::log(p) +
                                                     (n - a) * std::log(1 - p));
            if (expected >= 5) {
                const double observed = seen[static_cast<std::size_t>(a)];
                chiSquare += (observed - expected) * (observed - expected) / expected;
                ++bins;
            }
        }
        EXPECT_GT(chiSquareTailProbability(chiSquare, bins - 1), 1e-4)
            << chiSquare << " on " << bins;
    }
}

}  // namespace

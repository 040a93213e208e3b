#include "statistics/agreement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "estimation/analytic_derivatives.h"
#include "estimation/model_fixture.h"
#include "support/trials_cells.h"

namespace {

/// Fleiss' (1971) kappa of cases of one n from its definition: the mean
/// agreement of the pairs of raters of a case against chance.
double fleiss1971(int n, const std::vector<double>& counts) {
    double cases = 0, agreement = 0, positives = 0;
    for (int x = 0; x <= n; ++x) {
        const double w = counts[static_cast<std::size_t>(x)];
        cases += w;
        agreement += w * (x * (x - 1.0) + (n - x) * (n - x - 1.0)) / (n * (n - 1.0));
        positives += w * x;
    }
    const double p = positives / (cases * n);
    const double chance = p * p + (1 - p) * (1 - p);
    return (agreement / cases - chance) / (1 - chance);
}

// By hand: three raters, cases with 3, 0 and 1 positive: Pbar = 7/9,
// p = 4/9, Pe = 41/81, kappa = (7/9 - 41/81) / (40/81) = 0.55.
TEST(FleissKappa, AHandCase) {
    const FleissKappa k = fleissKappa({{3, 3, 1}, {3, 0, 1}, {3, 1, 1}});
    ASSERT_TRUE(k.available);
    EXPECT_NEAR(k.kappa, 0.55, 1e-15);
}

TEST(FleissKappa, OneNumberOfTrialsIsFleiss1971) {
    const std::vector<double> counts = {30, 20, 15, 20, 15};
    std::vector<CasesCell> cells;
    for (int x = 0; x <= 4; ++x) {
        cells.push_back({4, x, counts[static_cast<std::size_t>(x)]});
    }
    EXPECT_NEAR(fleissKappa(cells).kappa, fleiss1971(4, counts), 1e-14);
}

// Numbers of raters that vary: the Fleiss-Cuzick form from its parts, and
// the standard error against the jackknife over the cases (the delta
// method and the jackknife agree to O(1/M): within 2 % at M = 2,000).
TEST(FleissKappa, VaryingTrialsAndTheStandardErrorAgainstTheJackknife) {
    const std::vector<CasesCell> cells = {{2, 0, 300}, {2, 1, 120}, {2, 2, 180}, {3, 0, 200},
                                          {3, 1, 90},  {3, 2, 60},  {3, 3, 250}, {5, 0, 300},
                                          {5, 2, 100}, {5, 3, 100}, {5, 5, 300}};
    double cases = 0, trials = 0, positives = 0, disagreement = 0;
    for (const CasesCell& c : cells) {
        cases += c.cases;
        trials += c.cases * c.trials;
        positives += c.cases * c.positives;
        disagreement += c.cases * c.positives * (c.trials - c.positives) / double(c.trials);
    }
    const double p = positives / trials;
    const double expected = 1 - disagreement / (cases * (trials / cases - 1) * p * (1 - p));
    const FleissKappa k = fleissKappa(cells);
    ASSERT_TRUE(k.available);
    EXPECT_NEAR(k.kappa, expected, 1e-14);
    // The jackknife: leave out one case of each cell in turn.
    double sum = 0, sumSquares = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        std::vector<CasesCell> less = cells;
        less[i].cases -= 1;
        const double value = fleissKappa(less).kappa;
        sum += cells[i].cases * value;
        sumSquares += cells[i].cases * value * value;
    }
    const double mean = sum / cases;
    const double jackknife = std::sqrt((cases - 1) * (sumSquares / cases - mean * mean));
    EXPECT_NEAR(k.standardError / jackknife, 1.0, 0.02);
}

TEST(FleissKappa, NoAgreementToMeasure) {
    EXPECT_FALSE(fleissKappa({{4, 0, 10}}).available);              // no positive
    EXPECT_FALSE(fleissKappa({{4, 4, 10}}).available);              // no negative
    EXPECT_FALSE(fleissKappa({{1, 0, 10}, {1, 1, 10}}).available);  // one trial each
    EXPECT_FALSE(fleissKappa({{4, 1, 1}}).available);               // one case
    EXPECT_FALSE(fleissKappa({}).available);
}

// The model's kappa is Fleiss' kappa of the cases the model expects, for
// any numbers of trials: E x (n - x) / n = (n - 1) sum pi p (1 - p).
TEST(ModelKappa, IsFleissKappaOfTheExpectedCases) {
    const Estimates e = estimatesOf({0.3, 0.5, 0.2}, {0.05, 0.55, 0.93});
    const ModelKappa model = modelKappa(3, e);
    std::vector<CasesCell> cells;
    for (const int n : {2, 4, 9}) {
        for (int x = 0; x <= n; ++x) {
            long double p = 0;
            for (int j = 1; j <= 3; ++j) {
                p += e.prevalence[j] * directBinomial(n, x, e.positiveProbability[j]);
            }
            cells.push_back({n, x, static_cast<double>(1000 * p)});
        }
    }
    EXPECT_NEAR(fleissKappa(cells).kappa, model.kappa, 1e-12);
    EXPECT_TRUE(std::isnan(modelKappa(1, estimatesOf({1}, {0})).kappa));
    EXPECT_EQ(modelKappa(1, estimatesOf({1}, {0.3})).kappa, 0.0);
}

TEST(ModelKappa, GradientMatchesDifferences) {
    const Estimates e = estimatesOf({0.3, 0.5, 0.2}, {0.05, 0.55, 0.93});
    const ModelKappa model = modelKappa(3, e);
    const double h = 1e-6;
    for (int j = 1; j <= 3; ++j) {
        Estimates up = e, down = e;
        up.positiveProbability[j] += h;
        down.positiveProbability[j] -= h;
        EXPECT_NEAR(model.gradient.entry[probabilityIndex(j)],
                    (modelKappa(3, up).kappa - modelKappa(3, down).kappa) / (2 * h), 1e-8);
        if (j > 1) {  // a prevalence raised and class 1's lowered as much
            up = e;
            down = e;
            up.prevalence[j] += h;
            up.prevalence[1] -= h;
            down.prevalence[j] -= h;
            down.prevalence[1] += h;
            EXPECT_NEAR(
                model.gradient.entry[prevalenceIndex(j)] - model.gradient.entry[prevalenceIndex(1)],
                (modelKappa(3, up).kappa - modelKappa(3, down).kappa) / (2 * h), 1e-8);
        }
    }
}

}  // namespace

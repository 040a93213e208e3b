// The accelerated method's fits of a model: a start polished to its
// maximum never ends below EM from the same start and ends with its
// gradient within tolerance; the starts made from the fit of one class
// fewer keep the design; and no fit of C classes, of the data or of a
// bootstrap replicate, is below the fit of C - 1 classes.

#include "analysis/accelerated_starts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/bootstrap.h"
#include "analysis/table_analysis.h"
#include "estimation/em_pass.h"
#include "estimation/model_fixture.h"
#include "estimation/model_setup.h"
#include "statistics/random_draws.h"
#include "support/design_table.h"

namespace {

/// Passes at most of the EM fits here, enough for every design of the table.
constexpr int EM_PASS_LIMIT = 500000;

/// Start s of a design: 0 the usual start values, 1.. random ones.
Estimates startOf(const ClassDesign& design, int s) {
    if (s == 0) {
        return startValues(design);
    }
    RandomEngine engine(taskSeed(31, classCount(design), RANDOM_START_STREAM, s));
    return drawRandomStart(engine, design);
}

/// The best fit of one start, every start taken to its end.
Outcome<ModelFit> fitOfStart(const ScoreTable& table, const ClassDesign& design,
                             const Estimates& start) {
    return bestFitOfStarts(trialsTableOfScores(table), {{design, start}}, {}, {});
}

double logLikelihoodOf(const Outcome<ModelFit>& fit) {
    return fit.value.fit.statistics.logLikelihood;
}

/// Every fixed value as the design has it, every estimate inside 0..1 (a
/// sum of 1 may exceed it by an ulp) and the prevalences summing to 1.
void expectInsideTheDesign(const ClassDesign& design, const Estimates& e) {
    double sum = 0;
    for (int j = 1; j <= classCount(design); ++j) {
        sum += e.prevalence[j];
        if (design.prevalenceFixed[j]) {
            EXPECT_EQ(e.prevalence[j], design.prevalenceConstraint[j]) << j;
        }
        if (design.probabilityFixed[j]) {
            EXPECT_EQ(e.positiveProbability[j], design.probabilityConstraint[j]) << j;
        }
        EXPECT_TRUE(e.prevalence[j] >= 0 && e.prevalence[j] <= 1 + 4e-16) << j;
        EXPECT_TRUE(e.positiveProbability[j] >= 0 && e.positiveProbability[j] <= 1) << j;
    }
    EXPECT_NEAR(sum, 1.0, 1e-14);
}

// From the usual and two random starts of every design of the table: the
// polished accelerated fit ends no lower than EM from the same start (but
// for 1e-9 of rounding), with its figures those of its estimates; ended on
// the gradient, its largest followable component, taken afresh, is within
// the polish's tolerance.
TEST(AcceleratedStarts, APolishedStartNeverEndsBelowEmAndEndsOnItsGradient) {
    const PolishOptions polish;
    int gradientEnds = 0;
    int fits = 0;
    for (const DesignCase& c : designTable()) {
        for (int s = 0; s <= 2; ++s) {
            SCOPED_TRACE(c.name + ", start " + std::to_string(s));
            const Estimates start = startOf(c.design, s);
            FitOptions limit;
            limit.maxPasses = EM_PASS_LIMIT;
            const Outcome<FitResult> em = fitModel(c.table, c.design, start, limit);
            ASSERT_TRUE(em.ok());
            const Outcome<ModelFit> fit = fitOfStart(c.table, c.design, start);
            ASSERT_TRUE(converged(fit));
            EXPECT_GE(logLikelihoodOf(fit), em.value.statistics.logLikelihood - 1e-9);
            expectInsideTheDesign(c.design, fit.value.fit.estimates);
            const Outcome<FitResult> again =
                fitResultAt(trialsTableOfScores(c.table), c.design, fit.value.fit.estimates, 0,
                            FitStop::CRITERION);
            EXPECT_EQ(logLikelihoodOf(fit), again.value.statistics.logLikelihood);
            EXPECT_EQ(fit.value.convergence.method, FitMethod::ACCELERATED);
            EXPECT_EQ(fit.value.convergence.evaluations, fit.value.fit.evaluations);
            EXPECT_GT(fit.value.convergence.evaluations, 0);
            const double gradient =
                largestGradientAt(trialsTableOfScores(c.table), c.design, fit.value.fit.estimates);
            EXPECT_EQ(fit.value.convergence.largestGradient, gradient);
            ++fits;
            if (fit.value.convergence.ending == FitEnding::GRADIENT) {
                ++gradientEnds;
                EXPECT_LE(gradient, polish.gradientTolerance * c.table.totalCases);
            } else {
                EXPECT_EQ(fit.value.convergence.ending, FitEnding::FLAT);
            }
        }
    }
    // A flat ending is the exception (two classes of one probability).
    EXPECT_GT(gradientEnds, fits * 9 / 10);
}

/// The fit of C - 1 classes of a table entry, when the design table holds
/// the same table with an unconstrained C - 1 class design.
struct FewerCase {
    std::string name;
    ScoreTable table;
    ClassDesign design;  ///< C classes
    ClassDesign fewer;   ///< C - 1 classes, nested in design
};

std::vector<FewerCase> fewerCases() {
    std::vector<FewerCase> cases;
    for (int trials = MIN_TRIALS; trials <= MAX_TRIALS; ++trials) {
        for (int classes = 2; classes <= MAX_LATENT_CLASSES; ++classes) {
            cases.push_back({"N = " + std::to_string(trials) + ", C = " + std::to_string(classes),
                             makeScoreTable(trials, mixtureCounts(trials)),
                             unconstrainedDesign(classes), unconstrainedDesign(classes - 1)});
        }
    }
    // A probability fixed on the first class, the third class free.
    cases.push_back({"fixed values on the classes both have",
                     tableOf(8, {2, 5, 7, 9, 5, 7, 7, 7, 1}),
                     fixedDesign({-1, -1, -1}, {0.1, -1, -1}), fixedDesign({-1, -1}, {0.1, -1})});
    return cases;
}

// The starts from a fit of one class fewer: each free class split twice
// (its halves keep its prevalence), the classes at the two ends when they
// have cases to take, each inside the design with its fixed values; the
// fit with an empty class has the fewer classes' E-step table and log
// likelihood to the bit.
TEST(AcceleratedStarts, StartsFromOneClassFewerKeepTheDesign) {
    for (const FewerCase& c : fewerCases()) {
        SCOPED_TRACE(c.name);
        const Outcome<ModelFit> fewer = fitOfStart(c.table, c.fewer, startValues(c.fewer));
        ASSERT_TRUE(converged(fewer));
        const int classes = classCount(c.design);
        const std::vector<DesignedStart> starts =
            startsFromFewerClasses(trialsTableOfScores(c.table), c.design, fewer);
        int splittable = 0;
        for (int j = 1; j < classes; ++j) {
            splittable +=
                !c.design.prevalenceFixed[j] && fewer.value.fit.estimates.prevalence[j] > 0;
        }
        ASSERT_GE(starts.size(), 2u * splittable);
        EXPECT_LE(starts.size(), 2u * splittable + 2);
        const Estimates& e = fewer.value.fit.estimates;
        for (std::size_t s = 0; s < starts.size(); ++s) {
            SCOPED_TRACE(s);
            EXPECT_EQ(classCount(starts[s].design), classes);
            expectInsideTheDesign(c.design, starts[s].values);
            if (s < 2u * splittable) {
                // Split: the class split and class C share its prevalence.
                int split = 0;
                for (int j = 1; j < classes; ++j) {
                    split = starts[s].values.prevalence[j] != e.prevalence[j] ? j : split;
                }
                ASSERT_NE(split, 0);
                EXPECT_EQ(starts[s].values.prevalence[split] + starts[s].values.prevalence[classes],
                          e.prevalence[split]);
            } else {
                const double p = starts[s].values.positiveProbability[classes];
                EXPECT_TRUE(p == 0.01 || p == 0.99) << p;
            }
        }
        const Outcome<ModelFit> embedded =
            fewerClassesFit(trialsTableOfScores(c.table), c.design, fewer);
        ASSERT_TRUE(converged(embedded));
        EXPECT_EQ(embedded.value.fit.estimates.prevalence[classes], 0.0);
        EXPECT_EQ(embedded.value.convergence.ending, FitEnding::FEWER_CLASSES);
        EXPECT_EQ(logLikelihoodOf(embedded), logLikelihoodOf(fewer));
        EXPECT_EQ(std::memcmp(embedded.value.fit.probabilities.expectedProportion,
                              fewer.value.fit.probabilities.expectedProportion,
                              sizeof fewer.value.fit.probabilities.expectedProportion),
                  0);
    }
}

// A fit of C classes below the fit of C - 1 (here one stopped after three
// evaluations) gives way to the fewer classes' fit with an empty class, or
// to that fit polished if it rises; a fit above it is kept as it is; a fit
// of a design the fewer classes do not nest in is never compared.
TEST(AcceleratedStarts, AFitBelowOneClassFewerGivesWayToIt) {
    const ScoreTable table = makeScoreTable(12, exampleCounts("twelve_items.dat"));
    const ClassDesign three = unconstrainedDesign(3);
    const ClassDesign four = unconstrainedDesign(4);
    const Outcome<ModelFit> fewer = fitOfStart(table, three, startValues(three));
    ASSERT_TRUE(converged(fewer));
    const Outcome<ModelFit> poor = bestFitOfStarts(
        trialsTableOfScores(table), {{four, startValues(four)}}, {}, StartSearch{3, 0});
    ASSERT_TRUE(poor.ok());
    ASSERT_LT(logLikelihoodOf(poor), logLikelihoodOf(fewer));
    const Outcome<ModelFit> kept = notBelowFewer(trialsTableOfScores(table), four, poor, &fewer);
    EXPECT_TRUE(converged(kept));
    EXPECT_GE(logLikelihoodOf(kept), logLikelihoodOf(fewer));

    const Outcome<ModelFit> good = fitOfStart(table, four, startValues(four));
    ASSERT_GT(logLikelihoodOf(good), logLikelihoodOf(fewer));
    const Outcome<ModelFit> same = notBelowFewer(trialsTableOfScores(table), four, good, &fewer);
    EXPECT_EQ(std::memcmp(&same.value.fit.estimates, &good.value.fit.estimates, sizeof(Estimates)),
              0);

    const ClassDesign fixed = fixedDesign({-1, -1, -1, -1}, {0.9, -1, -1, -1});
    const Outcome<ModelFit> unrelated =
        notBelowFewer(trialsTableOfScores(table), fixed, poor, &fewer);
    EXPECT_EQ(logLikelihoodOf(unrelated), logLikelihoodOf(poor));
}

/// Counts of a table drawn at random: 0..59 per score on 3..12 trials.
ScoreTable randomTable(std::uint64_t seed) {
    RandomEngine engine(seed);
    const int trials = MIN_TRIALS + static_cast<int>(drawUnit(engine) * 10);
    std::vector<double> counts(static_cast<std::size_t>(trials) + 1);
    for (double& count : counts) {
        count = std::floor(drawUnit(engine) * 60);
    }
    return makeScoreTable(trials, counts);
}

/// The tables of the tests of every number of classes: the bundled
/// examples' counts, a mixture of every N and tables drawn at random.
std::vector<ScoreTable> tablesOfEveryClassCount() {
    std::vector<ScoreTable> tables = {makeScoreTable(12, exampleCounts("twelve_items.dat")),
                                      makeScoreTable(12, exampleCounts("rugged.dat"))};
    for (int trials = MIN_TRIALS; trials <= MAX_TRIALS; ++trials) {
        tables.push_back(makeScoreTable(trials, mixtureCounts(trials)));
    }
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        tables.push_back(randomTable(seed));
    }
    return tables;
}

/// The unconstrained designs of 1..5 classes that a table identifies.
std::vector<ClassDesign> identifiedDesigns(const ScoreTable& table) {
    std::vector<ClassDesign> designs;
    for (int c = 1; c <= MAX_LATENT_CLASSES && !needsConstraints(trialCount(table), c); ++c) {
        designs.push_back(unconstrainedDesign(c));
    }
    return designs;
}

// By the accelerated method no model is below the model of one class fewer
// (its log likelihood at least as high, to the bit), with random starts and
// from the usual start alone; with K > 0 the starts from the fewer classes
// are counted in the summary; every EM pass count is that of the usual
// start's accelerated run, the run that was made (no second EM counts it).
TEST(AcceleratedAnalysis, NoModelIsBelowTheModelOfOneClassFewer) {
    for (const ScoreTable& table : tablesOfEveryClassCount()) {
        const std::vector<ClassDesign> designs = identifiedDesigns(table);
        for (int starts : {0, 20}) {
            SCOPED_TRACE("N = " + std::to_string(trialCount(table)) + ", cases " +
                         std::to_string(table.totalCases) + ", K = " + std::to_string(starts));
            AnalysisOptions options;
            options.method = FitMethod::ACCELERATED;
            options.randomStarts = starts;
            options.orderClasses = true;
            options.threads = 2;
            const Outcome<std::vector<FitRecord>> records =
                analyseTable(trialsTableOfScores(table), designs, options);
            ASSERT_TRUE(records.ok());
            for (std::size_t i = 0; i < records.value.size(); ++i) {
                const FitRecord& record = records.value[i];
                ASSERT_TRUE(record.fitted()) << i;
                EXPECT_EQ(record.convergence.method, FitMethod::ACCELERATED);
                if (i > 0) {
                    EXPECT_GE(record.fit.statistics.logLikelihood,
                              records.value[i - 1].fit.statistics.logLikelihood)
                        << record.classes();
                }
                EXPECT_EQ(record.starts.has_value(), starts > 0);
                if (starts > 0) {
                    EXPECT_EQ(record.starts->fromFewerClasses > 0, i > 0) << record.classes();
                }
                const Outcome<ModelFit> usual =
                    acceleratedFit(trialsTableOfScores(table), designs[i], startValues(designs[i]));
                ASSERT_TRUE(usual.ok());
                EXPECT_EQ(record.convergence.emPasses, usual.value.fit.evaluations);
            }
        }
    }
}

// The bootstrap's refits of replicates of the twelve-item models, composed
// as it composes them: the refit of C + 1 classes, which also starts from
// the replicate's refit of C, is never below it.
TEST(AcceleratedAnalysis, NoReplicateRefitIsBelowTheRefitOfOneClassFewer) {
    const ScoreTable table = makeScoreTable(12, exampleCounts("twelve_items.dat"));
    const std::vector<ClassDesign> designs = identifiedDesigns(table);
    AnalysisOptions options;
    options.method = FitMethod::ACCELERATED;
    options.randomStarts = 4;
    const Outcome<std::vector<FitRecord>> records =
        analyseTable(trialsTableOfScores(table), designs, options);
    ASSERT_TRUE(records.ok());
    for (std::size_t m = 0; m + 1 < designs.size(); ++m) {
        const FitRecord& model = records.value[m];
        const FitRecord& larger = records.value[m + 1];
        const std::vector<double> expected(model.fit.probabilities.expectedProportion,
                                           model.fit.probabilities.expectedProportion + 13);
        for (std::uint64_t b = 0; b < 25; ++b) {
            SCOPED_TRACE(std::to_string(model.classes()) + " classes, replicate " +
                         std::to_string(b));
            RandomEngine engine(taskSeed(3, model.classes(), BOOTSTRAP_STREAM, b));
            const ScoreTable drawn = makeScoreTable(12, drawMultinomial(engine, 400, expected));
            std::vector<DesignedStart> own = {{model.design, model.fit.estimates}};
            std::vector<DesignedStart> more = {{larger.design, larger.fit.estimates}};
            for (int s = 0; s < options.randomStarts; ++s) {
                own.push_back({model.design, drawRandomStart(engine, model.design)});
                more.push_back({larger.design, drawRandomStart(engine, larger.design)});
            }
            const Outcome<ModelFit> ownFit =
                bestFitNotBelowFewer(trialsTableOfScores(drawn), model.design, own, nullptr, true,
                                     {}, BOOTSTRAP_REFIT_SEARCH);
            ASSERT_TRUE(converged(ownFit));
            const Outcome<ModelFit> moreFit =
                bestFitNotBelowFewer(trialsTableOfScores(drawn), larger.design, more, &ownFit, true,
                                     {}, BOOTSTRAP_REFIT_SEARCH);
            ASSERT_TRUE(converged(moreFit));
            EXPECT_GE(logLikelihoodOf(moreFit), logLikelihoodOf(ownFit));
        }
    }
}

/// Two accelerated records of one model are the same fit: the same log
/// likelihood and estimates to the bit, the same starts.
void expectSameFit(const FitRecord& a, const FitRecord& b) {
    ASSERT_EQ(a.fitted(), b.fitted());
    EXPECT_EQ(std::memcmp(&a.fit.statistics.logLikelihood, &b.fit.statistics.logLikelihood,
                          sizeof(double)),
              0)
        << a.fit.statistics.logLikelihood << " " << b.fit.statistics.logLikelihood;
    EXPECT_EQ(std::memcmp(&a.fit.estimates, &b.fit.estimates, sizeof(Estimates)), 0);
    EXPECT_EQ(a.convergence.evaluations, b.convergence.evaluations);
    ASSERT_EQ(a.starts.has_value(), b.starts.has_value());
    if (a.starts) {
        EXPECT_EQ(a.starts->fromFewerClasses, b.starts->fromFewerClasses);
        EXPECT_EQ(a.starts->reachedBest, b.starts->reachedBest);
    }
}

// The starts of a model are the same whatever else is asked: a model of C
// classes asked alone is the model asked in a range 1..C to the bit (its
// starts from the fit of C - 1 classes made for it), and so it is when the
// model of C - 1 classes asked beside it has fixed values. On 131 240 116 23
// two classes alone reach the maximum with a class of 0.12 % at P(positive)
// 1, where every random start ends at a saddle of two coinciding classes.
TEST(AcceleratedAnalysis, AModelAskedAloneIsTheModelAskedInARange) {
    AnalysisOptions options;
    options.method = FitMethod::ACCELERATED;
    options.randomStarts = 20;
    options.orderClasses = true;
    options.threads = 2;
    std::vector<ScoreTable> tables = {makeScoreTable(12, exampleCounts("twelve_items.dat")),
                                      makeScoreTable(12, exampleCounts("rugged.dat")),
                                      tableOf(3, {131, 240, 116, 23})};
    for (std::uint64_t seed = 1; seed <= 4; ++seed) {
        tables.push_back(randomTable(seed));
    }
    for (const ScoreTable& table : tables) {
        const std::vector<ClassDesign> designs = identifiedDesigns(table);
        const Outcome<std::vector<FitRecord>> range =
            analyseTable(trialsTableOfScores(table), designs, options);
        ASSERT_TRUE(range.ok());
        for (std::size_t m = 1; m < designs.size(); ++m) {
            SCOPED_TRACE("N = " + std::to_string(trialCount(table)) +
                         ", C = " + std::to_string(m + 1));
            const Outcome<std::vector<FitRecord>> alone =
                analyseTable(trialsTableOfScores(table), {designs[m]}, options);
            ASSERT_TRUE(alone.ok());
            expectSameFit(alone.value[0], range.value[m]);
        }
    }
    const ScoreTable twelve = tables[0];
    const ClassDesign fixedTwo = fixedDesign({-1, -1}, {0.05, -1});
    const Outcome<std::vector<FitRecord>> besideFixed =
        analyseTable(trialsTableOfScores(twelve), {fixedTwo, unconstrainedDesign(3)}, options);
    const Outcome<std::vector<FitRecord>> three =
        analyseTable(trialsTableOfScores(twelve), {unconstrainedDesign(3)}, options);
    ASSERT_TRUE(besideFixed.ok() && three.ok());
    expectSameFit(besideFixed.value[1], three.value[0]);

    const Outcome<std::vector<FitRecord>> saddle =
        analyseTable(trialsTableOfScores(tables[2]), {unconstrainedDesign(2)}, options);
    ASSERT_TRUE(saddle.ok());
    const FitRecord& two = saddle.value[0];
    EXPECT_NEAR(two.fit.statistics.logLikelihood, -602.84236, 1e-5);
    EXPECT_NEAR(two.fit.estimates.positiveProbability[2], 1, 1e-6);
    EXPECT_NEAR(two.fit.estimates.prevalence[2], 0.0012, 0.0001);
    for (const SolutionWarning& warning : two.warnings) {
        EXPECT_NE(warning.kind, SolutionWarningKind::CLASSES_COINCIDE) << warning.classNumber;
    }
}

// A score of twelve expected at 1e-312 of the cases: the Pearson
// chi-square beyond the range of a double, the LR chi-square's quotient
// too; the accelerated fit's result keeps the finite figures (the LR
// chi-square in logarithms), where the interactive statistics stop.
TEST(AcceleratedAnalysis, AnOverflowingPearsonChiSquareHidesNoOtherFigure) {
    const ScoreTable table = tableOf(12, {5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    const ClassDesign one = fixedDesign({-1}, {1e-26});
    const Estimates e = startValues(one);
    const Outcome<FitResult> result =
        fitResultAt(trialsTableOfScores(table), one, e, 1, FitStop::CRITERION);
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(std::isinf(result.value.statistics.pearsonChiSquare));
    // 2 (5 ln(5 / 6) + ln(1 / (6 1e-312))), the quotient beyond a double.
    EXPECT_NEAR(result.value.statistics.lrChiSquare,
                2 * (5 * std::log(5.0 / 6) - std::log(6.0) - 12 * std::log(1e-26)), 1e-9);
    EXPECT_NEAR(result.value.statistics.logLikelihood, 12 * std::log(1e-26), 1e-9);
    const Outcome<FitStatistics> classic =
        fitStatistics(table, one, modelProbabilities(table, 1, e));
    EXPECT_EQ(classic.failure.kind, FailureKind::OVERFLOW);
}

}  // namespace

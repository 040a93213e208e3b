#pragma once

// The random tables of the benchmarks of maxima and standard errors: N =
// 3..12 trials; half of them counts uniform on 0..59 per score, half drawn,
// 100 to 2,000 cases, from a random mixture of 2 to 5 binomials. And the
// best known maximum of a model of one: the best of many random starts,
// each taken to its maximum by the accelerated fit and polished.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "analysis/accelerated_starts.h"
#include "cli/command_line.h"
#include "cli/fit_command.h"
#include "estimation/model_setup.h"
#include "statistics/random_draws.h"

/// Random table `index` of the stream `seed` (see the top).
inline ScoreTable randomTable(std::uint64_t index, std::uint64_t seed = 2024) {
    RandomEngine engine(taskSeed(seed, 0, RANDOM_START_STREAM, index));
    const int trials = MIN_TRIALS + static_cast<int>(drawUnit(engine) * 10);
    std::vector<double> counts(static_cast<std::size_t>(trials) + 1);
    if (index % 2 == 0) {
        for (double& count : counts) {
            count = std::floor(drawUnit(engine) * 60);
        }
    } else {
        const ClassDesign mixture = unconstrainedDesign(2 + static_cast<int>(drawUnit(engine) * 4));
        const Estimates e = drawRandomStart(engine, mixture);
        const BinomialRow row = binomialCoefficients(trials);
        std::vector<double> proportions(counts.size());
        for (int k = 0; k <= trials; ++k) {
            for (int j = 1; j <= classCount(mixture); ++j) {
                proportions[k] += e.prevalence[j] * row.coefficient[k] *
                                  std::pow(e.positiveProbability[j], k) *
                                  std::pow(1 - e.positiveProbability[j], trials - k);
            }
        }
        counts =
            drawMultinomial(engine, 100 + static_cast<long>(drawUnit(engine) * 1900), proportions);
    }
    return makeScoreTable(trials, counts);
}

/// The best log likelihood of the usual and `starts` random starts of
/// `design`, each taken to its maximum and polished.
inline double referenceMaximum(const ScoreTable& table, const ClassDesign& design, int starts) {
    double best = -HUGE_VAL;
    for (int s = 0; s <= starts; ++s) {
        RandomEngine engine(taskSeed(99, classCount(design), RANDOM_START_STREAM, s));
        const Estimates start = s == 0 ? startValues(design) : drawRandomStart(engine, design);
        const Outcome<ModelFit> fit =
            bestFitOfStarts(trialsTableOfScores(table), {{design, start}}, {}, {});
        if (converged(fit)) {
            best = std::max(best, fit.value.fit.statistics.logLikelihood);
        }
    }
    return best;
}

/// The designs of 1, 2, ... classes of a table up to the first that needs
/// fixed values.
inline std::vector<ClassDesign> identifiedDesigns(const ScoreTable& table) {
    std::vector<ClassDesign> designs;
    for (int c = 1; c <= MAX_LATENT_CLASSES && !needsConstraints(trialCount(table), c); ++c) {
        designs.push_back(unconstrainedDesign(c));
    }
    return designs;
}

/// The options the command line makes of `talven fit DATA` and the words
/// after it, on one thread.
inline AnalysisOptions commandLineOptions(std::vector<const char*> words) {
    words.insert(words.begin(), {"talven", "fit", "data.dat"});
    AnalysisOptions options = analysisOptions(
        parseCommandLine(static_cast<int>(words.size()), words.data()).value.request);
    options.threads = 1;
    return options;
}

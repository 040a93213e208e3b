#pragma once

// What an analysis of a table beyond a single fit may be told (random
// starts, a parametric bootstrap, threads), and how it reports its progress:
// through a callback that gets a small value, so that the analysis never
// knows what shows it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "analysis/accelerated_fit.h"
#include "analysis/fit_record.h"
#include "analysis/model_fit.h"

/// The random starts an analysis by the accelerated method makes unless told
/// otherwise: over random designs the best of them, with the starts made from
/// the fit of one class fewer, reaches the best known maximum.
inline constexpr int DEFAULT_RANDOM_STARTS = 20;

/// What the figures in the users' terms (accuracy_figures.h) are told.
struct AccuracyOptions {
    /// Make them: every record with figures gets its AccuracyFigures.
    bool figures = true;
    /// The positive classes of the decision rules (numbers 1..C of the
    /// classes as reported); empty: the default (defaultPositiveClasses).
    std::vector<int> positiveClasses;
    /// The predictive values are also given at this prevalence, when it
    /// lies in 0..1 (not a number: none).
    double prevalence = std::numeric_limits<double>::quiet_NaN();
};

/// The choices of an analysis. Every random number comes from a generator
/// of its own task, seeded from the seed, the model and the task's index, so
/// that the results are the same on any number of threads.
struct AnalysisOptions {
    /// K: random starts of every fit besides its usual start values; 0 fits
    /// from the usual start alone.
    int randomStarts = 0;
    /// The seed of every random number of the analysis.
    std::uint64_t seed = 1;
    /// B: bootstrap replicates of every fitted model; 0 for no bootstrap.
    int replicates = 0;
    /// Threads the starts and the replicates run on (the calling thread is
    /// one of them); at least 1.
    int threads = 1;
    /// How every fit is made: the interactive program's EM loop (the
    /// default, with its pass counts), or the accelerated fit polished to
    /// its maximum, where a fit of C classes is never below the fit of C - 1
    /// classes to the same table.
    FitMethod method = FitMethod::CLASSIC;
    /// The pass limit and the stop criterion of every classic fit.
    FitOptions fit;
    /// The evaluation limit and the tolerances of every accelerated fit.
    AcceleratedFitOptions accelerated;
    /// Put the classes of every fit kept in ascending order of their
    /// probability of a positive outcome, so that fits from different starts
    /// (which find the classes in any order) compare.
    bool orderClasses = false;
    /// Asked on the calling thread as the tasks of the starts and the
    /// bootstrap finish: true stops the analysis, which then fails as
    /// INTERRUPTED once the tasks under way have ended (an R or Python
    /// session's interrupt). None: the analysis runs to its end.
    std::function<bool()> stopRequested;
    /// The figures in the users' terms made after the fits and the bootstrap.
    AccuracyOptions accuracy;
};

/// The analysis is to go on: its caller has not asked it to stop.
inline bool goesOn(const AnalysisOptions& options) {
    return !(options.stopRequested && options.stopRequested());
}

/// The parts of an analysis that take long.
enum class AnalysisPhase {
    STARTS,     ///< the fits from the usual and the random starts
    BOOTSTRAP,  ///< the refits of the bootstrap replicates
};

/// How far an analysis is: the callback gets it once as a phase begins
/// (done 0), then as its tasks finish, always on the calling thread.
struct AnalysisProgress {
    AnalysisPhase phase = AnalysisPhase::STARTS;  ///< the phase under way
    std::size_t done = 0;                         ///< its tasks finished
    std::size_t total = 0;                        ///< its tasks
    int startsPerModel = 0;                       ///< STARTS: K + 1, the fits of every model
    int classes = 0;             ///< BOOTSTRAP: C of the model the next task belongs to
    std::size_t modelDone = 0;   ///< BOOTSTRAP: that model's replicates finished
    std::size_t modelTotal = 0;  ///< BOOTSTRAP: its replicates, B
};

/// Told how far an analysis is; must not keep references past the call.
using ProgressCallback = std::function<void(const AnalysisProgress&)>;

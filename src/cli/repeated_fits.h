#pragma once

// Fits from many starts and parametric bootstrap refits, run on threads.
// Every fit is the core's fit (fitModel) and nothing else; random numbers
// come from one generator per task, seeded from (seed, model, task), so the
// results are the same for every number of threads.

#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/fit_record.h"

class ProgressLine;

/// What the repeated fits are asked to do.
struct RepeatedFitSettings {
    int randomStarts = 0;       ///< K random starts per fit besides the usual start
    std::uint64_t seed = 1;     ///< the run's seed
    int replicates = 0;         ///< B bootstrap replicates per model; 0: no bootstrap
    int threads = 1;            ///< threads the starts and the replicates run on
    FitOptions fit;             ///< pass limit and stop criterion of every fit
    bool orderClasses = false;  ///< order the classes of the best fit by probability, ascending
};

/// The fit kept for one model: the best of its starts.
struct BestFit {
    ClassDesign design;      ///< the design, its classes in the order of the fit kept
    Outcome<FitResult> fit;  ///< the fit kept (the usual start's when no start converged)
    StartsSummary starts;    ///< how the starts went
};

/// Reached within this of the best log likelihood: the same maximum.
inline constexpr double SAME_MAXIMUM = 1e-6;

/// Fits every design from its usual start values and from K random starts,
/// on the settings' threads, and keeps per design the fit with the highest
/// log likelihood among those the stop criterion ended (the usual start
/// first among equals). Model index m of the seeds is the design's number of
/// classes. With orderClasses, the kept fit's classes (and the design's
/// fixed values with them) are put in ascending order of probability.
std::vector<BestFit> fitFromManyStarts(const ScoreTable& table,
                                       const std::vector<ClassDesign>& designs,
                                       const RepeatedFitSettings& settings, ProgressLine* progress);

/// Parametric bootstrap of every fitted model: B tables of the data's cases
/// drawn from the model's expected proportions, each refitted from the usual
/// start values, from the generating values and from K random starts; the
/// same tables refitted with C + 1 classes (from the usual start, the data's
/// C + 1 fit and K random starts) give the bootstrap likelihood ratio test
/// reported on the C + 1 class model. `given` are the designs as the fits
/// were asked for (the usual start is theirs). Result i belongs to fits[i];
/// models whose fit failed get no p values.
std::vector<BootstrapSummary> bootstrapModels(const ScoreTable& table,
                                              const std::vector<BestFit>& fits,
                                              const std::vector<ClassDesign>& given,
                                              const RepeatedFitSettings& settings,
                                              ProgressLine* progress);

/// The classes of a fit (and the design's fixed values with them) put in
/// ascending order of probability; equal probabilities keep their order.
void orderClassesByProbability(ClassDesign& design, FitResult& fit);

#pragma once

// Fits from many starts: every design from its usual start values and from K
// random ones, on threads, keeping per design the best fit and how many
// starts reached it. Every fit is the method's: the interactive loop
// (fitModel), or the accelerated fit, whose best start is then polished to
// its maximum; random numbers come from one generator per task, seeded from
// (seed, model, start), so the results are the same for every number of
// threads. Only what the outputs need is kept: per design and thread the
// usual start's fit, the best fit so far and the log likelihoods near it,
// never the K fits.

#include <cstddef>
#include <optional>
#include <vector>

#include "analysis/analysis_options.h"
#include "analysis/fit_record.h"

/// Reached within this of the best log likelihood: the same maximum.
inline constexpr double SAME_MAXIMUM = 1e-6;

/// The best of one model's fits, kept as they come, in any order and in any
/// number of parts merged later: the fit of index 0 (the usual start), the
/// best fit that counts (the highest log likelihood, ties to the lower
/// index) and the log likelihoods of the fits that count near it.
struct BestOfFits {
    bool convergedOnly = true;                ///< only fits the criterion ended count
    std::optional<Outcome<FitResult>> usual;  ///< the fit of index 0, once it came
    long bestIndex = -1;                      ///< the index of the best fit; -1 while none
    Outcome<FitResult> best;                  ///< that fit
    std::vector<double> nearBest;             ///< log L of the fits that count, near the best
};

/// Takes the fit of start `index` into `kept`.
void keepFit(BestOfFits& kept, std::size_t index, const Outcome<FitResult>& fit);

/// Takes what `from` kept into `into` (the same model's fits from other
/// starts): the result does not depend on how the fits were parted.
void mergeKeptFits(BestOfFits& into, const BestOfFits& from);

/// The fit to show: the usual start's when it counts and is within
/// SAME_MAXIMUM of the best, else the best, else (none counts) the usual
/// start's. Needs the usual start's fit to have come.
const Outcome<FitResult>& keptFit(const BestOfFits& kept);

/// How the starts went: K random starts besides the usual one, the kept
/// fit's log likelihood and the starts that count within SAME_MAXIMUM of it.
StartsSummary startsSummary(const BestOfFits& kept, int randomStarts);

/// Fits every design from its usual start values and from K random starts
/// on the options' threads and makes the record of each design's kept fit
/// (keptFit), in the order of the designs; with K > 0, a record with
/// figures carries its StartsSummary. Model index m of the seeds is the
/// design's number of classes. With orderClasses, the kept fit's classes
/// (and the design's fixed values with them) are put in ascending order of
/// probability. The progress is of the phase STARTS.
/// By the accelerated method the usual start is taken to its end and the
/// random ones in short runs (ANALYSIS_START_SEARCH); with K > 0 every
/// design also starts from the fit of its design of one class fewer
/// (fewerClassesDesign, fitted the same way for the purpose when the list
/// does not hold it, so that a design's fit never depends on what else is
/// asked; startsFromFewerClasses, their starts indexed after the random
/// ones), the designs of fewest classes first; without random starts the
/// list's last design of one class fewer is the fewer one. The best runs
/// cut short are taken on (continuedStartFit), the best few maxima polished
/// and the highest kept, never below the fit of one class fewer
/// (notBelowFewer); the records' standard errors are the analytic ones and
/// their EM passes those of the usual start's run. The usual start's fit,
/// polished too, gives the summary its log likelihood: both at their
/// maxima, a distance beyond SAME_MAXIMUM is another maximum.
/// Of cells (a table without its score table) always by the accelerated
/// method: the classic method is the interactive loop on a score table,
/// which cells of many numbers of trials do not make. Their records have no
/// E-step table; their cells' figures are CellsFigures.
Outcome<std::vector<FitRecord>> fitFromManyStarts(const TrialsTable& table,
                                                  const std::vector<ClassDesign>& designs,
                                                  const AnalysisOptions& options,
                                                  const ProgressCallback& progress = {});

/// The passes (evaluations) of the usual start's fit, when it ended on its
/// own criterion.
std::optional<long> usualStartPasses(const Outcome<FitResult>& usual);

/// The classes of a fit (and the design's fixed values with them) put in
/// ascending order of probability; equal probabilities keep their order.
void orderClassesByProbability(ClassDesign& design, FitResult& fit);

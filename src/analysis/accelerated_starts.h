#pragma once

// The accelerated method's fits of one model: a start taken to its maximum
// (acceleratedFit), the best of many starts polished to its maximum
// (polishFit), and the starts a fit of C classes takes from the fit of
// C - 1 classes to the same table, so that it is never below it. Every
// stage takes and gives the one value of a fitted model, Outcome<ModelFit>
// (model_fit.h): a start's fit, its continuation, its polish, its
// completion, and the record that holds it (fit_record.h).
//
// From a fit of C - 1 classes come, for C classes: each class split in two
// (half its prevalence each, the probabilities moved apart by a tenth and
// by a half of their room), and a class at each end of the scale (P(positive)
// 0.01 and 0.99) that takes the cases score 0 (or N) has beyond what the
// fit of C - 1 expects there, and at least a small share (0.5 %) where it
// expects as many or more; over random designs these reach maxima that
// random starts almost never find (a small class at a bound). The fit of
// C - 1 classes itself, with an empty class C, has exactly its log
// likelihood: when no start of C classes rises above it, it is the fit
// reported.

#include <optional>
#include <vector>

#include "analysis/accelerated_fit.h"
#include "analysis/fit_record.h"
#include "analysis/polish_fit.h"

/// A start and the design its values belong to (the design as given, or
/// with its classes ordered: the likelihood does not depend on the order).
struct DesignedStart {
    ClassDesign design;  ///< the design the start is fitted with
    Estimates values;    ///< the start values, fixed values laid
};

/// The fit result at some estimates: the evaluations and the stop as
/// given; of a score table their E-step table and statistics, failing as
/// fitStatistics fails (step FINAL_STATISTICS), except where an observed
/// score is expected below the range of a double: the Pearson chi-square is
/// left infinite, the LR chi-square taken in logarithms, the other figures
/// as they are. Of cells the statistics of cellFitStatistics, no E-step
/// table (`probabilities` stays empty).
Outcome<FitResult> fitResultAt(const TrialsTable& table, const ClassDesign& design,
                               const Estimates& estimates, long evaluations, FitStop stop);

/// One start taken to its maximum by the accelerated fit: the result at its
/// estimates, stopped CRITERION when the fit ended on its own criterion and
/// PASS_LIMIT at the evaluation limit. Fails as acceleratedFit fails (an
/// observed score impossible under the start) or as the statistics fail.
/// Of cells (a table without its score table) the statistics are only the
/// log likelihood and the degrees of freedom, which rank the starts (the
/// rest over the grid of every k of every n would cost more than the fit):
/// completedFit adds the rest to the fit that is kept.
Outcome<ModelFit> acceleratedStartFit(const TrialsTable& table, const DesignedStart& start,
                                      const AcceleratedFitOptions& options);

/// A converged fit polished to its maximum: its evaluations add the
/// polish's, the ending and the gradient are the polish's. The polished
/// fit is kept only when its log likelihood is not below the fit's; a fit
/// that failed or did not converge comes back as it was.
Outcome<ModelFit> polishedFit(const TrialsTable& table, const Outcome<ModelFit>& fit,
                              const PolishOptions& options = {});

/// The design of C - 1 classes can give its fit to the design of C as
/// starts: either both fix nothing, or the C class design carries exactly
/// the fixed values of the other on its first C - 1 classes and its class C
/// is free (nestedDesigns).
bool givesStartsTo(const ClassDesign& fewer, const ClassDesign& design);

/// The same design: the classes, the fixed values and their counts.
bool sameDesign(const ClassDesign& a, const ClassDesign& b);

/// The design of C - 1 classes whose fit gives starts to `design`: with
/// nothing fixed C - 1 classes with nothing fixed, else the fixed values of
/// its first C - 1 classes (as a constraint file of C - 1 classes gives
/// them), when that design gives it starts (givesStartsTo). None for one
/// class, or when no such design exists (class C has a fixed value, or the
/// first C - 1 classes' fixed values make no design of their own).
std::optional<ClassDesign> fewerClassesDesign(const ClassDesign& design);

/// The fit with all its statistics: of a score table the fit as it is, of
/// cells the statistics over the grid of a fit of acceleratedStartFit or
/// continuedStartFit (those of a polish or of fewerClassesFit are whole
/// already, and come back the same to the bit).
Outcome<ModelFit> completedFit(const TrialsTable& table, const Outcome<ModelFit>& fit);

/// A fit that its evaluation limit stopped (a short run), taken on from
/// where it stopped with the evaluations `options` leaves it, as
/// acceleratedStartFit (of cells, its statistics the ranking's); its
/// evaluations add up. Any other fit comes back
/// as it was, and so does one whose continuation fails.
Outcome<ModelFit> continuedStartFit(const TrialsTable& table, const Outcome<ModelFit>& cut,
                                    const AcceleratedFitOptions& options);

/// The starts of `design` (C classes) made from a fit of C - 1 classes
/// (see the top), in their order: the splits class by class, the first
/// spread before the second, then the classes at score 0 and at score N,
/// each when the free prevalences leave room for it (of cells, the classes
/// at the ends take the cases of no positive trial, or of every trial
/// positive, over all the numbers of trials). None when the fit failed or
/// its design cannot give starts to this one. Fixed values are as the
/// design has them.
std::vector<DesignedStart> startsFromFewerClasses(const TrialsTable& table,
                                                  const ClassDesign& design,
                                                  const Outcome<ModelFit>& fewer);

/// The fit of C - 1 classes as a fit of `design`: its estimates with class C
/// empty (prevalence 0), which give the same E-step table to the bit and so
/// the same log likelihood; ended FEWER_CLASSES.
Outcome<ModelFit> fewerClassesFit(const TrialsTable& table, const ClassDesign& design,
                                  const Outcome<ModelFit>& fewer);

/// `best` unless it succeeded with a log likelihood below that of `fewer` (a
/// converged fit of one class fewer whose design gives starts to this one):
/// then the better of fewerClassesFit polished and not, so that a fit of C
/// classes is never below the fit of C - 1. A fit stopped at its limit below
/// it gives way too; a failed fit stays as it is.
Outcome<ModelFit> notBelowFewer(const TrialsTable& table, const ClassDesign& design,
                                const Outcome<ModelFit>& best, const Outcome<ModelFit>* fewer);

/// How a search from many starts spends its evaluations: every start for at
/// most shortRun evaluations, then the takenOn best of those still short of
/// their end on to their end (0: every start to its end).
struct StartSearch {
    long shortRun = 0;  ///< evaluations of a start before the best are chosen; 0: no limit
    int takenOn = 0;    ///< starts taken on to their end after the short runs
};

/// How the analysis's fits from many starts spend their evaluations: the
/// random starts and those of the fit of one class fewer in runs of at most
/// 50 evaluations, the best six of them still short of their end taken on
/// (continuedStartFit; the usual start always runs to its end), so that a
/// start crawling along a ridge costs no more than a short run. Over the
/// 845 models of bench/exact_figures_bench.cpp the share at the best known
/// maximum is the same as with runs of 100 or 300 and the best two taken on
/// (99.8 %; runs of 30 lose 3 to 7 models); on cells of every n from 2 to
/// 1000 the analysis takes some 20 % less time than with runs of 100, and
/// over 120 tables of one n of 500 or 1000 no model of 2 to 4 classes is
/// below what every start taken to its end reaches.
inline constexpr StartSearch ANALYSIS_START_SEARCH{50, 6};

/// The best fit from the starts (at least one): each fit as the search
/// says, the one with the highest log likelihood (the earliest of equals)
/// polished. A start that fails is left out; when all fail, the first one's
/// failure comes back.
Outcome<ModelFit> bestFitOfStarts(const TrialsTable& table,
                                  const std::vector<DesignedStart>& starts,
                                  const AcceleratedFitOptions& options, const StartSearch& search);

/// bestFitOfStarts of `design` from `starts` and, given the fit of one class
/// fewer to the same table, also from the starts that fit makes (when
/// withFewerStarts); then notBelowFewer.
Outcome<ModelFit> bestFitNotBelowFewer(const TrialsTable& table, const ClassDesign& design,
                                       std::vector<DesignedStart> starts,
                                       const Outcome<ModelFit>* fewer, bool withFewerStarts,
                                       const AcceleratedFitOptions& options,
                                       const StartSearch& search);

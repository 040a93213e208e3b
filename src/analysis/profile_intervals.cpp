#include "analysis/profile_intervals.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <vector>

#include "analysis/bootstrap.h"
#include "estimation/model_setup.h"
#include "statistics/random_draws.h"

namespace {

/// The record's design with the parameter fixed at `value` besides its own
/// fixed values; none when the fixed prevalences would pass 1.
std::optional<ClassDesign> designFixing(const ClassDesign& design, const ParameterOfClass& at,
                                        double value) {
    const int c = classCount(design);
    std::vector<double> prevalences(static_cast<std::size_t>(c), FREE_CONSTRAINT_VALUE);
    std::vector<double> probabilities(static_cast<std::size_t>(c), FREE_CONSTRAINT_VALUE);
    for (int j = 1; j <= c; ++j) {
        const auto i = static_cast<std::size_t>(j - 1);
        if (design.prevalenceFixed[j]) {
            prevalences[i] = design.prevalenceConstraint[j];
        }
        if (design.probabilityFixed[j]) {
            probabilities[i] = design.probabilityConstraint[j];
        }
    }
    (at.isPrevalence ? prevalences : probabilities)[static_cast<std::size_t>(at.classNumber - 1)] =
        value;
    const Outcome<ClassDesign> fixed = constrainedDesign(c, prevalences, probabilities);
    if (!fixed.ok()) {
        return std::nullopt;
    }
    return fixed.value;
}

/// The profile's fits at one value: the best one (none when every fit
/// failed) and every start's fit, which the next point starts from.
struct ProfilePoint {
    std::optional<Outcome<ModelFit>> best;
    std::vector<Estimates> tracks;
};

/// Of a class emptied to prevalence 0 whose prevalence is fixed at `value`:
/// the record's estimates with another class that holds at least `value`
/// of the cases split in two, class j taking `value` of them at that class's
/// probability. Each has the record's log likelihood (the classes' mixture
/// is the same), the maximum where a split fits: the profile is 0 there,
/// which a start from elsewhere may not find. None for another parameter.
std::vector<Estimates> classSplits(const FitRecord& record, const ParameterOfClass& at,
                                   double value) {
    std::vector<Estimates> splits;
    const Estimates& e = record.fit.estimates;
    const int j = at.classNumber;
    if (!at.isPrevalence || !(e.prevalence[j] < 0.5)) {
        return splits;
    }
    for (int i = 1; i <= record.classes(); ++i) {
        if (i != j && !record.design.prevalenceFixed[i] &&
            e.prevalence[i] - e.prevalence[j] >= value) {
            Estimates split = e;
            split.prevalence[i] = e.prevalence[i] + e.prevalence[j] - value;
            split.prevalence[j] = value;
            split.positiveProbability[j] = e.positiveProbability[i];
            splits.push_back(split);
        }
    }
    return splits;
}

/// The fits with the parameter fixed at `value` from every track (at the
/// first point the record's estimates and the random starts, after it each
/// track's fit of the previous point), each in a short run that ends at its
/// first steady cycle (no gradient is taken on the way: a ridge of an
/// over-fitted model would have it taken every cycle), and from the class
/// splits of an emptied class's prevalence (classSplits), the best ones taken
/// on to their end as a bootstrap refit searches, and the best of all
/// polished. A track whose fit fails keeps its estimates.
ProfilePoint profileFit(const TrialsTable& table, const FitRecord& record,
                        const ParameterOfClass& at, double value,
                        const std::vector<Estimates>& tracks, const AnalysisOptions& options) {
    ProfilePoint point;
    point.tracks = tracks;
    const std::optional<ClassDesign> design = designFixing(record.design, at, value);
    if (!design) {
        return point;
    }
    const StartSearch search = BOOTSTRAP_REFIT_SEARCH;
    AcceleratedFitOptions shortRun = options.accelerated;
    shortRun.maxEvaluations = std::min(shortRun.maxEvaluations, search.shortRun);
    shortRun.gradientTolerance = std::numeric_limits<double>::infinity();
    std::vector<Outcome<ModelFit>> fits;
    for (const Estimates& track : tracks) {
        fits.push_back(
            acceleratedStartFit(table, {*design, layFixedValues(*design, track)}, shortRun));
    }
    // After the tracks (which follow them), the splits: each fitted class
    // with at least `value` of the cases split in two.
    for (const Estimates& split : classSplits(record, at, value)) {
        fits.push_back(
            acceleratedStartFit(table, {*design, layFixedValues(*design, split)}, shortRun));
    }
    const auto better = [&](std::size_t a, std::size_t b) {
        return fits[a].ok() && (!fits[b].ok() || fits[a].value.fit.statistics.logLikelihood >
                                                     fits[b].value.fit.statistics.logLikelihood);
    };
    std::vector<std::size_t> order(fits.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), better);
    for (std::size_t i = 0; i < std::min(order.size(), static_cast<std::size_t>(search.takenOn));
         ++i) {
        fits[order[i]] = continuedStartFit(table, fits[order[i]], options.accelerated);
    }
    std::size_t best = 0;
    for (std::size_t i = 1; i < fits.size(); ++i) {
        best = better(i, best) ? i : best;
    }
    if (fits[best].ok()) {
        point.best = polishedFit(table, fits[best]);
    }
    // Each track goes on from its fit. One still at its limit after the
    // short run, and not among the best taken on, crawls along a ridge far
    // below them: it ends here. A split that fits best takes the place of
    // the weakest track (one whose fit failed, else the lowest), so that a
    // track follows it past the values where the splits end.
    point.tracks.clear();
    std::size_t weakest = 0;
    double weakestLogLikelihood = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const bool ok = fits[i].ok();
        if (ok && fits[i].value.convergence.ending == FitEnding::EVALUATION_LIMIT &&
            i != order.front()) {
            continue;
        }
        const double logLikelihood = ok ? fits[i].value.fit.statistics.logLikelihood
                                        : -std::numeric_limits<double>::infinity();
        if (logLikelihood < weakestLogLikelihood) {
            weakest = point.tracks.size();
            weakestLogLikelihood = logLikelihood;
        }
        point.tracks.push_back(ok ? fits[i].value.fit.estimates : tracks[i]);
    }
    if (best >= tracks.size() && point.best && point.best->ok()) {
        const Estimates& split = point.best->value.fit.estimates;
        if (point.tracks.empty()) {
            point.tracks.push_back(split);
        } else {
            point.tracks[weakest] = split;
        }
    }
    return point;
}

}  // namespace

Interval profileIntervalAtBound(const TrialsTable& table, const FitRecord& record,
                                const ParameterOfClass& at, const AnalysisOptions& options) {
    Interval interval;
    if (!record.fitted()) {
        return interval;
    }
    const Estimates& e = record.fit.estimates;
    const double estimate =
        at.isPrevalence ? e.prevalence[at.classNumber] : e.positiveProbability[at.classNumber];
    const double bound = estimate < 0.5 ? 0.0 : 1.0;
    const double best = record.fit.statistics.logLikelihood;
    // The far end: 1 - bound, or as far as the other fixed prevalences leave.
    double far = 1 - bound;
    if (at.isPrevalence) {
        double fixedSum = 0;
        for (int j = 1; j <= record.classes(); ++j) {
            fixedSum += record.design.prevalenceFixed[j] && j != at.classNumber
                            ? record.design.prevalenceConstraint[j]
                            : 0.0;
        }
        far = std::min(far, 1 - fixedSum);
    }
    // The tracks begin at random starts of their own stream; each then
    // follows its maximum from point to point, which moves smoothly with
    // the value, so that after the first point every fit starts close to
    // its end.
    RandomEngine engine(
        taskSeed(options.seed, record.classes(), PROFILE_STREAM,
                 static_cast<std::uint64_t>(2 * at.classNumber + (at.isPrevalence ? 0 : 1))));
    std::vector<Estimates> tracks = {e};
    for (int s = 0; s < PROFILE_RANDOM_STARTS; ++s) {
        tracks.push_back(drawRandomStart(engine, record.design));
    }
    const std::vector<Estimates> firstTracks = tracks;
    // A point where no fit succeeds has the data impossible: log L is
    // -infinity. The root of the deviance, which rises about straight from
    // where the deviance leaves 0, is what the search interpolates.
    // The tracks move on with a point inside the interval only: a point
    // outside may have left the maximum that holds further in (a class
    // split in two that no longer fits), and the next point lies inside it.
    const auto rootDeviance = [&](double value) -> double {
        ProfilePoint point = profileFit(table, record, at, value, tracks, options);
        if (!point.best || !point.best->ok()) {
            return std::numeric_limits<double>::infinity();
        }
        const double root =
            std::sqrt(std::max(0.0, 2 * (best - point.best->value.fit.statistics.logLikelihood)));
        if (root < std::sqrt(CHI_SQUARE_1_95)) {
            tracks = std::move(point.tracks);
        }
        return root;
    };
    // The root deviance rises from 0 at the bound; where it crosses the root
    // of the chi-square's 95 % point is bracketed by the bound and the far
    // end, and found by regula falsi with the Illinois rule (the end that
    // stays has its excess halved for the next step), halving the bracket
    // where the far end's deviance is infinite or where two steps did not
    // halve it. It ends at a point within PROFILE_DEVIANCE_TOLERANCE of the
    // crossing, or on the straight line between the bracket's ends once the
    // bracket is PROFILE_TOLERANCE narrow.
    const double crossing = std::sqrt(CHI_SQUARE_1_95);
    double end = far;
    const double atFar = rootDeviance(far);
    if (atFar >= crossing) {
        // Every search of the crossing starts from the record's estimates
        // and the random starts again, not from the far end's fits.
        tracks = firstTracks;
        double inside = bound;
        double outside = far;
        double insideRoot = 0;
        double outsideRoot = atFar;
        // The excesses over the crossing as the rule weighs them.
        double insideExcess = -crossing;
        double outsideExcess = atFar - crossing;
        int lastSide = 0;
        double widthTwoStepsAgo = std::fabs(outside - inside);
        double widthOneStepAgo = widthTwoStepsAgo;
        bool onCrossing = false;
        while (!onCrossing && std::fabs(outside - inside) > PROFILE_TOLERANCE) {
            const double width = std::fabs(outside - inside);
            double next = (inside + outside) / 2;
            if (std::isfinite(outsideExcess) && width <= widthTwoStepsAgo / 2) {
                const double falsi =
                    inside - insideExcess * (outside - inside) / (outsideExcess - insideExcess);
                if (std::isfinite(falsi) && falsi > std::min(inside, outside) &&
                    falsi < std::max(inside, outside)) {
                    next = falsi;
                }
            }
            widthTwoStepsAgo = widthOneStepAgo;
            widthOneStepAgo = width;
            const double root = rootDeviance(next);
            if (std::fabs(root * root - CHI_SQUARE_1_95) <= PROFILE_DEVIANCE_TOLERANCE) {
                onCrossing = true;
                end = next;
            } else if (root < crossing) {
                inside = next;
                insideRoot = root;
                insideExcess = root - crossing;
                outsideExcess /= lastSide < 0 ? 2 : 1;
                lastSide = -1;
            } else {
                outside = next;
                outsideRoot = root;
                outsideExcess = root - crossing;
                insideExcess /= lastSide > 0 ? 2 : 1;
                lastSide = 1;
            }
        }
        if (!onCrossing) {
            end = inside;
            if (std::isfinite(outsideRoot) && outsideRoot > insideRoot) {
                end += (crossing - insideRoot) / (outsideRoot - insideRoot) * (outside - inside);
            }
        }
    }
    interval.available = true;
    interval.lower = bound == 0 ? bound : end;
    interval.upper = bound == 0 ? end : bound;
    return interval;
}

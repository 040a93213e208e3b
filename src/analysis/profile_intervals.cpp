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
    std::optional<ModelFit> best;
    std::vector<Estimates> tracks;
};

/// The fits with the parameter fixed at `value`: from the record's
/// estimates and from every track (the fits of the previous point, or at
/// the first point the random starts), each in a short run, the best ones
/// taken on to their end (as a bootstrap refit searches) and the best of
/// all polished. A track whose fit fails keeps its estimates.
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
    std::vector<ModelFit> fits;
    fits.push_back(acceleratedStartFit(
        table, {*design, layFixedValues(*design, record.fit.estimates)}, shortRun));
    for (const Estimates& track : tracks) {
        fits.push_back(
            acceleratedStartFit(table, {*design, layFixedValues(*design, track)}, shortRun));
    }
    const auto better = [&](std::size_t a, std::size_t b) {
        return fits[a].ok() && (!fits[b].ok() || fits[a].fit.value.statistics.logLikelihood >
                                                     fits[b].fit.value.statistics.logLikelihood);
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
    for (std::size_t i = 1; i < fits.size(); ++i) {
        if (fits[i].ok()) {
            point.tracks[i - 1] = fits[i].fit.value.estimates;
        }
    }
    if (fits[best].ok()) {
        point.best = polishedFit(table, fits[best]);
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
    std::vector<Estimates> tracks;
    for (int s = 0; s < PROFILE_RANDOM_STARTS; ++s) {
        tracks.push_back(drawRandomStart(engine, record.design));
    }
    // A point where no fit succeeds has the data impossible: log L is -infinity.
    const auto deviance = [&](double value) -> double {
        ProfilePoint point = profileFit(table, record, at, value, tracks, options);
        tracks = std::move(point.tracks);
        if (!point.best || !point.best->ok()) {
            return std::numeric_limits<double>::infinity();
        }
        return 2 * (best - point.best->fit.value.statistics.logLikelihood);
    };
    // The deviance rises from 0 at the bound; the point where it crosses the
    // chi-square's 95 % point is bracketed by the bound and the far end, and
    // found by regula falsi with the Illinois rule (the end that stays has
    // its excess halved for the next step), falling back to halving the
    // bracket where the deviance is infinite or the bracket shrinks slowly.
    // It ends on the straight line between the deviances at the bracket's
    // ends, within the bracket's width squared of the crossing where the
    // profile is smooth.
    double end = far;
    const double atFar = deviance(far);
    if (atFar >= CHI_SQUARE_1_95) {
        double inside = bound;
        double outside = far;
        double insideDeviance = 0;
        double outsideDeviance = atFar;
        // The excesses over the chi-square point as the rule weighs them.
        double insideExcess = -CHI_SQUARE_1_95;
        double outsideExcess = atFar - CHI_SQUARE_1_95;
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
            const double d = deviance(next);
            if (std::fabs(d - CHI_SQUARE_1_95) <= PROFILE_DEVIANCE_TOLERANCE) {
                onCrossing = true;
                end = next;
            } else if (d < CHI_SQUARE_1_95) {
                inside = next;
                insideDeviance = d;
                insideExcess = d - CHI_SQUARE_1_95;
                outsideExcess /= lastSide < 0 ? 2 : 1;
                lastSide = -1;
            } else {
                outside = next;
                outsideDeviance = d;
                outsideExcess = d - CHI_SQUARE_1_95;
                insideExcess /= lastSide > 0 ? 2 : 1;
                lastSide = 1;
            }
        }
        if (!onCrossing) {
            end = inside;
            if (std::isfinite(outsideDeviance) && outsideDeviance > insideDeviance) {
                end += (CHI_SQUARE_1_95 - insideDeviance) / (outsideDeviance - insideDeviance) *
                       (outside - inside);
            }
        }
    }
    interval.available = true;
    interval.lower = bound == 0 ? bound : end;
    interval.upper = bound == 0 ? end : bound;
    return interval;
}

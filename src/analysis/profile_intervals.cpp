#include "analysis/profile_intervals.h"

#include <cmath>
#include <limits>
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

/// The best fit with the parameter fixed at `value`, from the record's
/// estimates, the previous point's and the random starts; none when every
/// fit fails.
std::optional<ModelFit> profileFit(const TrialsTable& table, const FitRecord& record,
                                   const ParameterOfClass& at, double value,
                                   const Estimates* previous, std::uint64_t seed,
                                   const AnalysisOptions& options) {
    const std::optional<ClassDesign> design = designFixing(record.design, at, value);
    if (!design) {
        return std::nullopt;
    }
    std::vector<DesignedStart> starts = {{*design, layFixedValues(*design, record.fit.estimates)}};
    if (previous != nullptr) {
        starts.push_back({*design, layFixedValues(*design, *previous)});
    }
    // The same random starts at every point: the deviance then moves
    // smoothly with the value, as a bisection needs.
    RandomEngine engine(seed);
    for (int s = 0; s < PROFILE_RANDOM_STARTS; ++s) {
        starts.push_back({*design, drawRandomStart(engine, *design)});
    }
    ModelFit fit = bestFitOfStarts(table, starts, options.accelerated, BOOTSTRAP_REFIT_SEARCH);
    if (!fit.ok()) {
        return std::nullopt;
    }
    return fit;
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
    const std::uint64_t seed =
        taskSeed(options.seed, record.classes(), PROFILE_STREAM,
                 static_cast<std::uint64_t>(2 * at.classNumber + (at.isPrevalence ? 0 : 1)));
    std::optional<Estimates> previous;
    // A point where no fit succeeds has the data impossible: log L is -infinity.
    const auto deviance = [&](double value) -> double {
        const std::optional<ModelFit> fit =
            profileFit(table, record, at, value, previous ? &*previous : nullptr, seed, options);
        if (!fit) {
            return std::numeric_limits<double>::infinity();
        }
        previous = fit->fit.value.estimates;
        return 2 * (best - fit->fit.value.statistics.logLikelihood);
    };
    // The deviance rises from 0 at the bound; the point where it crosses
    // the chi-square's 95 % point is bracketed by the bound and the far end.
    // The bisection keeps the deviance at both ends of its bracket and ends
    // on the straight line between them, which is within the bracket's
    // width squared of the crossing where the profile is smooth.
    double end = far;
    const double atFar = deviance(far);
    if (atFar >= CHI_SQUARE_1_95) {
        previous.reset();
        double inside = bound;
        double outside = far;
        double insideDeviance = 0;
        double outsideDeviance = atFar;
        while (std::fabs(outside - inside) > PROFILE_TOLERANCE) {
            const double middle = (inside + outside) / 2;
            const double d = deviance(middle);
            if (d < CHI_SQUARE_1_95) {
                inside = middle;
                insideDeviance = d;
            } else {
                outside = middle;
                outsideDeviance = d;
            }
        }
        end = inside;
        if (std::isfinite(outsideDeviance) && outsideDeviance > insideDeviance) {
            end += (CHI_SQUARE_1_95 - insideDeviance) / (outsideDeviance - insideDeviance) *
                   (outside - inside);
        }
    }
    interval.available = true;
    interval.lower = bound == 0 ? bound : end;
    interval.upper = bound == 0 ? end : bound;
    return interval;
}

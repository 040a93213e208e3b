#include "analysis/accelerated_fit.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <optional>

#include "analysis/model_fit.h"
#include "estimation/analytic_derivatives.h"
#include "estimation/fast_em_pass.h"
#include "estimation/trials_model.h"

namespace {

/// The step length rules: the least step 1 and the greatest starting at 1,
/// multiplied by STEP_FACTOR each time a step reaches it (and divided by it,
/// not below its start, when such a step is refused).
constexpr double LEAST_STEP = 1;
constexpr double FIRST_GREATEST_STEP = 1;
constexpr double STEP_FACTOR = 4;
/// A step this close to 1 lands on x2 itself, which needs no stabilising pass.
constexpr double PLAIN_STEP_MARGIN = 0.01;
/// An extrapolated value on or beyond a bound is put back inside at this
/// fraction of the distance from x2 to the bound, and no nearer to it than
/// INSIDE_MARGIN. Not on the bound itself: EM never leaves a class of
/// prevalence 0 or a probability of 0 or 1, so a value put on the bound
/// would stay there even when the maximum lies inside (and near 1 a
/// distance below 1e-16 rounds to the bound). A value near the bound leaves
/// it in a few passes if the likelihood rises that way, and approaches it
/// tenfold per cycle when the maximum is on it, down to the margin, where
/// log L lacks at most the slope times 1e-14.
constexpr double INSIDE_FRACTION = 0.1;
constexpr double INSIDE_MARGIN = 1e-14;

/// The free parameters' sum of squares of a - b, lane by lane (fixed values
/// and padding lanes add exact zeros).
template <class Point>
double squaredDistance(const Point& a, const Point& b) {
    double sum = 0;
    for (int l = 0; l < Point::LANES; ++l) {
        const double dp = a.prevalence[l] - b.prevalence[l];
        const double dq = a.probability[l] - b.probability[l];
        sum += dp * dp + dq * dq;
    }
    return sum;
}

/// x + 2 alpha r + alpha^2 v with r = x1 - x and v = (x2 - x1) - r.
template <class Point>
Point extrapolate(const Point& x, const Point& x1, const Point& x2, double alpha) {
    Point out;
    const auto lane = [&](double a, double a1, double a2) {
        const double r = a1 - a;
        const double v = (a2 - a1) - r;
        return a + 2 * alpha * r + alpha * alpha * v;
    };
    for (int l = 0; l < Point::LANES; ++l) {
        out.prevalence[l] = lane(x.prevalence[l], x1.prevalence[l], x2.prevalence[l]);
        out.probability[l] = lane(x.probability[l], x1.probability[l], x2.probability[l]);
    }
    return out;
}

/// The distance from a bound at which a value that reached it is put back.
double insideDistance(double distance) {
    return std::max(distance * INSIDE_FRACTION, INSIDE_MARGIN);
}

/// A probability inside 0..1: a value on or outside a bound (or not a
/// number) goes back inside by insideDistance of x2's distance from it.
double probabilityInside(double value, double inside) {
    if (!(value > 0)) {
        return insideDistance(inside);
    }
    if (!(value < 1)) {
        return 1 - insideDistance(1 - inside);
    }
    return value;
}

/// The extrapolated point kept inside the parameter space: fixed values as
/// x2 has them (the design's), free probabilities inside 0..1, free
/// prevalences above 0 and rescaled to the share x2's free ones have (1, or
/// what the fixed ones leave).
template <class Point>
Point keepInside(const ClassDesign& design, Point x, const Point& x2) {
    const int c = classCount(design);
    double share = 0;
    double sum = 0;
    for (int l = 0; l < c; ++l) {
        const int j = l + 1;
        x.probability[l] = design.probabilityFixed[j]
                               ? x2.probability[l]
                               : probabilityInside(x.probability[l], x2.probability[l]);
        if (design.prevalenceFixed[j]) {
            x.prevalence[l] = x2.prevalence[l];
            continue;
        }
        if (!(x.prevalence[l] > 0)) {
            x.prevalence[l] = insideDistance(x2.prevalence[l]);
        }
        share += x2.prevalence[l];
        sum += x.prevalence[l];
    }
    for (int l = 0; l < c; ++l) {
        if (!design.prevalenceFixed[l + 1] && sum > 0) {
            x.prevalence[l] = x.prevalence[l] * (share / sum);
        }
    }
    return x;
}

/// The fast pass of a score table in `Lanes` lanes as the map of a fit:
/// the pass, the way between estimates and points, the cases and the
/// derivatives of the same likelihood.
template <int Lanes>
struct TableMap {
    using Point = ClassLanes<Lanes>;
    using Pass = FastPassOf<Lanes>;
    const TrialsTable& table;  ///< a table with its score table
    const ClassDesign& design;
    FastModel model;

    Outcome<Pass> pass(const Point& x) const { return fastEmPass(model, x); }
    Point pointOf(const Estimates& e) const { return classLanesOf<Lanes>(e, classCount(design)); }
    Estimates estimatesAt(const Point& x) const { return estimatesOf(x, classCount(design)); }
    double cases() const { return table.totalCases; }
    Outcome<ModelDerivatives> derivatives(const Estimates& e) const {
        return modelDerivatives(table, classCount(design), e, false);
    }
};

/// The pass of a trials table as the map of a fit, its points in
/// WIDE_CLASS_LANES lanes.
struct CellsMap {
    using Point = WideLaneEstimates;
    using Pass = WideFastPass;
    const TrialsTable& table;
    const ClassDesign& design;

    Outcome<Pass> pass(const Point& x) const {
        const Outcome<TrialsPass> p = trialsEmPass(table, design, estimatesAt(x));
        return {Pass{pointOf(p.value.next), p.value.logLikelihood}, p.failure};
    }
    Point pointOf(const Estimates& e) const {
        return classLanesOf<WIDE_CLASS_LANES>(e, classCount(design));
    }
    Estimates estimatesAt(const Point& x) const { return estimatesOf(x, classCount(design)); }
    double cases() const { return table.totalCases; }
    Outcome<ModelDerivatives> derivatives(const Estimates& e) const {
        return modelDerivatives(table, classCount(design), e, false);
    }
};

/// The state of a SQUAREM fit between cycles.
template <class Map>
struct Squarem {
    using Point = typename Map::Point;
    Point x;                   ///< the current estimates
    Point x1;                  ///< F(x), from the pass that gave the log likelihood
    double logLikelihood = 0;  ///< of x
    double greatestStep = FIRST_GREATEST_STEP;  ///< the greatest step length, as it has grown
    long evaluations = 0;                       ///< EM maps computed, each one pass
    long cycles = 0;                            ///< cycles completed
};

/// The sum of squares of v = (x2 - x1) - (x1 - x) over the lanes.
template <class Point>
double squaredSecondDifference(const Point& x, const Point& x1, const Point& x2) {
    double sum = 0;
    for (int l = 0; l < Point::LANES; ++l) {
        const double vp =
            (x2.prevalence[l] - x1.prevalence[l]) - (x1.prevalence[l] - x.prevalence[l]);
        const double vq =
            (x2.probability[l] - x1.probability[l]) - (x1.probability[l] - x.probability[l]);
        sum += vp * vp + vq * vq;
    }
    return sum;
}

/// The S3 step length |r| / |v|, kept between the least and the greatest
/// step. A length that is not a number (r = v = 0: x is a fixed point) is
/// the least step; |r| / 0 is infinite and takes the greatest.
template <class Map>
double stepLength(const Squarem<Map>& s, const typename Map::Point& x2) {
    const double alpha =
        std::sqrt(squaredDistance(s.x1, s.x) / squaredSecondDifference(s.x, s.x1, x2));
    if (!(alpha >= LEAST_STEP)) {
        return LEAST_STEP;
    }
    return std::min(alpha, s.greatestStep);
}

/// One EM pass, counted.
template <class Map>
Outcome<typename Map::Pass> countedPass(const Map& map, const typename Map::Point& x,
                                        long& evaluations) {
    ++evaluations;
    return map.pass(x);
}

/// The point a cycle proposes and the pass from it (its log likelihood and
/// its EM map, which the next cycle starts from).
template <class Map>
struct Candidate {
    typename Map::Point x;
    Outcome<typename Map::Pass> check;
    bool accepted = false;  ///< a number, and not below the cycle's start
};

/// The extrapolated point, kept inside, stabilised by a pass unless the
/// step is about 1, and checked against the log likelihood of x.
template <class Map>
Candidate<Map> extrapolated(const Map& map, Squarem<Map>& s, const typename Map::Point& x2,
                            double alpha) {
    Candidate<Map> c;
    c.x = keepInside(map.design, extrapolate(s.x, s.x1, x2, alpha), x2);
    if (std::fabs(alpha - 1) > PLAIN_STEP_MARGIN) {
        c.check = countedPass(map, c.x, s.evaluations);
        if (!c.check.ok()) {
            return c;
        }
        c.x = c.check.value.next;
    }
    c.check = countedPass(map, c.x, s.evaluations);
    c.accepted = c.check.ok() && c.check.value.logLikelihood >= s.logLikelihood;
    return c;
}

/// The rest of a cycle from s.x, given the pass from x1 (x2 = F(x1)). A
/// refused extrapolation falls back to x2, and a refused step at the
/// greatest length shrinks the greatest; a step that reaches the greatest
/// length lets it grow. Fails only where EM itself would (a pass from x2).
template <class Map>
Failure finishCycle(const Map& map, Squarem<Map>& s, const typename Map::Point& x2) {
    double alpha = stepLength(s, x2);
    Candidate<Map> c = extrapolated(map, s, x2, alpha);
    if (!c.accepted) {
        if (alpha == s.greatestStep) {
            s.greatestStep = std::max(FIRST_GREATEST_STEP, s.greatestStep / STEP_FACTOR);
        }
        alpha = 1;
        c.x = x2;
        c.check = countedPass(map, x2, s.evaluations);
        if (!c.check.ok()) {
            return c.check.failure;
        }
    }
    if (alpha == s.greatestStep) {
        s.greatestStep = STEP_FACTOR * s.greatestStep;
    }
    s.x = c.x;
    s.x1 = c.check.value.next;
    s.logLikelihood = c.check.value.logLikelihood;
    ++s.cycles;
    return {};
}

/// The largest followable gradient component at some estimates; not a
/// number when the derivatives cannot be taken.
template <class Map>
double largestGradientAt(const Map& map, const Estimates& estimates, double boundGain) {
    const Outcome<ModelDerivatives> d = map.derivatives(estimates);
    return d.ok() ? largestFreeGradient(map.design, estimates, d.value, boundGain)
                  : std::numeric_limits<double>::quiet_NaN();
}

/// The fit of a start as a fit ended (acceleratedFitOf).
template <class Map>
Outcome<ModelFit> fitOfStart(const Map& map, const Estimates& estimates, double logLikelihood,
                             long evaluations, long steps, double largestGradient, FitEnding ending,
                             Failure failure = {}) {
    return acceleratedFitOf(map.design, estimates, logLikelihood, evaluations, steps,
                            largestGradient, ending, failure);
}

/// A fit that failed, with the estimates and the counts it reached.
template <class Map>
Outcome<ModelFit> failedFit(const Map& map, const Estimates& estimates, long evaluations,
                            long steps, Failure failure) {
    return fitOfStart(map, estimates, 0, evaluations, steps, 0, FitEnding::GRADIENT, failure);
}

/// A cycle that changed log L by at most the relative tolerance.
bool steady(double before, double after, double relativeChange) {
    return std::fabs(after - before) <= relativeChange * std::fabs(after);
}

/// What the end of a fit is decided from, besides the pass from x and the
/// gradient at it.
struct EndTest {
    bool steadyCycle = false;  ///< the last cycle changed log L by at most its tolerance
    int steadyCycles = 0;      ///< steady cycles in a row in the current window
    double windowStart = 0;    ///< log L where the current window began
};

/// Counts a cycle from `before` to `after` into the end test; a cycle that
/// is not steady ends the window.
void countCycle(EndTest& test, double before, double after, double relativeChange) {
    test.steadyCycle = steady(before, after, relativeChange);
    if (!test.steadyCycle) {
        test.steadyCycles = 0;
        return;
    }
    if (test.steadyCycles == 0) {
        test.windowStart = before;
    }
    ++test.steadyCycles;
}

/// Stalled: STALLED_CYCLES steady cycles in a row that together changed
/// log L by no more than one steady cycle may; a window that gained more
/// starts the next one.
bool stalled(EndTest& test, double logLikelihood, double relativeChange) {
    if (test.steadyCycles < STALLED_CYCLES) {
        return false;
    }
    if (steady(test.windowStart, logLikelihood, relativeChange)) {
        return true;
    }
    test.steadyCycles = 0;
    return false;
}

/// The fit as it stands, ended as `ending` says, with its gradient.
template <class Map>
Outcome<ModelFit> endedAs(const Map& map, const Squarem<Map>& s, const Estimates& estimates,
                          double largestGradient, FitEnding ending) {
    return fitOfStart(map, estimates, s.logLikelihood, s.evaluations, s.cycles, largestGradient,
                      ending);
}

/// Where a fit ends at x, and its gradient there.
struct End {
    FitEnding ending = FitEnding::GRADIENT;
    Estimates estimates;
    double largestGradient = 0;
};

/// The fit's end at x, if it ends there: after a steady cycle, where an EM
/// pass from x changes log L by less than passChange, GRADIENT when the
/// gradient is within its tolerance, FLAT when the steady cycles have
/// stopped moving log L.
template <class Map>
std::optional<End> endHere(const Map& map, const Squarem<Map>& s,
                           const AcceleratedFitOptions& options, EndTest& test, double passChange) {
    if (!test.steadyCycle || !meetsStopCriterion(passChange, s.logLikelihood, options.passChange)) {
        return std::nullopt;
    }
    End end;
    end.estimates = map.estimatesAt(s.x);
    if (std::isinf(options.gradientTolerance)) {
        // No gradient is asked for: the fit ends at its first steady cycle,
        // and a gradient over the cells would cost some ten passes.
        end.largestGradient = std::numeric_limits<double>::quiet_NaN();
        return end;
    }
    end.largestGradient =
        largestGradientAt(map, end.estimates, options.boundTolerance * map.cases());
    if (end.largestGradient <= options.gradientTolerance * map.cases()) {
        return end;
    }
    if (stalled(test, s.logLikelihood, options.relativeChange)) {
        end.ending = FitEnding::FLAT;
        return end;
    }
    return std::nullopt;
}

/// SQUAREM on a map (see the header).
template <class Map>
Outcome<ModelFit> squaremFit(const Map& map, const Estimates& start,
                             const AcceleratedFitOptions& options) {
    Squarem<Map> s;
    s.x = map.pointOf(start);
    const Outcome<typename Map::Pass> first = countedPass(map, s.x, s.evaluations);
    if (!first.ok()) {
        return failedFit(map, map.estimatesAt(s.x), s.evaluations, s.cycles, first.failure);
    }
    s.x1 = first.value.next;
    s.logLikelihood = first.value.logLikelihood;
    EndTest test;
    for (;;) {
        if (s.evaluations >= options.maxEvaluations) {
            const Estimates estimates = map.estimatesAt(s.x);
            return endedAs(map, s, estimates,
                           largestGradientAt(map, estimates, options.boundTolerance * map.cases()),
                           FitEnding::EVALUATION_LIMIT);
        }
        // The cycle's first pass, from x1, gives log L of x1: the change an
        // EM pass from x makes.
        const Outcome<typename Map::Pass> second = countedPass(map, s.x1, s.evaluations);
        if (!second.ok()) {
            return failedFit(map, map.estimatesAt(s.x), s.evaluations, s.cycles, second.failure);
        }
        const double passChange = std::fabs(second.value.logLikelihood - s.logLikelihood);
        const std::optional<End> end = endHere(map, s, options, test, passChange);
        if (end) {
            return endedAs(map, s, end->estimates, end->largestGradient, end->ending);
        }
        const double before = s.logLikelihood;
        const Failure failure = finishCycle(map, s, second.value.next);
        if (failure.kind != FailureKind::NONE) {
            return failedFit(map, map.estimatesAt(s.x), s.evaluations, s.cycles, failure);
        }
        countCycle(test, before, s.logLikelihood, options.relativeChange);
    }
}

/// Plain EM on a map (see the header).
template <class Map>
Outcome<ModelFit> plainEm(const Map& map, const Estimates& start, const PlainEmOptions& options) {
    long evaluations = 0;
    long passes = 0;
    typename Map::Point x = map.pointOf(start);
    Outcome<typename Map::Pass> pass = countedPass(map, x, evaluations);
    if (!pass.ok()) {
        return failedFit(map, start, evaluations, passes, pass.failure);
    }
    // The interactive loop takes its first change against -99999.
    double previous = INITIAL_PREVIOUS_LOG_LIKELIHOOD;
    for (;;) {
        // Pass t's estimates; the pass from them gives their log likelihood.
        x = pass.value.next;
        ++passes;
        pass = countedPass(map, x, evaluations);
        if (!pass.ok()) {
            return failedFit(map, map.estimatesAt(x), evaluations, passes, pass.failure);
        }
        const double logLikelihood = pass.value.logLikelihood;
        const double change = std::fabs(logLikelihood - previous);
        previous = logLikelihood;
        const bool limit = options.maxPasses > 0 && passes >= options.maxPasses;
        if (limit || meetsStopCriterion(change, logLikelihood, options.stopCriterion)) {
            const Estimates estimates = map.estimatesAt(x);
            return fitOfStart(
                map, estimates, logLikelihood, evaluations, passes,
                largestGradientAt(map, estimates, options.boundTolerance * map.cases()),
                limit ? FitEnding::PASS_LIMIT : FitEnding::CRITERION);
        }
    }
}

/// The map of a table, where the fast pass is taken: of a table with its
/// score table the fast pass, its classes in CLASS_LANES lanes when they
/// fit and in WIDE_CLASS_LANES when not; of cells their pass. `fit` is
/// called with the map.
template <class Fit>
auto onMap(const TrialsTable& table, const ClassDesign& design, Fit fit) {
    if (!table.scores) {
        return fit(CellsMap{table, design});
    }
    if (classCount(design) <= CLASS_LANES) {
        return fit(TableMap<CLASS_LANES>{table, design, fastModelOf(*table.scores, design)});
    }
    return fit(TableMap<WIDE_CLASS_LANES>{table, design, fastModelOf(*table.scores, design)});
}

}  // namespace

Outcome<ModelFit> acceleratedFit(const TrialsTable& table, const ClassDesign& design,
                                 const Estimates& start, const AcceleratedFitOptions& options) {
    return onMap(table, design, [&](const auto& map) { return squaremFit(map, start, options); });
}

Outcome<ModelFit> plainEmFit(const TrialsTable& table, const ClassDesign& design,
                             const Estimates& start, const PlainEmOptions& options) {
    return onMap(table, design, [&](const auto& map) { return plainEm(map, start, options); });
}

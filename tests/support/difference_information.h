#pragma once

// The observed information of a score table's free parameters taken apart
// from the closed-form second derivatives, as a reference for the tests and
// benchmarks of the standard errors: central differences of the analytic
// gradient along the coordinates of the layout's chart.

#include <algorithm>

#include "estimation/analytic_derivatives.h"
#include "estimation/likelihood_derivatives.h"
#include "estimation/model_values.h"

namespace reference {

/// The estimates moved by t along coordinate i of a chart.
inline Estimates moved(const Estimates& estimates, const ParameterChart& chart, int i, double t) {
    Estimates e = estimates;
    const auto shift = [&](int index, double by) {
        (index <= MAX_CLASSES ? e.prevalence[index] : e.positiveProbability[index - MAX_CLASSES]) +=
            by;
    };
    shift(chart.raised[i], t);
    if (chart.lowered[i] != 0) {
        shift(chart.lowered[i], -t);
    }
    return e;
}

/// How far coordinate i of a chart may move either way inside 0..1.
inline double room(const Estimates& e, const ParameterChart& chart, int i) {
    const auto value = [&](int index) {
        return index <= MAX_CLASSES ? e.prevalence[index]
                                    : e.positiveProbability[index - MAX_CLASSES];
    };
    double r = std::min(value(chart.raised[i]), 1 - value(chart.raised[i]));
    if (chart.lowered[i] != 0) {
        r = std::min({r, value(chart.lowered[i]), 1 - value(chart.lowered[i])});
    }
    return r;
}

/// Central differences of the analytic gradient at steps h, h / 2 and
/// h / 4 (h at most 1e-3, and a quarter of the room to a bound),
/// extrapolated twice by Richardson's rule: the error O(h^6). Not made
/// symmetric: its two halves differ by the rounding of the differences.
inline FreeMatrix informationByDifferences(const ScoreTable& table, int classes, const Estimates& e,
                                           const FreeParameterLayout& layout) {
    const ParameterChart chart = chartOf(layout);
    const auto gradient = [&](const Estimates& at) {
        return freeGradient(layout,
                            modelDerivatives(trialsTableOfScores(table), classes, at, false).value);
    };
    FreeMatrix h;
    for (int j = 1; j <= layout.total; ++j) {
        const double step = std::min(1e-3, room(e, chart, j) / 4);
        const auto central = [&](double t, int i) {
            return (gradient(moved(e, chart, j, t)).value[i] -
                    gradient(moved(e, chart, j, -t)).value[i]) /
                   (2 * t);
        };
        for (int i = 1; i <= layout.total; ++i) {
            const double d1 = central(step, i);
            const double d2 = central(step / 2, i);
            const double d4 = central(step / 4, i);
            h.entry[i][j] = (16 * (4 * d4 - d2) / 3 - (4 * d2 - d1) / 3) / 15;
        }
    }
    return h;
}

}  // namespace reference

/*
 * Turns the uncertainty of fitted figures into interval bounds, along two separate routes. On the
 * delta route a parameter gradient is first mapped to free coordinates, then combined with the
 * covariance into a variance, from which an interval is built on the logit scale. The percentile
 * route needs no variance and reads its bounds from sorted replicates. Failure travels as a value:
 * failed standard errors give a variance that is not a number, which the logit functions answer
 * with an unavailable interval.
 */
#include "statistics/proportion_intervals.h"

#include <algorithm>
#include <cmath>

double deltaVariance(const FreeVector& gradient, const FreeMatrix& covariance, int size) {
    double variance = 0;
    for (int a = 1; a <= size; ++a) {
        for (int b = 1; b <= size; ++b) {
            variance += gradient.value[a] * covariance.entry[a][b] * gradient.value[b];
        }
    }
    return variance;
}

namespace {

/// A gradient in the model's parameters mapped to the free parameters: a
/// free coordinate raises one parameter and lowers the dependent prevalence
/// by as much, so its derivative is the difference of theirs.
FreeVector freeGradientOf(const ParameterGradient& gradient, const ParameterChart& chart) {
    // A lowered index of 0 means that no other parameter moves in return. With derivatives 0.5 for
    // the raised and 0.2 for the lowered parameter, the free derivative is 0.3.
    FreeVector free;
    for (int i = 1; i <= chart.size; ++i) {
        free.value[i] = gradient.entry[chart.raised[i]] -
                        (chart.lowered[i] != 0 ? gradient.entry[chart.lowered[i]] : 0.0);
    }
    return free;
}

}  // namespace

double deltaVariance(const ParameterGradient& gradient, const StandardErrors& errors) {
    if (errors.failed) {
        return std::nan("");
    }
    const ParameterChart chart = chartOf(errors.layout);
    return deltaVariance(freeGradientOf(gradient, chart), errors.covariance, chart.size);
}

double deltaCovariance(const ParameterGradient& a, const ParameterGradient& b,
                       const StandardErrors& errors) {
    if (errors.failed) {
        return std::nan("");
    }
    const ParameterChart chart = chartOf(errors.layout);
    const FreeVector u = freeGradientOf(a, chart);
    const FreeVector v = freeGradientOf(b, chart);
    double covariance = 0;
    for (int r = 1; r <= chart.size; ++r) {
        for (int c = 1; c <= chart.size; ++c) {
            covariance += u.value[r] * errors.covariance.entry[r][c] * v.value[c];
        }
    }
    return covariance;
}

namespace {

// For a very negative x the exponential overflows to infinity and the result is 0, so the bound
// still lies within 0..1.
double logistic(double x) {
    return 1 / (1 + std::exp(-x));
}

}  // namespace

Interval logitInterval(double estimate, double variance, double z) {
    return logitIntervalOfParts(estimate, 1 - estimate, variance, z);
}

Interval logitIntervalOfParts(double estimate, double complement, double variance, double z) {
    Interval interval;
    // The negated comparisons also turn away arguments that are not numbers. An estimate of
    // exactly 1 passes here because it may be rounded while its separate complement is still above
    // 0.
    if (!(estimate > 0 && estimate <= 1) || !(complement > 0) || !(variance >= 0) ||
        !std::isfinite(variance)) {
        return interval;
    }
    // d logit(f) / df = 1 / (f (1 - f)): the standard error on the logit scale.
    const double centre = std::log(estimate) - std::log(complement);
    // Estimate 0.5 with variance 0.01 gives 1.96 * 0.1 / 0.25 = 0.784 around a centre of 0, hence
    // about 0.313 to 0.687.
    const double half = z * std::sqrt(variance) / (estimate * complement);
    interval.available = true;
    interval.lower = variance == 0 ? estimate : logistic(centre - half);
    interval.upper = variance == 0 ? estimate : logistic(centre + half);
    return interval;
}

Interval logitIntervalOn(double estimate, double variance, double lower, double upper, double z) {
    const double width = upper - lower;
    // Variance scales with the square of the width: on -1..1 an estimate of 0 with variance 0.04
    // becomes 0.5 with 0.01.
    Interval interval = logitInterval((estimate - lower) / width, variance / (width * width), z);
    if (interval.available) {
        interval.lower = lower + width * interval.lower;
        interval.upper = lower + width * interval.upper;
    }
    return interval;
}

Interval percentileInterval(std::vector<double> values) {
    // This must come before the sort, whose ordering is undefined with values that are not
    // numbers.
    values.erase(
        std::remove_if(values.begin(), values.end(), [](double v) { return std::isnan(v); }),
        values.end());
    Interval interval;
    if (values.size() < 2) {
        return interval;
    }
    std::sort(values.begin(), values.end());
    // Type 7: the quantile q lies at position (n - 1) q of the sorted values,
    // between the two order statistics around it.
    const auto quantile = [&](double q) {
        // With five values the lower quantile sits at 4 * 0.025 = 0.1, a tenth of the way from the
        // first to the second.
        const double position = static_cast<double>(values.size() - 1) * q;
        const auto below = static_cast<std::size_t>(std::floor(position));
        const std::size_t above = std::min(below + 1, values.size() - 1);
        const double share = position - static_cast<double>(below);
        return values[below] + share * (values[above] - values[below]);
    };
    interval.available = true;
    interval.lower = quantile(0.025);
    interval.upper = quantile(0.975);
    return interval;
}

EstimateIntervals logitEstimateIntervals(const ClassDesign& design, const Estimates& estimates,
                                         const StandardErrors& errors) {
    EstimateIntervals intervals;
    if (errors.failed) {
        return intervals;
    }
    const int c = classCount(design);
    // A standard error below 0 is a negative variance left unrooted: no interval.
    const auto variance = [](double se) { return se >= 0 ? se * se : std::nan(""); };
    for (int j = 1; j <= c; ++j) {
        // Skipped entries keep their default, unavailable interval.
        if (c > 1 && !design.prevalenceFixed[j] && !errors.prevalenceOnBoundary[j]) {
            intervals.prevalence[j] =
                logitInterval(estimates.prevalence[j], variance(errors.prevalence[j]));
        }
        if (!design.probabilityFixed[j] && !errors.probabilityOnBoundary[j]) {
            intervals.probability[j] =
                logitInterval(estimates.positiveProbability[j], variance(errors.probability[j]));
        }
    }
    return intervals;
}

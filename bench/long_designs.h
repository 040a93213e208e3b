#pragma once

// The two long designs the benchmarks time: N = 3, C = 3 with two
// prevalences fixed at 0.3 and counts in the millions (47,261 passes), and
// N = 12, C = 5 on a binomial sample of a million cases (22,818 passes).

#include <cmath>
#include <vector>

/// Counts of scores 0..3 in the millions.
inline const std::vector<double> FIXED_PREVALENCE_COUNTS = {1e6, 3e6, 3e6, 1e6};
/// The constraint file of that design: prevalences 0.3, 0.3 and free; free probabilities.
inline const char* const FIXED_PREVALENCE_CONSTRAINTS = "0.3 0.3 -1\r\n-1 -1 -1\r\n";

/// A million cases of a binomial with N = 12 and p = 0.4, rounded to whole cases.
inline std::vector<double> binomialSampleCounts() {
    std::vector<double> counts(13);
    double coefficient = 1;
    for (int k = 0; k <= 12; ++k) {
        coefficient = k == 0 ? 1 : coefficient * (12 - k + 1) / k;
        counts[k] = std::round(1e6 * coefficient * std::pow(0.4, k) * std::pow(0.6, 12 - k));
    }
    return counts;
}

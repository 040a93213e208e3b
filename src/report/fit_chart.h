#pragma once

// A chart of fitted models as a standalone SVG document: one panel per
// model (small multiples on a common frequency scale), each with the
// observed frequencies of scores 0..N as bars, the expected frequencies as a
// line with points, and each class's share (its prevalence times its
// binomial, times the cases) as a thin line in the class's colour; axes with
// ticks and labels, a legend and the title above the panels.
//
// Elements carry a class attribute saying what they show, so that a reader
// (or a test) can find them: rect.observed (one per score and panel),
// polyline.expected and circle.expected-point, polyline.class-share (one per
// class and panel, with data-class="j").

#include <string>
#include <vector>

/// One fitted model.
struct FitPanel {
    int classes = 0;                               ///< C, the number of latent classes
    int trials = 0;                                ///< N: scores run 0..N
    std::string caption;                           ///< heading of the panel, e.g. "C = 2"
    std::vector<double> observed;                  ///< cases with score k, k = 0..N
    std::vector<double> expected;                  ///< expected cases with score k
    std::vector<std::vector<double>> classShares;  ///< [j][k]: expected cases of class j+1, score k
};

/// The whole chart.
struct FitChart {
    std::string title;             ///< the run title (any bytes; shown as text)
    std::vector<FitPanel> panels;  ///< one per model, in the order shown
};

/// The SVG document, UTF-8, ending in a line feed. Bytes of the title that are
/// not UTF-8, and control characters, are shown as U+FFFD.
std::string fitChartSvg(const FitChart& chart);

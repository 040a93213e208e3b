#pragma once

// A chart of fitted models as a standalone SVG document: one section per
// data file, each with one panel per model (small multiples on the section's
// own frequency scale). A panel shows the observed frequencies of scores
// 0..N as bars, the expected frequencies as a line with points, and each
// class's share (its prevalence times its binomial, times the cases) as a
// thin line in the colour of the class's place; above the plot its caption
// and a small table of the classes, a fixed value marked "fixed". The legend
// and the title come first. A model of several panels (its cells of each
// number of trials) has a row of its own.
//
// Elements carry a class attribute saying what they show, so that a reader
// (or a test) can find them: g.section (one per data file), g.panel (with
// data-classes="C", and data-best="1" on the marked one's), rect.best-row
// (around the row of a marked model of several panels), rect.observed (one
// per score and panel), polyline.expected and circle.expected-point,
// polyline.class-share (one per class and panel, with data-class="j"),
// g.caption (every text above a panel's plot); g.rules-panel (the decision
// rules of a model, data-classes="C"), with polyline.rules-curve (one per
// number of trials, data-trials="n") and circle.rule-point (data-at-least="k",
// data-best="1" on the rule of the highest J).
//
// Every text is kept inside the picture: one that would run past its room
// is cut and ends in an ellipsis, its width bounded from the font size as
// for the widest of the usual sans-serif fonts (textWidthBound).

#include <optional>
#include <string>
#include <vector>

/// One fitted model.
struct FitPanel {
    int classes = 0;                     ///< C, the number of latent classes
    int trials = 0;                      ///< N: scores run 0..N
    std::string caption;                 ///< first line of the heading, e.g. "C = 2"
    std::string figures;                 ///< second line, e.g. "log L -652.874, SBC 1340.21"
    bool best = false;                   ///< marked as the model to prefer (the lowest SBC)
    std::vector<double> observed;        ///< cases with score k, k = 0..N
    std::vector<double> expected;        ///< expected cases with score k
    std::vector<double> prevalence;      ///< [j]: class j+1's prevalence, for its table
    std::vector<double> probability;     ///< [j]: class j+1's P(positive)
    std::vector<bool> prevalenceFixed;   ///< [j]: class j+1's prevalence is a fixed value
    std::vector<bool> probabilityFixed;  ///< [j]: class j+1's P(positive) is a fixed value
    /// The name of the score axis; empty: "score (positive outcomes of N)".
    std::string axisName;
    std::vector<std::vector<double>> classShares;  ///< [j][k]: expected cases of class j+1, score k
};

/// The decision rules "k or more of n positive" of one number of trials n:
/// each rule a point (1 - specificity, sensitivity).
struct RulesCurve {
    int trials = 0;                     ///< n
    std::vector<double> falsePositive;  ///< [k - 1]: 1 - specificity of the rule k
    std::vector<double> sensitivity;    ///< [k - 1]: its sensitivity
    int best = 0;                       ///< k of the rule of the highest Youden J; 0 for none
};

/// The rules of one model: sensitivity against 1 - specificity.
struct RulesPanel {
    int classes = 0;                 ///< C of the model
    std::string caption;             ///< first line, e.g. "rules of C = 2"
    std::string figures;             ///< second line, e.g. "positive: class 2"
    std::vector<RulesCurve> curves;  ///< one per number of trials
};

/// The models of one data file, drawn on a frequency scale of their own.
struct FitSection {
    std::string heading;           ///< shown above the panels; "" for none
    std::vector<FitPanel> panels;  ///< in the order shown
    /// Panels of one model each, side by side on a row of their own (its
    /// cells of each n; the lowest SBC frames and marks the row); 1: one
    /// panel per model, up to three models on a row.
    int panelsPerModel = 1;
    /// The decision rules of one of the models, drawn after the panels.
    std::optional<RulesPanel> rules;
};

/// The whole chart.
struct FitChart {
    std::string title;                 ///< the run title (any bytes; shown as text)
    std::vector<FitSection> sections;  ///< in the order shown
};

/// The SVG document, UTF-8, ending in a line feed. Bytes of the title that are
/// not UTF-8, and control characters, are shown as U+FFFD.
std::string fitChartSvg(const FitChart& chart);

/// An upper bound of the width of text drawn at fontSize (bold or not),
/// from a width per character: 0.45 em for the narrow ones (i, l, ., blank
/// ...), 1.15 em for m, w, M, W and the like, 0.9 em for other capitals,
/// 0.75 em for the other ASCII characters and 1.2 em for any other.
double textWidthBound(const std::string& text, double fontSize);

/// text cut to the longest start (whole characters) that, followed by "…",
/// fits in width at fontSize; text itself when it fits.
std::string textFittedTo(const std::string& text, double fontSize, double width);

#include "cli/fit_plot.h"

#include <algorithm>
#include <numeric>

#include "cli/number_text.h"
#include "report/fit_chart.h"

namespace {

/// The classes 1..C of the record in the order of their P(positive), the
/// lowest first; ties keep the fit's order.
std::vector<int> classesByProbability(const FitRecord& record) {
    std::vector<int> order(static_cast<std::size_t>(record.classes()));
    std::iota(order.begin(), order.end(), 1);
    const double* probability = record.fit.estimates.positiveProbability;
    std::stable_sort(order.begin(), order.end(),
                     [probability](int a, int b) { return probability[a] < probability[b]; });
    return order;
}

/// One model's panel: the counts, the expected frequencies and each class's
/// joint probability of every score times the cases, the classes in the
/// order of their P(positive).
FitPanel panelOf(const DataFileResult& data, const FitRecord& record, bool best) {
    const ScoreTable& table = data.table;
    FitPanel panel;
    panel.classes = record.classes();
    panel.trials = trialCount(table);
    panel.caption = "C = " + std::to_string(record.classes());
    panel.figures = "log L " + fixedNumberText(record.fit.statistics.logLikelihood, 3) + ", SBC " +
                    fixedNumberText(record.criteria.sbc, 2);
    panel.best = best;
    for (int k = 0; k <= trialCount(table); ++k) {
        panel.observed.push_back(table.count[k]);
        panel.expected.push_back(expectedFrequency(record, table, k));
    }
    for (int j : classesByProbability(record)) {
        panel.prevalence.push_back(record.fit.estimates.prevalence[j]);
        panel.probability.push_back(record.fit.estimates.positiveProbability[j]);
        std::vector<double> share;
        for (int k = 0; k <= trialCount(table); ++k) {
            share.push_back(record.fit.probabilities.joint[k][j] * table.totalCases);
        }
        panel.classShares.push_back(share);
    }
    return panel;
}

/// The fitted models of one data file, the one with the lowest SBC marked
/// when there are several to choose from.
FitSection sectionOf(const DataFileResult& result) {
    FitSection section;
    const int best = lowestSbcModel(result.models);
    const auto fitted = std::count_if(result.models.begin(), result.models.end(),
                                      [](const FitRecord& record) { return record.fitted(); });
    for (std::size_t i = 0; i < result.models.size(); ++i) {
        if (result.models[i].fitted()) {
            const bool marked = fitted > 1 && static_cast<int>(i) == best;
            section.panels.push_back(panelOf(result, result.models[i], marked));
        }
    }
    return section;
}

}  // namespace

std::optional<std::string> fitPlotSvg(const std::vector<DataFileResult>& results) {
    FitChart chart;
    for (const DataFileResult& result : results) {
        FitSection section = sectionOf(result);
        if (!section.panels.empty()) {
            section.heading = result.file + ": " + result.title;
            chart.title = chart.sections.empty() ? result.title : "talven fit";
            chart.sections.push_back(section);
        }
    }
    if (chart.sections.empty()) {
        return std::nullopt;
    }
    if (chart.sections.size() == 1) {
        chart.sections.front().heading.clear();
    }
    return fitChartSvg(chart);
}

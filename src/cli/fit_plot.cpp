#include "cli/fit_plot.h"

#include "cli/number_text.h"
#include "report/fit_chart.h"

namespace {

/// "C = 3, log L -652.874".
std::string captionOf(const FitRecord& record) {
    return "C = " + std::to_string(record.classes()) + ", log L " +
           fixedNumberText(record.fit.statistics.logLikelihood, 3);
}

/// One model's panel: the counts, the expected frequencies and each class's
/// joint probability of every score times the cases.
FitPanel panelOf(const DataFileResult& data, const FitRecord& record) {
    const ScoreTable& table = data.table;
    FitPanel panel;
    panel.classes = record.classes();
    panel.trials = trialCount(table);
    panel.caption = captionOf(record);
    for (int k = 0; k <= trialCount(table); ++k) {
        panel.observed.push_back(table.count[k]);
        panel.expected.push_back(expectedFrequency(record, table, k));
    }
    for (int j = 1; j <= record.classes(); ++j) {
        std::vector<double> share;
        for (int k = 0; k <= trialCount(table); ++k) {
            share.push_back(record.fit.probabilities.joint[k][j] * table.totalCases);
        }
        panel.classShares.push_back(share);
    }
    return panel;
}

}  // namespace

std::string fitPlotSvg(const std::vector<DataFileResult>& results) {
    FitChart chart;
    const DataFileResult* first = nullptr;
    bool severalData = false;
    for (const DataFileResult& result : results) {
        for (const FitRecord& record : result.models) {
            if (record.fitted()) {
                severalData = severalData || (first != nullptr && first != &result);
                first = first != nullptr ? first : &result;
            }
        }
    }
    if (first != nullptr) {
        chart.title = severalData ? "talven fit" : first->title;
    }
    for (const DataFileResult& result : results) {
        for (const FitRecord& record : result.models) {
            if (!record.fitted()) {
                continue;
            }
            FitPanel panel = panelOf(result, record);
            if (severalData) {
                panel.caption = result.title + ": " + panel.caption;
            }
            chart.panels.push_back(panel);
        }
    }
    return fitChartSvg(chart);
}

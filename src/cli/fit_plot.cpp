#include "cli/fit_plot.h"

#include <algorithm>
#include <numeric>

#include "api/number_text.h"
#include "api/rules_text.h"
#include "report/fit_chart.h"
#include "statistics/cell_statistics.h"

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
        panel.prevalenceFixed.push_back(prevalenceFixed(record, j));
        panel.probabilityFixed.push_back(probabilityFixed(record, j));
        std::vector<double> share;
        for (int k = 0; k <= trialCount(table); ++k) {
            share.push_back(record.fit.probabilities.joint[k][j] * table.totalCases);
        }
        panel.classShares.push_back(share);
    }
    return panel;
}

/// Cells of at most this many numbers of trials get a panel per n, a model's
/// side by side on a row of their own; more are pooled over n into one
/// panel per model.
constexpr std::size_t MOST_PANELS_PER_MODEL = 4;

/// One model's panel of cells: the observed and expected cases and each
/// class's expected cases of every score k, summed over the numbers of
/// trials n (`only` 0), or of the cells of n = `only` alone.
FitPanel cellsPanelOf(const DataFileResult& data, const FitRecord& record, bool best, int only) {
    const TrialsTable& table = *data.trials;
    const std::vector<CasesCell> grid = cellGrid(table);
    const CellPosteriors posteriors = cellPosteriors(table, record.classes(), record.fit.estimates);
    const std::vector<int> order = classesByProbability(record);
    FitPanel panel;
    panel.classes = record.classes();
    panel.trials = only != 0 ? only : table.largestTrials;
    panel.caption = "C = " + std::to_string(record.classes()) +
                    (only != 0                 ? ", n = " + std::to_string(only)
                     : table.groups.size() > 1 ? ", all n"
                                               : "");
    panel.figures = "log L " + fixedNumberText(record.fit.statistics.logLikelihood, 3) + ", SBC " +
                    fixedNumberText(record.criteria.sbc, 2);
    panel.best = best;
    const std::size_t scores = static_cast<std::size_t>(panel.trials) + 1;
    panel.observed.assign(scores, 0);
    panel.expected.assign(scores, 0);
    panel.classShares.assign(order.size(), std::vector<double>(scores, 0));
    for (const TrialsGroup& group : table.groups) {
        if (only != 0 && group.trials != only) {
            continue;
        }
        for (int k = 0; k <= group.trials; ++k) {
            const long cell = group.firstGridCell + k;
            const double expected = record.cells->expected[static_cast<std::size_t>(cell)];
            panel.observed[static_cast<std::size_t>(k)] +=
                grid[static_cast<std::size_t>(cell)].cases;
            panel.expected[static_cast<std::size_t>(k)] += expected;
            for (std::size_t i = 0; i < order.size(); ++i) {
                panel.classShares[i][static_cast<std::size_t>(k)] +=
                    expected * posteriors.of(cell, order[i]);
            }
        }
    }
    for (int j : order) {
        panel.prevalence.push_back(record.fit.estimates.prevalence[j]);
        panel.probability.push_back(record.fit.estimates.positiveProbability[j]);
        panel.prevalenceFixed.push_back(prevalenceFixed(record, j));
        panel.probabilityFixed.push_back(probabilityFixed(record, j));
    }
    // Pooled over several n, a score k gathers the cases of k positives of
    // any number of trials.
    if (only == 0 && table.groups.size() > 1) {
        panel.axisName = "score k, pooled over n = " + std::to_string(table.groups.front().trials) +
                         " to " + std::to_string(table.groups.back().trials);
    }
    return panel;
}

/// The panels of one model of cells: one per n when they are few, else
/// one pooled over n.
void addCellsPanels(const DataFileResult& data, const FitRecord& record, bool best,
                    std::vector<FitPanel>& panels) {
    const std::vector<TrialsGroup>& groups = data.trials->groups;
    if (groups.size() <= 1 || groups.size() > MOST_PANELS_PER_MODEL) {
        panels.push_back(cellsPanelOf(data, record, best, 0));
        return;
    }
    for (const TrialsGroup& group : groups) {
        panels.push_back(cellsPanelOf(data, record, best, group.trials));
    }
}

/// A rater-specific model's panel: along the axis the raters 1..n, the
/// cases each rated 1 (bars), the model's expected ones (the line) and
/// each class's share of them, prevalence x the rater's P(positive) in the
/// class x the cases it rated; the table beside gives each class's mean
/// P(positive) over the raters. Classes in the order of that mean.
FitPanel raterPanelOf(const DataFileResult& data, const FitRecord& record, bool best) {
    const RaterRecord& raters = *record.raters;
    const int count = raters.design.raters;
    FitPanel panel;
    panel.classes = record.classes();
    panel.trials = count - 1;
    panel.caption = "C = " + std::to_string(record.classes()) + ", raters";
    panel.figures = "log L " + fixedNumberText(raters.fit.logLikelihood, 3) + ", SBC " +
                    fixedNumberText(record.criteria.sbc, 2);
    panel.best = best;
    panel.axisName =
        "rater, 0 to " + std::to_string(count - 1) + " in the file's order: cases rated 1";
    std::vector<double> rated(static_cast<std::size_t>(count), 0);
    panel.observed.assign(static_cast<std::size_t>(count), 0);
    for (const RatingPattern& pattern : data.patterns->patterns) {
        for (int r = 0; r < count; ++r) {
            if (((pattern.observed >> r) & 1u) != 0) {
                rated[static_cast<std::size_t>(r)] += pattern.cases;
                panel.observed[static_cast<std::size_t>(r)] +=
                    ((pattern.positive >> r) & 1u) != 0 ? pattern.cases : 0;
            }
        }
    }
    std::vector<int> order(static_cast<std::size_t>(record.classes()));
    std::iota(order.begin(), order.end(), 1);
    std::vector<double> mean(static_cast<std::size_t>(record.classes()) + 1, 0);
    for (int j = 1; j <= record.classes(); ++j) {
        for (int r = 0; r < count; ++r) {
            mean[static_cast<std::size_t>(j)] += raters.fit.estimates.probability[j][r] / count;
        }
    }
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return mean[static_cast<std::size_t>(a)] < mean[static_cast<std::size_t>(b)];
    });
    panel.expected.assign(static_cast<std::size_t>(count), 0);
    for (int j : order) {
        std::vector<double> share;
        bool fixed = false;
        for (int r = 0; r < count; ++r) {
            const double cases = raters.fit.estimates.prevalence[j] *
                                 raters.fit.estimates.probability[j][r] *
                                 rated[static_cast<std::size_t>(r)];
            share.push_back(cases);
            panel.expected[static_cast<std::size_t>(r)] += cases;
            fixed = fixed || raters.design.probabilityFixed[j][r];
        }
        panel.classShares.push_back(share);
        panel.prevalence.push_back(raters.fit.estimates.prevalence[j]);
        panel.probability.push_back(mean[static_cast<std::size_t>(j)]);
        panel.prevalenceFixed.push_back(false);
        panel.probabilityFixed.push_back(fixed);
    }
    return panel;
}

/// The decision rules of a model as points (1 - specificity, sensitivity),
/// one curve per number of trials; none when it has no rules.
std::optional<RulesPanel> rulesPanelOf(const FitRecord& record) {
    if (!record.accuracy || !record.accuracy->rules.positive.named) {
        return std::nullopt;
    }
    const DecisionRules& rules = record.accuracy->rules;
    RulesPanel panel;
    panel.classes = record.classes();
    panel.caption = "Rules of C = " + std::to_string(record.classes()) + ": k or more positive";
    panel.figures = "positive: class " + positiveClassesText(rules.positive, record.classes()) +
                    ", prevalence " + fixedNumberText(rules.prevalence, 3);
    for (const RuleTable& table : rules.tables) {
        RulesCurve curve;
        curve.trials = table.trials;
        for (const DecisionRule& rule : table.rules) {
            curve.falsePositive.push_back(1 - rule.specificity);
            curve.sensitivity.push_back(rule.sensitivity);
            curve.best = rule.best ? rule.atLeast : curve.best;
        }
        panel.curves.push_back(curve);
    }
    return panel;
}

/// The fitted models of one data file, the one with the lowest SBC marked
/// when there are several to choose from, and that model's rules.
FitSection sectionOf(const DataFileResult& result) {
    FitSection section;
    // With rater-specific models among them, every model's SBC is of the
    // rating patterns, so that the lowest is chosen among comparable ones.
    std::vector<FitRecord> compared = result.models;
    const bool raters =
        std::any_of(result.models.begin(), result.models.end(),
                    [](const FitRecord& record) { return record.model == ClassModel::RATERS; });
    if (raters) {
        for (FitRecord& record : compared) {
            record.criteria = reportedCriteria(record, result);
        }
    }
    const int best = lowestSbcModel(compared);
    const auto fitted = std::count_if(result.models.begin(), result.models.end(),
                                      [](const FitRecord& record) { return record.fitted(); });
    for (std::size_t i = 0; i < result.models.size(); ++i) {
        if (result.models[i].fitted()) {
            const bool marked = fitted > 1 && static_cast<int>(i) == best;
            const std::size_t first = section.panels.size();
            if (result.models[i].model == ClassModel::RATERS && result.models[i].raters &&
                result.patterns) {
                section.panels.push_back(raterPanelOf(result, result.models[i], marked));
            } else if (ofCells(result)) {
                addCellsPanels(result, result.models[i], marked, section.panels);
                const std::size_t groups = result.trials->groups.size();
                if (groups > 1 && groups <= MOST_PANELS_PER_MODEL) {
                    section.panelsPerModel = static_cast<int>(groups);
                }
            } else {
                section.panels.push_back(panelOf(result, result.models[i], marked));
            }
            for (std::size_t p = first;
                 raters && result.models[i].model == ClassModel::EQUAL && p < section.panels.size();
                 ++p) {
                section.panels[p].figures =
                    "log L " + fixedNumberText(reportedLogLikelihood(result.models[i], result), 3) +
                    ", SBC " + fixedNumberText(compared[i].criteria.sbc, 2);
            }
        }
    }
    if (best >= 0) {
        section.rules = rulesPanelOf(result.models[static_cast<std::size_t>(best)]);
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

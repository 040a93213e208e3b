/*
 * Turns the decision rules stored in fitted records into aligned plain text. rulesText picks the
 * models to show, writes a block for each through modelRules, and closes with one line of kappas.
 * Within a block, ruleTable prints each table, and shownRules first decides which of its rows
 * appear. Nothing is estimated here: the figures are read from the records and rounded for print.
 * The helpers dereference a model's accuracy figures unchecked, so they rely on rulesText having
 * dropped the models without them.
 */
#include "api/rules_text.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "api/number_text.h"
#include "api/record_readers.h"

namespace {

/// A figure of 3 decimals with its interval: "0.946 (0.873, 0.978)"; the
/// figure alone where it has none.
std::string withInterval(double value, const Interval& ci) {
    std::string text = fixedNumberText(value, 3);
    if (ci.available) {
        text += " (" + fixedNumberText(ci.lower, 3) + ", " + fixedNumberText(ci.upper, 3) + ")";
    }
    return text;
}

// Text already as wide as the column comes back whole, never cut. The comparison comes before the
// subtraction because the sizes are unsigned and a negative difference would wrap to a huge count
// of blanks.
std::string padded(const std::string& text, std::size_t width, bool left = false) {
    const std::string blanks(width > text.size() ? width - text.size() : 0, ' ');
    return left ? text + blanks : blanks + text;
}

/// Rules a table of the text shows at most: of more trials, the rules
/// around the best J (the JSON and the CSV have all).
constexpr std::size_t MOST_RULES_SHOWN = 21;

/// The first and one past the last rule shown: all, or MOST_RULES_SHOWN
/// around the best.
std::pair<std::size_t, std::size_t> shownRules(const RuleTable& table) {
    const std::size_t count = table.rules.size();
    if (count <= MOST_RULES_SHOWN) {
        return {0, count};
    }
    // With several rules flagged best the last one counts; with none flagged the window starts at
    // the first rule.
    std::size_t best = 0;
    for (std::size_t i = 0; i < count; ++i) {
        best = table.rules[i].best ? i : best;
    }
    const std::size_t half = MOST_RULES_SHOWN / 2;
    // The window is centred on the best rule, then held inside the table at both ends. Of 50 rules
    // with the best at index 30, first is min(20, 29) = 20 and indices 20 to 40 are shown; with
    // the best at index 47, min(37, 29) = 29 gives 29 to 49; with it at index 4, the window starts
    // at 0. The test against half keeps the unsigned difference from wrapping.
    const std::size_t first = std::min(best > half ? best - half : 0, count - MOST_RULES_SHOWN);
    return {first, first + MOST_RULES_SHOWN};
}

/// One table of rules: a header and a row per k, each column as wide as
/// its widest cell, the best J's row marked '*'.
std::string ruleTable(const RuleTable& table, bool given) {
    std::vector<std::vector<std::string>> rows = {
        {"k", "sensitivity", "specificity", "PPV", "NPV", "J", "called"}};
    const auto [first, last] = shownRules(table);
    for (std::size_t i = first; i < last; ++i) {
        const DecisionRule& r = table.rules[i];
        rows.push_back({std::to_string(r.atLeast), withInterval(r.sensitivity, r.sensitivityCi),
                        withInterval(r.specificity, r.specificityCi),
                        fixedNumberText(given ? r.givenPpv : r.ppv, 3),
                        fixedNumberText(given ? r.givenNpv : r.npv, 3),
                        fixedNumberText(r.youden, 3), fixedNumberText(r.calledPositive, 3)});
    }
    // Widths can be settled only once every row exists, so the cells are collected first and
    // padded in a second pass. The header counts too.
    std::vector<std::size_t> widths(rows.front().size(), 0);
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            widths[c] = std::max(widths[c], row[c].size());
        }
    }
    std::string text;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Row 0 is the header, so printed row i belongs to rule first + i - 1 of the table.
        const bool best = i > 0 && table.rules[first + i - 1].best;
        std::string line = best ? "*" : " ";
        for (std::size_t c = 0; c < rows[i].size(); ++c) {
            // The figures with intervals are aligned left, so that their
            // figures line up; the others right.
            line += (c == 0 ? "" : "  ") + padded(rows[i][c], widths[c], c == 1 || c == 2);
        }
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        text += line + "\n";
    }
    // An empty table never gets here, since 0 < 0 is false; so indexing first and last - 1 is
    // within range.
    if (last - first < table.rules.size()) {
        text += "  k = " + std::to_string(table.rules[first].atLeast) + " to " +
                std::to_string(table.rules[last - 1].atLeast) + " of 1 to " +
                std::to_string(table.trials) + " shown; every rule in JSON and --rules-csv\n";
    }
    return text;
}

std::string classesWord(int classes) {
    return std::to_string(classes) + (classes == 1 ? " class" : " classes");
}

std::string modelRules(const FitRecord& model) {
    const AccuracyFigures& figures = *model.accuracy;
    const DecisionRules& rules = figures.rules;
    if (!rules.positive.named) {
        return classesWord(model.classes()) + ": no decision rules: " + rules.positive.note + "\n";
    }
    // NaN stands for no prevalence given. This one flag chooses both the PPV and NPV columns and
    // the wording of the closing note, which must agree.
    const bool given = !std::isnan(rules.givenPrevalence);
    // Classes are numbered from 1, so the count covers entries 1 to classes and passes over entry
    // 0.
    const int positives = static_cast<int>(std::count(
        rules.positive.positive + 1, rules.positive.positive + model.classes() + 1, true));
    std::string text = classesWord(model.classes()) + ": decision rules \"k or more of " +
                       (rules.tables.size() == 1 ? std::to_string(rules.tables.front().trials)
                                                 : std::string("n")) +
                       " positive\"\n";
    text += std::string("  positive: ") + (positives == 1 ? "class " : "classes ") +
            positiveClassesText(rules.positive, model.classes()) + ", prevalence " +
            withInterval(rules.prevalence, rules.prevalenceCi) + "\n";
    for (const RuleTable& table : rules.tables) {
        if (rules.tables.size() > 1) {
            text += "  n = " + std::to_string(table.trials) + "\n";
        }
        text += ruleTable(table, given);
    }
    text += std::string("* highest J; 95 % intervals; PPV and NPV at ") +
            (given ? "the prevalence given, " + fixedNumberText(rules.givenPrevalence, 3)
                   : "the prevalence estimated") +
            "\n";
    return text;
}

// One-class models and those whose kappa is NaN are left out of the line; the kappa of the data,
// or "none", is written regardless.
std::string kappaLine(const std::vector<const FitRecord*>& shown, const FleissKappa& kappa) {
    std::string text = "Fleiss' kappa of the data: ";
    text += kappa.available ? fixedNumberText(kappa.kappa, 3) + " (se " +
                                  fixedNumberText(kappa.standardError, 3) + ")"
                            : "none";
    for (const FitRecord* model : shown) {
        if (model->classes() > 1 && !std::isnan(model->accuracy->modelKappa)) {
            text += "; of " + classesWord(model->classes()) + ": " +
                    withInterval(model->accuracy->modelKappa, model->accuracy->modelKappaCi);
        }
    }
    return text + "\n";
}

}  // namespace

std::string positiveClassesText(const PositiveClasses& positive, int classes) {
    std::string text;
    for (int j = 1; j <= classes; ++j) {
        if (positive.positive[j]) {
            if (!text.empty()) {
                text += ' ';  // not " " + ...: the false -Wrestrict of GCC 12 at -O3
            }
            text += std::to_string(j);
        }
    }
    return text;
}

std::string rulesText(const std::vector<FitRecord>& models, const FleissKappa& kappa, bool all) {
    std::vector<const FitRecord*> shown;
    const int best = lowestSbcModel(models);
    for (std::size_t i = 0; i < models.size(); ++i) {
        // The index is compared as an int so that a negative result, meaning no lowest SBC,
        // matches no model. Without `all`, a best model lacking accuracy figures is not replaced
        // by the next best.
        if (models[i].accuracy && (all || static_cast<int>(i) == best)) {
            shown.push_back(&models[i]);
        }
    }
    // The kappa of the data is dropped as well when no model is shown.
    if (shown.empty()) {
        return "";
    }
    std::string text;
    for (const FitRecord* model : shown) {
        text += '\n';  // not "\n" + ...: the false -Wrestrict of GCC 12 at -O3
        text += modelRules(*model);
    }
    return text + kappaLine(shown, kappa);
}

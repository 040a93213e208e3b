/*
 * Flattens the nested decision rules into CSV text: models, then their tables by number of trials,
 * then the rules of each table. Each rule is gathered as a list of text cells, which csvLine joins
 * into one line. The header is a fixed string apart from the code that fills the cells, so a
 * column added, dropped or moved in one must change in the other too.
 */
#include "cli/rules_csv.h"

#include <utility>

#include "api/number_text.h"
#include "api/rules_text.h"
#include "cli/csv_output.h"

namespace {

/// The bounds of an interval as two cells; empty where it has none.
void addInterval(std::vector<std::string>& row, const Interval& ci) {
    // Two cells are added even without an interval, or the later cells of the row would slide
    // under the wrong headings.
    row.push_back(ci.available ? shortestNumberText(ci.lower) : "");
    row.push_back(ci.available ? shortestNumberText(ci.upper) : "");
}

std::string csvLine(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // Appended piece by piece: GCC 12 at -O3 takes the insertion of
        // const char* + std::string for an overlapping copy (a false
        // -Wrestrict).
        if (i > 0) {
            line += ',';
        }
        line += csvField(fields[i]);
    }
    return line + "\n";
}

}  // namespace

std::string rulesCsvHeader() {
    return "file,classes,positive_classes,trials,at_least,sensitivity,sensitivity_lower,"
           "sensitivity_upper,specificity,specificity_lower,specificity_upper,ppv,ppv_lower,"
           "ppv_upper,npv,npv_lower,npv_upper,ppv_given,ppv_given_lower,ppv_given_upper,"
           "npv_given,npv_given_lower,npv_given_upper,youden,youden_lower,youden_upper,"
           "called_positive,called_positive_lower,called_positive_upper,best,"
           "sensitivity_boot_lower,sensitivity_boot_upper,specificity_boot_lower,"
           "specificity_boot_upper\n";
}

std::string rulesCsvRows(const std::string& file, const std::vector<FitRecord>& models) {
    std::string rows;
    for (const FitRecord& model : models) {
        // The first test guards the dereference in the second. A model skipped here adds no row,
        // so the result is empty when no model qualifies.
        if (!model.accuracy || !model.accuracy->rules.positive.named) {
            continue;
        }
        const DecisionRules& rules = model.accuracy->rules;
        for (const RuleTable& table : rules.tables) {
            for (const DecisionRule& r : table.rules) {
                std::vector<std::string> row = {
                    file, std::to_string(model.classes()),
                    positiveClassesText(rules.positive, model.classes()),
                    std::to_string(table.trials), std::to_string(r.atLeast)};
                // The order is the header's. The pointers refer to intervals inside r, which
                // outlives this array.
                const std::pair<double, const Interval*> figures[] = {
                    {r.sensitivity, &r.sensitivityCi},
                    {r.specificity, &r.specificityCi},
                    {r.ppv, &r.ppvCi},
                    {r.npv, &r.npvCi},
                    {r.givenPpv, &r.givenPpvCi},
                    {r.givenNpv, &r.givenNpvCi},
                    {r.youden, &r.youdenCi},
                    {r.calledPositive, &r.calledPositiveCi}};
                // Each figure gives three cells, so a row has 5 + 8 * 3 + 1 + 4 = 34, as many as
                // the header names.
                for (const auto& [value, ci] : figures) {
                    row.push_back(shortestNumberText(value));
                    addInterval(row, *ci);
                }
                row.push_back(r.best ? "true" : "false");
                // Only bounds here: the estimates they belong to already stand in the sensitivity
                // and specificity cells.
                addInterval(row, r.sensitivityBoot);
                addInterval(row, r.specificityBoot);
                rows += csvLine(row);
            }
        }
    }
    return rows;
}

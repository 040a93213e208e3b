#include "analysis_route.h"

#include <string>

#include "analysis/table_analysis.h"
#include "analysis/task_runner.h"
#include "data_cells.h"
#include "estimation/model_setup.h"

namespace {

/// Why cells that the analysis cannot fit yet are refused.
std::string unsupportedCells(const std::vector<CasesCell>& cells) {
    const int trials = commonTrials(cells);
    const std::string range = "the fits take cases of one number of trials from " +
                              std::to_string(MIN_TRIALS) + " to " + std::to_string(MAX_TRIALS) +
                              " for now";
    if (trials == 0) {
        return "cases with different numbers of trials (up to " +
               std::to_string(largestTrials(cells)) + ") are not supported yet: " + range;
    }
    return "cases of " + std::to_string(trials) + " trials are not supported yet: " + range;
}

/// The records of the choices on the table of one number of trials, as
/// `talven fit` makes those of a data file.
Outcome<AnalysedData> analyseScoreTable(const ScoreTable& table,
                                        const std::vector<ModelChoice>& models,
                                        const AnalysisOptions& options) {
    std::vector<ClassDesign> designs;
    for (const ModelChoice& model : models) {
        if (model.fixedValues) {
            designs.push_back(*model.fixedValues);
        } else if (!needsConstraints(trialCount(table), model.classes)) {
            designs.push_back(unconstrainedDesign(model.classes));
        }
    }
    const Outcome<std::vector<FitRecord>> records = analyseTable(table, designs, options);
    Outcome<AnalysedData> analysed;
    analysed.value.table = table;
    if (!records.ok()) {
        analysed.failure = records.failure;
        return analysed;
    }
    std::size_t next = 0;
    for (const ModelChoice& model : models) {
        if (next < records.value.size() && records.value[next].classes() == model.classes) {
            analysed.value.models.push_back(records.value[next]);
            ++next;
        } else {
            analysed.value.models.push_back(recordNeedingConstraints(model.classes));
        }
    }
    return analysed;
}

}  // namespace

// The one place where cells meet the analysis. Cells of one number of
// trials go to the score table's analysis; the analysis of cells with many
// numbers of trials is to take the rest here.
Outcome<AnalysedData> analyseCells(const std::vector<CasesCell>& cells,
                                   const std::vector<ModelChoice>& models,
                                   const AnalysisOptions& options) {
    const int trials = commonTrials(cells);
    if (trials < MIN_TRIALS || trials > MAX_TRIALS) {
        throw Refusal(unsupportedCells(cells));
    }
    const std::vector<double> counts = scoreCounts(cells, trials);
    return analyseScoreTable(makeScoreTable(trials, counts), models, options);
}

#include "analysis_route.h"

#include <string>

#include "analysis/cells_analysis.h"
#include "analysis/table_analysis.h"
#include "analysis/task_runner.h"
#include "data_cells.h"
#include "estimation/model_setup.h"

// The one place where cells meet the analysis: the core's analysis of
// cells, with the designs talven fit makes of a data file (fitModels of
// cli/fit_command.cpp).
Outcome<AnalysedData> analyseCells(const std::vector<CasesCell>& cells,
                                   const std::vector<ModelChoice>& models,
                                   const AnalysisOptions& options) {
    // The cells hold no information on more parameters than the trials of
    // their largest number of trials.
    const int trials = largestObservedTrials(cells);
    std::vector<ClassDesign> designs;
    for (const ModelChoice& model : models) {
        if (model.fixedValues) {
            designs.push_back(*model.fixedValues);
        } else if (!needsConstraints(trials, model.classes)) {
            designs.push_back(unconstrainedDesign(model.classes));
        }
    }
    Outcome<CellsAnalysis> analysis = analyseCells(cells, designs, options);
    Outcome<AnalysedData> analysed;
    analysed.value.cells = cells;
    if (!analysis.ok()) {
        analysed.failure = analysis.failure;
        return analysed;
    }
    if (analysis.value.scoreTable) {
        analysed.value.table = *analysis.value.scoreTable;
    } else {
        analysed.value.trials = std::move(analysis.value.trials);
    }
    const std::vector<FitRecord>& records = analysis.value.models;
    std::size_t next = 0;
    for (const ModelChoice& model : models) {
        if (next < records.size() && records[next].classes() == model.classes) {
            analysed.value.models.push_back(records[next]);
            ++next;
        } else {
            analysed.value.models.push_back(recordNeedingConstraints(model.classes));
        }
    }
    return analysed;
}

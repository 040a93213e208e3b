#include "analysis/cells_analysis.h"

#include <algorithm>

#include "analysis/bootstrap.h"
#include "analysis/many_starts.h"
#include "analysis/solution_checks.h"
#include "analysis/table_analysis.h"
#include "estimation/model_setup.h"

int largestObservedTrials(const std::vector<CasesCell>& cells) {
    int largest = 0;
    for (const CasesCell& cell : cells) {
        if (cell.cases > 0) {
            largest = std::max(largest, cell.trials);
        }
    }
    return largest;
}

Outcome<CellsAnalysis> analyseCells(const std::vector<CasesCell>& cells,
                                    const std::vector<ClassDesign>& designs,
                                    const AnalysisOptions& options,
                                    const ProgressCallback& progress) {
    Outcome<CellsAnalysis> outcome;
    Outcome<TrialsTable> table = trialsTableOf(cells);
    if (!table.ok()) {
        outcome.failure = table.failure;
        return outcome;
    }
    CellsAnalysis& analysis = outcome.value;
    analysis.trials = std::move(table.value);
    const std::vector<TrialsGroup>& groups = analysis.trials.groups;
    if (groups.size() == 1 && groups[0].trials >= MIN_TRIALS && groups[0].trials <= MAX_TRIALS) {
        const int trials = groups[0].trials;
        analysis.scoreTable = makeScoreTable(trials, scoreCounts(cells, trials));
        Outcome<std::vector<FitRecord>> records =
            analyseTable(*analysis.scoreTable, designs, options, progress);
        outcome.failure = records.failure;
        analysis.models = std::move(records.value);
        return outcome;
    }
    AnalysisOptions accelerated = options;
    accelerated.method = FitMethod::ACCELERATED;
    Outcome<std::vector<FitRecord>> fitted =
        fitFromManyStarts(analysis.trials, designs, accelerated, progress);
    if (!fitted.ok()) {
        outcome.failure = fitted.failure;
        return outcome;
    }
    addSolutionWarnings(fitted.value, analysis.trials);
    Outcome<std::vector<FitRecord>> records =
        bootstrapModels(analysis.trials, std::move(fitted.value), designs, accelerated, progress);
    outcome.failure = records.failure;
    analysis.models = std::move(records.value);
    return outcome;
}

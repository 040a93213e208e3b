#include "analysis/cells_analysis.h"

#include <algorithm>

#include "analysis/accuracy_figures.h"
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

std::optional<ScoreTable> scoreTableOfCells(const std::vector<CasesCell>& cells) {
    int trials = 0;
    for (const CasesCell& cell : cells) {
        if (cell.cases > 0) {
            if (trials != 0 && cell.trials != trials) {
                return std::nullopt;
            }
            trials = cell.trials;
        }
    }
    if (trials < MIN_TRIALS || trials > MAX_TRIALS) {
        return std::nullopt;
    }
    return makeScoreTable(trials, scoreCounts(cells, trials));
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
    analysis.scoreTable = scoreTableOfCells(cells);
    analysis.kappa = fleissKappa(cells);
    if (analysis.scoreTable) {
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
    if (records.ok()) {
        addAccuracyFigures(records.value, analysis.trials, accelerated);
    }
    analysis.models = std::move(records.value);
    return outcome;
}

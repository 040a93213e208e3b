/*
 * Turns cells of cases into one trials table, fits the designs to it and gathers the table, the
 * records and Fleiss' kappa. A table that cannot be made ends the analysis before anything is
 * fitted.
 */
#include "analysis/cells_analysis.h"

#include <algorithm>

#include "analysis/table_analysis.h"

int largestObservedTrials(const std::vector<CasesCell>& cells) {
    int largest = 0;
    for (const CasesCell& cell : cells) {
        // Cells without cases are passed over: 0 cases at 12 trials beside 5 cases at 4 give 4.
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
    Outcome<TrialsTable> table = analysisTableOf(cells);
    if (!table.ok()) {
        outcome.failure = table.failure;
        return outcome;
    }
    CellsAnalysis& analysis = outcome.value;
    analysis.trials = std::move(table.value);
    analysis.scoreTable = analysis.trials.scores;
    analysis.kappa = fleissKappa(cells);
    Outcome<std::vector<FitRecord>> records =
        analyseTable(analysis.trials, designs, options, progress);
    // When the fits fail, models stays empty although the table and kappa are filled in.
    outcome.failure = records.failure;
    if (records.ok()) {
        analysis.models = std::move(records.value);
    }
    return outcome;
}

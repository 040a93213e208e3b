/*
 * Analyses one table by one of two routes chosen from the options. The short route fits each
 * design once, in order, on the calling thread; the other hands the designs to fitFromManyStarts
 * and passes its records on to bootstrapModels. Both routes add solution warnings before accuracy
 * figures.
 */
#include "analysis/table_analysis.h"

#include "analysis/accuracy_figures.h"
#include "analysis/bootstrap.h"
#include "analysis/many_starts.h"
#include "analysis/solution_checks.h"
#include "estimation/model_setup.h"

Outcome<std::vector<FitRecord>> analyseTable(const TrialsTable& table,
                                             const std::vector<ClassDesign>& designs,
                                             const AnalysisOptions& given,
                                             const ProgressCallback& progress) {
    AnalysisOptions options = given;
    // After this switch the classic branch below can dereference table.scores without a test of
    // its own.
    if (!table.scores) {
        options.method = FitMethod::ACCELERATED;
    }
    if (options.method == FitMethod::CLASSIC && options.randomStarts <= 0 &&
        options.replicates <= 0) {
        Outcome<std::vector<FitRecord>> outcome;
        for (const ClassDesign& design : designs) {
            const Outcome<FitResult> fit =
                fitModel(*table.scores, design, startValues(design), options.fit);
            // The outcome is passed on without testing it, so one design's failed fit does not
            // keep the later designs from being fitted.
            outcome.value.push_back(fitRecord(table, design, fit));
            outcome.value.back().convergence.emPasses = usualStartPasses(fit);
        }
        addSolutionWarnings(outcome.value, table);
        addAccuracyFigures(outcome.value, table, options);
        return outcome;
    }
    Outcome<std::vector<FitRecord>> fitted = fitFromManyStarts(table, designs, options, progress);
    if (!fitted.ok()) {
        return fitted;
    }
    // This comes before the bootstrap because the records are moved into that call.
    addSolutionWarnings(fitted.value, table);
    Outcome<std::vector<FitRecord>> records =
        bootstrapModels(table, std::move(fitted.value), designs, options, progress);
    if (records.ok()) {
        addAccuracyFigures(records.value, table, options);
    }
    return records;
}

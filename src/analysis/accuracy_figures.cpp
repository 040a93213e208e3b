#include "analysis/accuracy_figures.h"

#include "analysis/profile_intervals.h"
#include "statistics/agreement.h"
#include "statistics/cell_statistics.h"

namespace {

std::vector<int> trialsOf(const TrialsTable& table) {
    if (table.scores) {
        return {trialCount(*table.scores)};
    }
    std::vector<int> trials;
    for (const TrialsGroup& group : table.groups) {
        trials.push_back(group.trials);
    }
    return trials;
}

ClassificationQuality qualityOf(const TrialsTable& table, const FitRecord& record) {
    if (table.scores) {
        return classificationQuality(*table.scores, record.classes(), record.classification);
    }
    return classificationQuality(table,
                                 cellPosteriors(table, record.classes(), record.fit.estimates));
}

/// The bootstrap's refits with their classes as the record's are: in the
/// order of probability when nothing is fixed (as the records are put),
/// as they came when fixed values say which class is which.
std::vector<Estimates> replicatesOf(const FitRecord& record) {
    std::vector<Estimates> replicates;
    if (!record.bootstrap) {
        return replicates;
    }
    for (const Estimates& refit : record.bootstrap->refits) {
        replicates.push_back(
            record.design.constraintsInUse ? refit : orderedByProbability(record.classes(), refit));
    }
    return replicates;
}

}  // namespace

AccuracyFigures accuracyFigures(const TrialsTable& table, const FitRecord& record,
                                const AccuracyOptions& options, const AnalysisOptions& fitOptions) {
    AccuracyFigures figures;
    const int c = record.classes();
    const Estimates& e = record.fit.estimates;
    figures.intervals = logitEstimateIntervals(record.design, e, record.errors);
    for (int j = 1; j <= c; ++j) {
        if (c > 1 && !record.design.prevalenceFixed[j] && record.errors.prevalenceOnBoundary[j]) {
            figures.intervals.prevalence[j] =
                profileIntervalAtBound(table, record, {true, j}, fitOptions);
            figures.prevalenceProfiled[j] = true;
        }
        if (!record.design.probabilityFixed[j] && record.errors.probabilityOnBoundary[j]) {
            figures.intervals.probability[j] =
                profileIntervalAtBound(table, record, {false, j}, fitOptions);
            figures.probabilityProfiled[j] = true;
        }
    }
    const PositiveClasses positive = options.positiveClasses.empty()
                                         ? defaultPositiveClasses(c, e)
                                         : givenPositiveClasses(c, e, options.positiveClasses);
    figures.rules =
        decisionRules(trialsOf(table), c, e, record.errors, positive, options.prevalence);
    // The figures on a bound because a probability is: their intervals run
    // to their values at the far ends of the probabilities' profile intervals.
    Estimates atEnds = e;
    bool anyEnd = false;
    for (int j = 1; j <= c; ++j) {
        const Interval& ci = figures.intervals.probability[j];
        if (figures.probabilityProfiled[j] && ci.available) {
            atEnds.positiveProbability[j] = e.positiveProbability[j] < 0.5 ? ci.upper : ci.lower;
            anyEnd = true;
        }
    }
    if (anyEnd) {
        addBoundIntervals(figures.rules, c, atEnds);
    }
    addPercentileIntervals(figures.rules, c, replicatesOf(record));
    const ModelKappa kappa = modelKappa(c, e);
    figures.modelKappa = kappa.kappa;
    figures.modelKappaCi = logitInterval(kappa.kappa, deltaVariance(kappa.gradient, record.errors));
    figures.quality = qualityOf(table, record);
    figures.icl = integratedCompletedLikelihood(record.criteria.sbc, figures.quality);
    return figures;
}

void addAccuracyFigures(std::vector<FitRecord>& records, const TrialsTable& table,
                        const AnalysisOptions& options) {
    if (!options.accuracy.figures) {
        return;
    }
    for (FitRecord& record : records) {
        if (record.fitted()) {
            record.accuracy = accuracyFigures(table, record, options.accuracy, options);
        }
    }
}

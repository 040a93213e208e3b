#include "analysis/accuracy_figures.h"

#include "analysis/profile_intervals.h"
#include "analysis/task_runner.h"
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

/// The free parameters of a record whose estimates lie on their bounds,
/// which take the profile likelihood's intervals: the prevalences of two or
/// more classes, the probabilities, in class order.
std::vector<ParameterOfClass> profiledParameters(const FitRecord& record) {
    std::vector<ParameterOfClass> parameters;
    const int c = record.classes();
    for (int j = 1; j <= c; ++j) {
        if (c > 1 && !record.design.prevalenceFixed[j] && record.errors.prevalenceOnBoundary[j]) {
            parameters.push_back({true, j});
        }
        if (!record.design.probabilityFixed[j] && record.errors.probabilityOnBoundary[j]) {
            parameters.push_back({false, j});
        }
    }
    return parameters;
}

/// The profile intervals of one record, made beforehand.
struct ProfiledIntervals {
    std::vector<ParameterOfClass> parameters;
    std::vector<Interval> intervals;  ///< of each parameter, in its order
    Interval at(const ParameterOfClass& parameter) const {
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            if (parameters[i].isPrevalence == parameter.isPrevalence &&
                parameters[i].classNumber == parameter.classNumber) {
                return intervals[i];
            }
        }
        return {};
    }
};

/// The figures of a record; its profile intervals from `profiled` when
/// given, else searched here.
AccuracyFigures figuresOn(const TrialsTable& table, const FitRecord& record,
                          const AccuracyOptions& options, const AnalysisOptions& fitOptions,
                          const ProfiledIntervals* profiled = nullptr) {
    AccuracyFigures figures;
    const int c = record.classes();
    const Estimates& e = record.fit.estimates;
    figures.intervals = logitEstimateIntervals(record.design, e, record.errors);
    for (const ParameterOfClass& parameter : profiledParameters(record)) {
        const Interval interval =
            profiled != nullptr ? profiled->at(parameter)
                                : profileIntervalAtBound(table, record, parameter, fitOptions);
        (parameter.isPrevalence ? figures.intervals.prevalence
                                : figures.intervals.probability)[parameter.classNumber] = interval;
        (parameter.isPrevalence ? figures.prevalenceProfiled
                                : figures.probabilityProfiled)[parameter.classNumber] = true;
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

}  // namespace

AccuracyFigures accuracyFigures(const TrialsTable& table, const FitRecord& record,
                                const AccuracyOptions& options, const AnalysisOptions& fitOptions) {
    return figuresOn(table, record, options, fitOptions);
}

void addAccuracyFigures(std::vector<FitRecord>& records, const TrialsTable& table,
                        const AnalysisOptions& options) {
    if (!options.accuracy.figures) {
        return;
    }
    // Every profile of every record is a task of its own on the threads
    // (each with its own seed, so the intervals do not depend on them);
    // when the threads cannot be had, they are searched here one by one.
    std::vector<ProfiledIntervals> profiled(records.size());
    std::vector<std::pair<std::size_t, ParameterOfClass>> tasks;
    for (std::size_t r = 0; r < records.size(); ++r) {
        if (records[r].fitted()) {
            profiled[r].parameters = profiledParameters(records[r]);
            for (const ParameterOfClass& parameter : profiled[r].parameters) {
                tasks.emplace_back(r, parameter);
            }
        }
    }
    const Outcome<std::vector<Interval>> intervals =
        runTasks<Interval>(tasks.size(), options.threads, [&](std::size_t t) {
            return profileIntervalAtBound(table, records[tasks[t].first], tasks[t].second, options);
        });
    if (intervals.ok()) {
        for (std::size_t t = 0; t < tasks.size(); ++t) {
            profiled[tasks[t].first].intervals.push_back(intervals.value[t]);
        }
    }
    for (std::size_t r = 0; r < records.size(); ++r) {
        if (records[r].fitted()) {
            records[r].accuracy = figuresOn(table, records[r], options.accuracy, options,
                                            intervals.ok() ? &profiled[r] : nullptr);
        }
    }
}

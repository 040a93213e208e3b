/*
 * Builds the record that reports one fitted model. A FitResult is first wrapped as a ModelFit with
 * its design and convergence, recordOfFit then settles the status, and completedRecord adds the
 * null model, standard errors, information criteria and classification, working from the table and
 * the figures already in the record. Whether the table carries scores decides between the score
 * table's arithmetic and that of the cells. Rater models skip this path: their figures are copied
 * from a finished RaterRecord, with NaN in several fields that have no counterpart there.
 */
#include "analysis/fit_record.h"

#include <algorithm>
#include <limits>

#include "estimation/analytic_derivatives.h"
#include "estimation/model_setup.h"
#include "statistics/cell_statistics.h"

// The order of the tests sets the status: a failure outranks a limit, and a limit outranks
// negative degrees of freedom, so a fit stopped at a limit with -1 degrees of freedom is STOPPED,
// not NOT_IDENTIFIED. The ModelFit part is copied before any test, so a failed record keeps its
// design and convergence.
FitRecord recordOfFit(const Outcome<ModelFit>& outcome) {
    FitRecord record;
    static_cast<ModelFit&>(record) = outcome.value;
    if (!outcome.ok()) {
        record.status = ModelStatus::FAILED;
        record.failure = outcome.failure;
    } else if (endedAtLimit(record.convergence.ending)) {
        record.status = ModelStatus::STOPPED;
    } else {
        // Exactly 0 degrees of freedom still counts as CONVERGED.
        record.status = record.fit.statistics.degreesOfFreedom < 0 ? ModelStatus::NOT_IDENTIFIED
                                                                   : ModelStatus::CONVERGED;
    }
    return record;
}

namespace {

/// How the loop's stop ends a fit.
FitEnding endingOfStop(FitStop stop) {
    // CALLER shares the return after the switch; with no default label, a compiler can warn when a
    // new FitStop value is left out here.
    switch (stop) {
        case FitStop::CRITERION:
            return FitEnding::CRITERION;
        case FitStop::PASS_LIMIT:
            return FitEnding::PASS_LIMIT;
        case FitStop::CALLER:
            break;
    }
    return FitEnding::STOPPED_BY_USER;
}

}  // namespace

// Fills the value even when the fit failed, so that the failure travels with the design and the
// evaluations spent. The largest gradient is not set here, as it needs the table;
// classicConvergence adds it.
Outcome<ModelFit> classicFit(const ClassDesign& design, const Outcome<FitResult>& outcome) {
    Outcome<ModelFit> fit;
    fit.failure = outcome.failure;
    fit.value.design = design;
    fit.value.fit = outcome.value;
    fit.value.convergence.method = FitMethod::CLASSIC;
    fit.value.convergence.evaluations = outcome.value.evaluations;
    fit.value.convergence.steps = static_cast<long>(outcome.value.passes);
    fit.value.convergence.ending = endingOfStop(outcome.value.stop);
    return fit;
}

FitRecord recordOfFit(const ClassDesign& design, const Outcome<FitResult>& outcome) {
    return recordOfFit(classicFit(design, outcome));
}

// No fit stands behind this record: beyond the design and the status, everything keeps its
// default.
FitRecord recordNeedingConstraints(int classes) {
    FitRecord record;
    record.design = unconstrainedDesign(classes);
    record.status = ModelStatus::NEEDS_CONSTRAINTS;
    return record;
}

namespace {

/// A parameter whose bound is within this gain of log L per case counts as
/// on it, as the accelerated fit and the polish take it.
constexpr double BOUND_GAIN_PER_CASE = 1e-12;

// Needs the fitted LR chi-square in the record, against which the null model is set. False means
// that the record has been turned into FAILED and should get no further figures.
bool addScoreNullModel(FitRecord& record, const ScoreTable& table) {
    const Outcome<NullModel> null = nullModel(table, record.fit.statistics.lrChiSquare);
    record.null = null.value;
    if (!null.ok()) {
        record.status = ModelStatus::FAILED;
        record.failure = null.failure;
        return false;
    }
    return true;
}

bool addCellNullModel(FitRecord& record, const TrialsTable& table) {
    const Outcome<CellNullModel> null = cellNullModel(table, record.fit.statistics.lrChiSquare);
    // Resetting first leaves any field not assigned below at its default rather than at an earlier
    // value.
    record.null = NullModel{};
    record.null.pooledProbability = null.value.pooledProbability;
    // The float field loses digits of a large chi-square (16777217 becomes 16777216);
    // doubleNullLrChiSquare below keeps the full value.
    record.null.nullLrChiSquare = static_cast<float>(null.value.lrChiSquare);
    record.null.normedFitIndex = null.value.normedFitIndex;
    record.null.doubleNullLrChiSquare = null.value.lrChiSquare;
    record.null.doubleNormedFitIndex = null.value.normedFitIndex;
    if (!null.ok()) {
        record.status = ModelStatus::FAILED;
        record.failure = null.failure;
        return false;
    }
    return true;
}

/// The convergence of a fit to cells, which the accelerated method makes.
Convergence cellsConvergence(const TrialsTable& table, const ClassDesign& design,
                             const Outcome<FitResult>& outcome) {
    Convergence convergence;
    convergence.method = FitMethod::ACCELERATED;
    convergence.evaluations = outcome.value.evaluations;
    convergence.ending = outcome.value.stop == FitStop::PASS_LIMIT ? FitEnding::EVALUATION_LIMIT
                                                                   : FitEnding::GRADIENT;
    // The gradient is taken at the estimates, so a failed fit leaves it at its default.
    if (outcome.ok()) {
        convergence.largestGradient = largestGradientAt(table, design, outcome.value.estimates);
    }
    return convergence;
}

}  // namespace

bool addNullModel(FitRecord& record, const TrialsTable& table) {
    return table.scores ? addScoreNullModel(record, *table.scores)
                        : addCellNullModel(record, table);
}

void addStandardErrors(FitRecord& record, const TrialsTable& table, StandardErrorMethod method) {
    record.errors = standardErrors(table, record.design, record.fit.estimates, method);
}

void addInformationCriteria(FitRecord& record, const TrialsTable& table) {
    record.criteria = informationCriteria(record.fit.statistics.logLikelihood,
                                          freeParameterTotal(record.design), table.totalCases);
}

// With scores, the classification comes from the fit's stored probabilities and must precede the
// entropy, which is computed from it. Without scores, the posteriors are worked out afresh from
// the estimates, the classification is left untouched, and the expected cases of the cells are
// stored as CellsFigures.
void addClassification(FitRecord& record, const TrialsTable& table) {
    const int classes = record.classes();
    if (table.scores) {
        record.classification =
            classify(trialCount(*table.scores), classes, record.fit.probabilities);
        record.entropyR2 = entropyR2(*table.scores, classes, record.classification);
        return;
    }
    record.entropyR2 = cellEntropyR2(table, cellPosteriors(table, classes, record.fit.estimates));
    record.cells = CellsFigures{expectedCellCases(table, classes, record.fit.estimates)};
}

double largestGradientAt(const TrialsTable& table, const ClassDesign& design,
                         const Estimates& estimates) {
    const Outcome<ModelDerivatives> d =
        modelDerivatives(table, classCount(design), estimates, false);
    // The bound tolerance grows with the data: 500 cases give 1e-12 * 500 = 5e-10 of log L. NaN
    // marks a gradient that could not be computed, which 0 would pass off as a perfect end.
    return d.ok() ? largestFreeGradient(design, estimates, d.value,
                                        BOUND_GAIN_PER_CASE * table.totalCases)
                  : std::numeric_limits<double>::quiet_NaN();
}

// Reuses classicFit for the method, counts and ending, so both report a stop alike, and adds the
// gradient when there are estimates to take it at.
Convergence classicConvergence(const TrialsTable& table, const ClassDesign& design,
                               const Outcome<FitResult>& outcome) {
    Convergence convergence = classicFit(design, outcome).value.convergence;
    if (outcome.ok()) {
        convergence.largestGradient = largestGradientAt(table, design, outcome.value.estimates);
    }
    return convergence;
}

FitRecord completedRecord(const TrialsTable& table, const Outcome<ModelFit>& fit,
                          StandardErrorMethod errorsMethod) {
    FitRecord record = recordOfFit(fit);
    // The short circuit keeps the null model away from a record without a fit. If the null model
    // itself fails, the record returns as FAILED, still with its estimates but without the figures
    // added below.
    if (!record.fitted() || !addNullModel(record, table)) {
        return record;
    }
    addStandardErrors(record, table, errorsMethod);
    addInformationCriteria(record, table);
    addClassification(record, table);
    return record;
}

FitRecord fitRecord(const TrialsTable& table, const ClassDesign& design,
                    const Outcome<FitResult>& outcome, StandardErrorMethod errorsMethod) {
    Outcome<ModelFit> fit = classicFit(design, outcome);
    // Replaces the convergence classicFit has just set, since a fit to cells without a score table
    // must be reported as ACCELERATED.
    fit.value.convergence = table.scores ? classicConvergence(table, design, outcome)
                                         : cellsConvergence(table, design, outcome);
    return completedRecord(table, fit, errorsMethod);
}

// Maps a finished rater fit onto the common record. The design holds only the counts of fixed and
// free parameters, not the fixed values themselves; those stay in the RaterRecord attached at the
// end.
FitRecord fitRecordOfRaters(const RaterRecord& raters, int randomStarts) {
    const double none = std::numeric_limits<double>::quiet_NaN();
    FitRecord record;
    record.model = ClassModel::RATERS;
    record.design = unconstrainedDesign(raters.design.classes);
    record.design.constraintsInUse = fixedRaterProbabilities(raters.design) > 0;
    record.design.fixedProbabilityCount =
        static_cast<float>(fixedRaterProbabilities(raters.design));
    record.design.freeParameterCount = static_cast<float>(raters.freeParameters);
    // Any status other than FITTED and NEEDS_CONSTRAINTS becomes FAILED.
    record.status = raters.status == RaterStatus::FITTED ? ModelStatus::CONVERGED
                    : raters.status == RaterStatus::NEEDS_CONSTRAINTS
                        ? ModelStatus::NEEDS_CONSTRAINTS
                        : ModelStatus::FAILED;
    if (raters.status == RaterStatus::FAILED) {
        record.failure = Failure{FailureKind::LIKELIHOOD_NOT_A_NUMBER,
                                 FailureStep::FINAL_STATISTICS, NO_FAILURE_POSITION, "", 0};
    }
    // Covers every slot from 0 to MAX_CLASSES, not just the classes in use, so that no default can
    // be read as an estimated probability.
    for (int j = 0; j <= MAX_CLASSES; ++j) {
        record.fit.estimates.positiveProbability[j] = none;
        record.errors.probability[j] = none;
    }
    record.null.normedFitIndex = none;
    record.null.doubleNormedFitIndex = none;
    record.null.doubleNullLrChiSquare = none;
    record.null.pooledProbability = none;
    // Without a converged fit, the prevalences, statistics, criteria and starts keep their
    // defaults.
    if (record.status == ModelStatus::CONVERGED) {
        const int classes = raters.design.classes;
        for (int j = 1; j <= classes; ++j) {
            record.fit.estimates.prevalence[j] = raters.fit.estimates.prevalence[j];
            record.errors.prevalence[j] = raters.errors.prevalence[j];
            record.errors.prevalenceOnBoundary[j] = raters.errors.prevalenceOnBound[j];
        }
        record.errors.failed = raters.errors.failed;
        record.fit.evaluations = raters.fit.evaluations;
        record.fit.statistics.logLikelihood = raters.fit.logLikelihood;
        record.fit.statistics.lrChiSquare = raters.patternFit.g2;
        record.fit.statistics.pearsonChiSquare = raters.patternFit.pearson;
        record.fit.statistics.degreesOfFreedom = raters.patternFit.degreesOfFreedom;
        record.criteria = raters.criteria;
        record.entropyR2 = raters.entropyR2;
        record.convergence.method = FitMethod::ACCELERATED;
        // Newton steps are counted here but not in fit.evaluations above: 40 evaluations and 3
        // steps give 43 here and 40 there.
        record.convergence.evaluations = raters.fit.evaluations + raters.fit.newtonSteps;
        record.convergence.largestGradient = raters.fit.largestGradient;
        record.convergence.ending = raters.fit.flat ? FitEnding::FLAT : FitEnding::GRADIENT;
        StartsSummary starts;
        starts.random = randomStarts;
        starts.bestLogLikelihood = raters.fit.logLikelihood;
        starts.reachedBest = raters.startsAtBest;
        // The usual start and the starts from the tied fit and from the fit
        // of one class fewer count as starts from other fits.
        starts.fromFewerClasses = std::max(0, raters.starts - randomStarts - 1);
        starts.standardStartLogLikelihood = raters.usualStartLogLikelihood;
        // How far the usual start ended below the best log L, never negative: -1002.5 against
        // -1000 gives 2.5, so the usual start falls short, while a gap of up to 1e-6 still counts
        // as reaching the best.
        starts.standardStartDistance =
            std::max(0.0, raters.fit.logLikelihood - raters.usualStartLogLikelihood);
        starts.standardStartIsBest = starts.standardStartDistance <= 1e-6;
        starts.explainedDistance = 1e-6;
        starts.standardStartFallsShort = !starts.standardStartIsBest;
        record.starts = starts;
    }
    // Attached whatever the status, so a failed or unfitted record still carries its rater
    // details.
    record.raters = raters;
    return record;
}

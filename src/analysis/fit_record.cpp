#include "analysis/fit_record.h"

#include "estimation/analytic_derivatives.h"
#include "estimation/model_setup.h"
#include "statistics/cell_statistics.h"

FitRecord recordOfFit(const ClassDesign& design, const Outcome<FitResult>& outcome) {
    FitRecord record;
    record.design = design;
    record.fit = outcome.value;
    if (!outcome.ok()) {
        record.status = ModelStatus::FAILED;
        record.failure = outcome.failure;
    } else if (outcome.value.stop == FitStop::PASS_LIMIT) {
        record.status = ModelStatus::STOPPED;
    } else {
        record.status = outcome.value.statistics.degreesOfFreedom < 0 ? ModelStatus::NOT_IDENTIFIED
                                                                      : ModelStatus::CONVERGED;
    }
    return record;
}

FitRecord recordNeedingConstraints(int classes) {
    FitRecord record;
    record.design = unconstrainedDesign(classes);
    record.status = ModelStatus::NEEDS_CONSTRAINTS;
    return record;
}

bool addNullModel(FitRecord& record, const ScoreTable& table) {
    const Outcome<NullModel> null = nullModel(table, record.fit.statistics.lrChiSquare);
    record.null = null.value;
    if (!null.ok()) {
        record.status = ModelStatus::FAILED;
        record.failure = null.failure;
        return false;
    }
    return true;
}

void addStandardErrors(FitRecord& record, const ScoreTable& table, StandardErrorMethod method) {
    record.errors = method == StandardErrorMethod::ANALYTIC
                        ? analyticStandardErrors(table, record.design, record.fit.estimates)
                        : standardErrors(table, record.design, record.fit.estimates);
}

void addInformationCriteria(FitRecord& record, const ScoreTable& table) {
    record.criteria = informationCriteria(record.fit.statistics.logLikelihood,
                                          freeParameterTotal(record.design), table.totalCases);
}

void addClassification(FitRecord& record, const ScoreTable& table) {
    record.classification = classify(trialCount(table), record.classes(), record.fit.probabilities);
    record.entropyR2 = entropyR2(table, record.classes(), record.classification);
}

/// A parameter whose bound is within this gain of log L per case counts as
/// on it, as the accelerated fit and the polish take it.
constexpr double BOUND_GAIN_PER_CASE = 1e-12;

namespace {

template <class Table>
double largestGradientOn(const Table& table, const ClassDesign& design,
                         const Estimates& estimates) {
    const Outcome<ModelDerivatives> d =
        modelDerivatives(table, classCount(design), estimates, false);
    return d.ok() ? largestFreeGradient(design, estimates, d.value,
                                        BOUND_GAIN_PER_CASE * table.totalCases)
                  : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

double largestGradientAt(const ScoreTable& table, const ClassDesign& design,
                         const Estimates& estimates) {
    return largestGradientOn(table, design, estimates);
}

double largestGradientAt(const TrialsTable& table, const ClassDesign& design,
                         const Estimates& estimates) {
    return largestGradientOn(table, design, estimates);
}

Convergence classicConvergence(const ScoreTable& table, const ClassDesign& design,
                               const Outcome<FitResult>& outcome) {
    Convergence convergence;
    convergence.method = FitMethod::CLASSIC;
    convergence.evaluations = outcome.value.evaluations;
    switch (outcome.value.stop) {
        case FitStop::CRITERION:
            convergence.ending = FitEnding::CRITERION;
            break;
        case FitStop::PASS_LIMIT:
            convergence.ending = FitEnding::PASS_LIMIT;
            break;
        case FitStop::CALLER:
            convergence.ending = FitEnding::STOPPED_BY_USER;
            break;
    }
    if (outcome.ok()) {
        convergence.largestGradient = largestGradientAt(table, design, outcome.value.estimates);
    }
    return convergence;
}

FitRecord fitRecord(const ScoreTable& table, const ClassDesign& design,
                    const Outcome<FitResult>& outcome, StandardErrorMethod errorsMethod) {
    FitRecord record = recordOfFit(design, outcome);
    record.convergence = classicConvergence(table, design, outcome);
    if (!record.fitted() || !addNullModel(record, table)) {
        return record;
    }
    addStandardErrors(record, table, errorsMethod);
    addInformationCriteria(record, table);
    addClassification(record, table);
    return record;
}

bool addNullModel(FitRecord& record, const TrialsTable& table) {
    const Outcome<CellNullModel> null = cellNullModel(table, record.fit.statistics.lrChiSquare);
    record.null = NullModel{};
    record.null.pooledProbability = null.value.pooledProbability;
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

void addStandardErrors(FitRecord& record, const TrialsTable& table) {
    record.errors = standardErrors(table, record.design, record.fit.estimates);
}

void addInformationCriteria(FitRecord& record, const TrialsTable& table) {
    record.criteria = informationCriteria(record.fit.statistics.logLikelihood,
                                          freeParameterTotal(record.design), table.totalCases);
}

void addClassification(FitRecord& record, const TrialsTable& table) {
    const int classes = record.classes();
    record.entropyR2 = cellEntropyR2(table, cellPosteriors(table, classes, record.fit.estimates));
    record.cells = CellsFigures{expectedCellCases(table, classes, record.fit.estimates)};
}

FitRecord fitRecord(const TrialsTable& table, const ClassDesign& design,
                    const Outcome<FitResult>& outcome, StandardErrorMethod) {
    FitRecord record = recordOfFit(design, outcome);
    record.convergence.method = FitMethod::ACCELERATED;
    record.convergence.evaluations = outcome.value.evaluations;
    record.convergence.ending = outcome.value.stop == FitStop::PASS_LIMIT
                                    ? FitEnding::EVALUATION_LIMIT
                                    : FitEnding::GRADIENT;
    if (outcome.ok()) {
        record.convergence.largestGradient =
            largestGradientAt(table, design, outcome.value.estimates);
    }
    if (!record.fitted() || !addNullModel(record, table)) {
        return record;
    }
    addStandardErrors(record, table);
    addInformationCriteria(record, table);
    addClassification(record, table);
    return record;
}

#include "analysis/fit_record.h"

#include "estimation/model_setup.h"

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

void addStandardErrors(FitRecord& record, const ScoreTable& table) {
    record.errors = standardErrors(table, record.design, record.fit.estimates);
}

void addInformationCriteria(FitRecord& record, const ScoreTable& table) {
    record.criteria = informationCriteria(record.fit.statistics.logLikelihood,
                                          freeParameterTotal(record.design), table.totalCases);
}

void addClassification(FitRecord& record, const ScoreTable& table) {
    record.classification = classify(trialCount(table), record.classes(), record.fit.probabilities);
    record.entropyR2 = entropyR2(table, record.classes(), record.classification);
}

FitRecord fitRecord(const ScoreTable& table, const ClassDesign& design,
                    const Outcome<FitResult>& outcome) {
    FitRecord record = recordOfFit(design, outcome);
    if (!record.fitted() || !addNullModel(record, table)) {
        return record;
    }
    addStandardErrors(record, table);
    addInformationCriteria(record, table);
    addClassification(record, table);
    return record;
}

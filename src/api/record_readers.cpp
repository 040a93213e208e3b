/*
 * Derives what the outputs show from a finished FitRecord, without changing it. Enum values become
 * fixed words, and figures are held back as nullopt where the record's flags say there is nothing
 * to show. The standard error readers build on the fixed-parameter readers, so a parameter
 * reported as fixed has no standard error. Class and score indexes are used unchecked, so the
 * caller must keep them within the record's arrays.
 */
#include "api/record_readers.h"

#include "report/failure_message.h"

std::string statusText(const FitRecord& record) {
    switch (record.status) {
        case ModelStatus::CONVERGED:
            return "converged";
        case ModelStatus::NOT_IDENTIFIED:
            return "not identified";
        case ModelStatus::NEEDS_CONSTRAINTS:
            return "needs constraints";
        case ModelStatus::STOPPED:
            return "stopped";
        case ModelStatus::FAILED:
            // A failed model has no fixed word: it leaves the switch and gets the message of its
            // own failure.
            break;
    }
    return failureMessage(record.failure);
}

std::optional<long> shownIterations(const FitRecord& record) {
    if (!record.fitted() && record.status != ModelStatus::STOPPED) {
        return std::nullopt;
    }
    // The accelerated fit is counted in evaluations and the classic one in passes, so the two
    // counts are not in the same unit.
    if (record.convergence.method == FitMethod::ACCELERATED) {
        return record.convergence.evaluations;
    }
    return static_cast<long>(record.fit.passes);
}

std::string methodText(FitMethod method) {
    return method == FitMethod::ACCELERATED ? "accelerated" : "classic";
}

std::string fitEndingText(FitEnding ending) {
    switch (ending) {
        case FitEnding::CRITERION:
            return "criterion";
        case FitEnding::PASS_LIMIT:
            return "pass limit";
        case FitEnding::STOPPED_BY_USER:
            return "stopped by the user";
        case FitEnding::GRADIENT:
            return "gradient";
        case FitEnding::FLAT:
            return "flat maximum";
        case FitEnding::STEP_LIMIT:
            return "step limit";
        case FitEnding::EVALUATION_LIMIT:
            return "evaluation limit";
        case FitEnding::FEWER_CLASSES:
            break;
    }
    return "fewer classes";
}

std::string standardErrorMethodText(StandardErrorMethod method) {
    return method == StandardErrorMethod::ANALYTIC ? "analytic" : "numerical";
}

bool prevalenceFixed(const FitRecord& record, int j) {
    // constraintsInUse is tested first, so the per-class flags are read only when constraints
    // apply to this model.
    return record.design.constraintsInUse && record.design.prevalenceFixed[j];
}

bool probabilityFixed(const FitRecord& record, int j) {
    return record.design.constraintsInUse && record.design.probabilityFixed[j];
}

std::optional<double> prevalenceError(const FitRecord& record, int j) {
    // The failed flag comes first, so the per-class figures are not consulted when the computation
    // failed as a whole. Any single reason is enough to withhold the figure.
    if (record.errors.failed || prevalenceFixed(record, j) ||
        record.errors.prevalenceOnBoundary[j] || record.errors.prevalenceDerived[j] ||
        dependentVarianceNegative(record.errors, j)) {
        return std::nullopt;
    }
    return record.errors.prevalence[j];
}

std::optional<double> probabilityError(const FitRecord& record, int j) {
    if (record.errors.failed || probabilityFixed(record, j) ||
        record.errors.probabilityOnBoundary[j]) {
        return std::nullopt;
    }
    return record.errors.probability[j];
}

double expectedFrequency(const FitRecord& record, const ScoreTable& table, int k) {
    // The fitted proportion is scaled to the number of cases: 0.25 of 200 cases gives 50.
    return record.fit.probabilities.expectedProportion[k] * table.totalCases;
}

int lowestSbcModel(const std::vector<FitRecord>& models) {
    int best = -1;
    for (std::size_t i = 0; i < models.size(); ++i) {
        // best < 0 accepts the first fitted model and keeps models[-1] from being read. The strict
        // < leaves a tie with the earlier model: SBCs of 210, 205 and 205 give index 1.
        if (models[i].fitted() &&
            (best < 0 || models[i].criteria.sbc < models[best].criteria.sbc)) {
            best = static_cast<int>(i);
        }
    }
    return best;
}

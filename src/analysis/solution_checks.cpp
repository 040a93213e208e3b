#include "analysis/solution_checks.h"

#include <cmath>
#include <limits>

#include "analysis/bootstrap.h"
#include "analysis/many_starts.h"
#include "estimation/em_pass.h"

namespace {

/// The kernel log likelihood, sum of n_k ln e_k over the observed scores.
double kernelLogLikelihood(const ScoreTable& table, const ModelProbabilities& probabilities) {
    double sum = 0;
    for (int k = 0; k <= trialCount(table); ++k) {
        // A score without cases is skipped because its expected proportion may be 0, and 0 times
        // ln 0 is not a number, which would spoil the whole sum.
        if (table.count[k] != 0) {
            sum += table.count[k] * std::log(probabilities.expectedProportion[k]);
        }
    }
    return sum;
}

/// The log likelihood of C classes of some estimates, on the kernel the
/// merging compares: of a score table sum of n_k ln e_k, of cells the
/// likelihood of trials_model.h (minus infinity when a cell is impossible).
double mergeKernel(const TrialsTable& table, int classes, const Estimates& estimates) {
    if (table.scores) {
        return kernelLogLikelihood(*table.scores,
                                   modelProbabilities(*table.scores, classes, estimates));
    }
    const Outcome<double> logLikelihood = trialsLogLikelihood(table, classes, estimates);
    return logLikelihood.ok() ? logLikelihood.value : -std::numeric_limits<double>::infinity();
}

/// The log likelihood lost by merging classes a and b into one (prevalences
/// added, probability their prevalence-weighted mean); the other classes
/// keep their values.
double mergeLoss(const TrialsTable& table, const FitRecord& record, int a, int b) {
    const Estimates& e = record.fit.estimates;
    const int c = record.classes();
    Estimates merged;
    int to = 0;
    for (int j = 1; j <= c; ++j) {
        if (j == b) {
            continue;
        }
        ++to;
        merged.prevalence[to] = e.prevalence[j];
        merged.positiveProbability[to] = e.positiveProbability[j];
        if (j == a) {
            const double share = e.prevalence[a] + e.prevalence[b];
            merged.prevalence[to] = share;
            merged.positiveProbability[to] = share > 0
                                                 ? (e.prevalence[a] * e.positiveProbability[a] +
                                                    e.prevalence[b] * e.positiveProbability[b]) /
                                                       share
                                                 : e.positiveProbability[a];
        }
    }
    return mergeKernel(table, c, e) - mergeKernel(table, c - 1, merged);
}

/// Both parameters of a class are free: merging it changes the design.
bool freeClass(const ClassDesign& design, int j) {
    return !design.prevalenceFixed[j] && !design.probabilityFixed[j];
}

SolutionWarning coincidence(const FitRecord& record, int a, int b) {
    const Estimates& e = record.fit.estimates;
    SolutionWarning warning{SolutionWarningKind::CLASSES_COINCIDE};
    warning.classNumber = a;
    warning.otherClass = b;
    warning.classes = record.classes() - 1;
    warning.value = e.positiveProbability[a];
    warning.otherValue = e.positiveProbability[b];
    return warning;
}

/// The slack of log likelihoods logLikelihood[0..SLACK_PASSES], the fit's
/// and those of SLACK_PASSES more passes, each pass's rise taken against
/// `firstBefore` for the first (the fit's own on the passes' kernel).
double slackOfRises(const double* logLikelihood, double firstBefore) {
    double rises[SLACK_PASSES] = {};
    double risen = 0;
    for (int pass = 1; pass <= SLACK_PASSES; ++pass) {
        // Slot 0 may hold a log likelihood taken on another kernel (the score table's caller fills
        // it from the fit's statistics), so the first rise starts from firstBefore instead.
        const double before = pass == 1 ? firstBefore : logLikelihood[pass - 1];
        rises[pass - 1] = logLikelihood[pass] - before;
        risen += rises[pass - 1];
    }
    // Written as a negation so that a sum that is not a number also ends here with 0.
    if (!(risen > 0)) {
        return 0;
    }
    const double last = rises[SLACK_PASSES - 1];
    const double previous = rises[SLACK_PASSES - 2];
    // A ratio of 1 or more has no finite geometric sum, and a rise of 0 or less gives no usable
    // ratio.
    if (!(last > 0) || !(previous > 0) || last >= previous) {
        return risen;  // not yet shrinking steadily: only what was seen
    }
    // Rises of 0.4, 0.2 and 0.1 sum to 0.7; the rate is 0.1 / 0.2 = 0.5, the remaining series 0.1
    // * 0.5 / 0.5 = 0.1, and the slack 0.8.
    const double rate = last / previous;
    return risen + last * rate / (1 - rate);
}

/// The slack of a fit to cells: of their EM passes.
double cellsSlack(const TrialsTable& table, const ClassDesign& design, const FitResult& fit) {
    // Each pass gives the log likelihood of the estimates it starts from:
    // one pass more gives that of the last.
    double logLikelihood[SLACK_PASSES + 1] = {};
    Estimates estimates = fit.estimates;
    for (int pass = 0; pass <= SLACK_PASSES; ++pass) {
        const Outcome<TrialsPass> next = trialsEmPass(table, design, estimates);
        if (!next.ok()) {
            return 0;
        }
        logLikelihood[pass] = next.value.logLikelihood;
        estimates = next.value.next;
    }
    return slackOfRises(logLikelihood, logLikelihood[0]);
}

/// The slack of a fit to a score table: of the interactive loop's passes.
double scoreSlack(const ScoreTable& table, const ClassDesign& design, const FitResult& fit) {
    double logLikelihood[SLACK_PASSES + 1] = {fit.statistics.logLikelihood};
    Estimates estimates = fit.estimates;
    ModelProbabilities probabilities = fit.probabilities;
    for (int pass = 1; pass <= SLACK_PASSES; ++pass) {
        const Outcome<EmPassResult> next = emPass(table, design, estimates, probabilities);
        if (!next.ok()) {
            return 0;
        }
        estimates = next.value.estimates;
        probabilities = next.value.probabilities;
        logLikelihood[pass] = kernelLogLikelihood(table, probabilities);
    }
    // The passes' rises, measured on one kernel so that they compare.
    return slackOfRises(logLikelihood, kernelLogLikelihood(table, fit.probabilities));
}

}  // namespace

double convergenceSlack(const TrialsTable& table, const ClassDesign& design, const FitResult& fit) {
    return table.scores ? scoreSlack(*table.scores, design, fit) : cellsSlack(table, design, fit);
}

std::optional<SolutionWarning> standardErrorProblem(const StandardErrors& errors) {
    using K = SolutionWarningKind;
    if (errors.failed) {
        if (errors.singular) {
            return SolutionWarning{K::ERRORS_SINGULAR};
        }
        if (errors.failedParameter > 0) {
            SolutionWarning warning{errors.failedCurvatureNotNegative
                                        ? K::ERRORS_VARIANCE_NO_MAXIMUM
                                    : !errors.negativeDefinite ? K::ERRORS_VARIANCE_NOT_DEFINITE
                                                               : K::ERRORS_VARIANCE_ROUNDING};
            warning.classNumber = errors.failedSlot.classNumber;
            warning.ofPrevalence = errors.failedSlot.isPrevalence;
            return warning;
        }
        return SolutionWarning{K::ERRORS_FAILED};
    }
    if (!standardErrorsUnreliable(errors)) {
        return std::nullopt;
    }
    if (!errors.negativeDefinite) {
        return SolutionWarning{K::ERRORS_NOT_NEGATIVE_DEFINITE};
    }
    SolutionWarning warning{K::ERRORS_ILL_CONDITIONED};
    warning.value = errors.conditionNumber;
    return warning;
}

std::vector<SolutionWarning> solutionWarnings(const FitRecord& record, const TrialsTable& table,
                                              const FitRecord* fewerClasses) {
    using K = SolutionWarningKind;
    std::vector<SolutionWarning> warnings;
    if (!record.fitted()) {
        return warnings;
    }
    const int c = record.classes();
    const Estimates& e = record.fit.estimates;
    for (int j = 1; j <= c && c > 1; ++j) {
        if (record.errors.prevalenceOnBoundary[j] && e.prevalence[j] < 0.5) {
            SolutionWarning warning{K::EMPTY_CLASS};
            warning.classNumber = j;
            warning.value = e.prevalence[j];
            warnings.push_back(warning);
        }
    }
    if (c > 1) {
        const double slack =
            std::max(SAME_MAXIMUM, convergenceSlack(table, record.design, record.fit));
        // The pair whose merging loses least.
        int bestA = 0;
        int bestB = 0;
        double least = 0;
        for (int a = 1; a < c; ++a) {
            for (int b = a + 1; b <= c; ++b) {
                if (!freeClass(record.design, a) || !freeClass(record.design, b)) {
                    continue;
                }
                const double loss = mergeLoss(table, record, a, b);
                if (bestA == 0 || loss < least) {
                    bestA = a;
                    bestB = b;
                    least = loss;
                }
            }
        }
        // Only a model nested in this one can say it is no better: the fit
        // of C - 1 classes with an empty class C is a fit of this design.
        const bool nested = fewerClasses != nullptr && fewerClasses->fitted() &&
                            nestedDesigns(fewerClasses->design, record.design);
        const double above = nested ? record.fit.statistics.logLikelihood -
                                          fewerClasses->fit.statistics.logLikelihood
                                    : 0;
        // The two fits' log likelihoods, when nested.
        const auto against = [&](SolutionWarningKind kind) {
            SolutionWarning warning{kind};
            warning.classes = c - 1;
            warning.value = record.fit.statistics.logLikelihood;
            warning.otherValue = fewerClasses->fit.statistics.logLikelihood;
            return warning;
        };
        if (bestA != 0 && least <= slack) {
            warnings.push_back(coincidence(record, bestA, bestB));
        } else if (nested && above < -slack) {
            warnings.push_back(against(K::BELOW_FEWER_CLASSES));
        } else if (nested && above <= slack) {
            warnings.push_back(against(K::NO_BETTER_THAN_FEWER_CLASSES));
        }
    }
    if (std::isinf(record.fit.statistics.pearsonChiSquare)) {
        warnings.push_back(SolutionWarning{K::PEARSON_OVERFLOW});
    }
    for (int j = 1; j <= c; ++j) {
        if (dependentVarianceNegative(record.errors, j)) {
            SolutionWarning warning{K::DERIVED_VARIANCE_NEGATIVE};
            warning.classNumber = j;
            warning.value = record.errors.prevalence[j];
            warnings.push_back(warning);
        }
    }
    if (const std::optional<SolutionWarning> problem = standardErrorProblem(record.errors)) {
        warnings.push_back(*problem);
    }
    return warnings;
}

void addSolutionWarnings(std::vector<FitRecord>& records, const TrialsTable& table) {
    for (FitRecord& record : records) {
        const FitRecord* fewer = nullptr;
        for (const FitRecord& other : records) {
            if (other.classes() == record.classes() - 1 &&
                (fewer == nullptr || nestedDesigns(other.design, record.design))) {
                fewer = &other;
            }
        }
        record.warnings = solutionWarnings(record, table, fewer);
    }
}

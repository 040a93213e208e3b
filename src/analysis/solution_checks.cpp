#include "analysis/solution_checks.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "analysis/bootstrap.h"
#include "analysis/many_starts.h"
#include "estimation/em_pass.h"

namespace {

/// A number in the few digits a warning needs.
std::string shortNumber(double value, const char* format = "%.4g") {
    char text[40];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string parameterName(const FreeParameterSlot& slot) {
    return std::string(slot.isPrevalence ? "the prevalence" : "P(positive)") + " of class " +
           std::to_string(slot.classNumber);
}

/// The kernel log likelihood, sum of n_k ln e_k over the observed scores.
double kernelLogLikelihood(const ScoreTable& table, const ModelProbabilities& probabilities) {
    double sum = 0;
    for (int k = 0; k <= trialCount(table); ++k) {
        if (table.count[k] != 0) {
            sum += table.count[k] * std::log(probabilities.expectedProportion[k]);
        }
    }
    return sum;
}

/// The log likelihood of C classes of some estimates, on the kernel the
/// merging compares: of a score table sum of n_k ln e_k, of cells the
/// likelihood of trials_model.h (minus infinity when a cell is impossible).
double mergeKernel(const ScoreTable& table, int classes, const Estimates& estimates) {
    return kernelLogLikelihood(table, modelProbabilities(table, classes, estimates));
}

double mergeKernel(const TrialsTable& table, int classes, const Estimates& estimates) {
    const Outcome<double> logLikelihood = trialsLogLikelihood(table, classes, estimates);
    return logLikelihood.ok() ? logLikelihood.value : -std::numeric_limits<double>::infinity();
}

/// The log likelihood lost by merging classes a and b into one (prevalences
/// added, probability their prevalence-weighted mean); the other classes
/// keep their values.
template <class Table>
double mergeLoss(const Table& table, const FitRecord& record, int a, int b) {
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

std::string coincidence(const FitRecord& record, int a, int b) {
    const Estimates& e = record.fit.estimates;
    return "classes " + std::to_string(a) + " and " + std::to_string(b) +
           " coincide (P(positive) " + shortNumber(e.positiveProbability[a], "%.4f") + " and " +
           shortNumber(e.positiveProbability[b], "%.4f") + "): the fit is no better than " +
           std::to_string(record.classes() - 1) + " classes";
}

/// The slack of log likelihoods logLikelihood[0..SLACK_PASSES], the fit's
/// and those of SLACK_PASSES more passes, each pass's rise taken against
/// `firstBefore` for the first (the fit's own on the passes' kernel).
double slackOfRises(const double* logLikelihood, double firstBefore) {
    double rises[SLACK_PASSES] = {};
    double risen = 0;
    for (int pass = 1; pass <= SLACK_PASSES; ++pass) {
        const double before = pass == 1 ? firstBefore : logLikelihood[pass - 1];
        rises[pass - 1] = logLikelihood[pass] - before;
        risen += rises[pass - 1];
    }
    if (!(risen > 0)) {
        return 0;
    }
    const double last = rises[SLACK_PASSES - 1];
    const double previous = rises[SLACK_PASSES - 2];
    if (!(last > 0) || !(previous > 0) || last >= previous) {
        return risen;  // not yet shrinking steadily: only what was seen
    }
    const double rate = last / previous;
    return risen + last * rate / (1 - rate);
}

}  // namespace

double convergenceSlack(const TrialsTable& table, const ClassDesign& design, const FitResult& fit) {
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

double convergenceSlack(const ScoreTable& table, const ClassDesign& design, const FitResult& fit) {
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

std::optional<std::string> standardErrorProblem(const StandardErrors& errors) {
    if (errors.failed) {
        if (errors.singular) {
            return "standard errors failed: the matrix of second derivatives is singular";
        }
        if (errors.failedParameter > 0) {
            return "standard errors failed: the variance of " + parameterName(errors.failedSlot) +
                   " is not a positive number" +
                   (errors.failedCurvatureNotNegative
                        ? " (its second derivative is not negative: no maximum along it)"
                    : !errors.negativeDefinite
                        ? " (the matrix of second derivatives is not negative definite)"
                        : " (lost to rounding in the inversion)");
        }
        return "standard errors failed";
    }
    if (!standardErrorsUnreliable(errors)) {
        return std::nullopt;
    }
    if (!errors.negativeDefinite) {
        return "standard errors unreliable: the matrix of second derivatives is not negative "
               "definite (no strict maximum)";
    }
    return "standard errors unreliable: the matrix of second derivatives has condition number " +
           shortNumber(errors.conditionNumber, "%.2g") + " (1e8 or more)";
}

namespace {

template <class Table>
std::vector<std::string> warningsOn(const FitRecord& record, const Table& table,
                                    const FitRecord* fewerClasses) {
    std::vector<std::string> warnings;
    if (!record.fitted()) {
        return warnings;
    }
    const int c = record.classes();
    const Estimates& e = record.fit.estimates;
    for (int j = 1; j <= c && c > 1; ++j) {
        if (record.errors.prevalenceOnBoundary[j] && e.prevalence[j] < 0.5) {
            warnings.push_back("class " + std::to_string(j) + " is empty (prevalence " +
                               shortNumber(e.prevalence[j], "%.2g") + ", at the boundary)");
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
        const std::string against =
            nested ? " (log L " + shortNumber(record.fit.statistics.logLikelihood, "%.4f") +
                         " against " +
                         shortNumber(fewerClasses->fit.statistics.logLikelihood, "%.4f") + ")"
                   : "";
        if (bestA != 0 && least <= slack) {
            warnings.push_back(coincidence(record, bestA, bestB));
        } else if (nested && above < -slack) {
            warnings.push_back("the fit is below the fit of " + std::to_string(c - 1) + " classes" +
                               against + ": it has not reached its maximum");
        } else if (nested && above <= slack) {
            warnings.push_back("the fit is no better than " + std::to_string(c - 1) + " classes" +
                               against);
        }
    }
    if (std::isinf(record.fit.statistics.pearsonChiSquare)) {
        warnings.push_back(
            "the Pearson chi-square is beyond the range of a double (a cell with cases is "
            "expected below it): not reported");
    }
    for (int j = 1; j <= c; ++j) {
        if (dependentVarianceNegative(record.errors, j)) {
            warnings.push_back("no standard error of the prevalence of class " + std::to_string(j) +
                               ": its variance, from the other prevalences', " + "is below 0 (" +
                               shortNumber(record.errors.prevalence[j], "%.3g") + ")");
        }
    }
    if (const std::optional<std::string> problem = standardErrorProblem(record.errors)) {
        warnings.push_back(*problem);
    }
    return warnings;
}

template <class Table>
void addWarningsOn(std::vector<FitRecord>& records, const Table& table) {
    for (FitRecord& record : records) {
        const FitRecord* fewer = nullptr;
        for (const FitRecord& other : records) {
            if (other.classes() == record.classes() - 1 &&
                (fewer == nullptr || nestedDesigns(other.design, record.design))) {
                fewer = &other;
            }
        }
        record.warnings = warningsOn(record, table, fewer);
    }
}

}  // namespace

std::vector<std::string> solutionWarnings(const FitRecord& record, const ScoreTable& table,
                                          const FitRecord* fewerClasses) {
    return warningsOn(record, table, fewerClasses);
}

std::vector<std::string> solutionWarnings(const FitRecord& record, const TrialsTable& table,
                                          const FitRecord* fewerClasses) {
    return warningsOn(record, table, fewerClasses);
}

void addSolutionWarnings(std::vector<FitRecord>& records, const ScoreTable& table) {
    addWarningsOn(records, table);
}

void addSolutionWarnings(std::vector<FitRecord>& records, const TrialsTable& table) {
    addWarningsOn(records, table);
}

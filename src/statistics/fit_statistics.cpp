#include "statistics/fit_statistics.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "console/run_time_error.h"
#include "estimation/em_iteration.h"
#include "estimation/model_store.h"
#include "input/frequency_file.h"

FitSummary fitSummary;

void resetFitSummary() {
    fitSummary = FitSummary{};
}

namespace {

/// Adds score k's terms to the Pearson chi-square, log likelihood and LR
/// chi-square. A score neither observed nor expected adds 0 to all three.
void addScoreTerms(int k) {
    const double o = frequencyTable.observedProportion[k];
    const double e = estimationTables.expectedProportion[k];
    const double cases = frequencyTable.totalCases;
    if (e == 0) {
        // An infinite chi-square and a log likelihood of -infinity: the model
        // cannot have produced the data.
        if (o != 0) {
            stopOnImpossibleScore(k);
        }
        return;
    }
    const double difference = o - e;
    fitSummary.pearsonChiSquare += ((difference * difference) / e) * cases;
    // o = 0 would make 0 * ln(e) fine but ln(o / e) -infinity: an unobserved
    // score adds nothing to the LR chi-square.
    fitSummary.logLikelihood += o * std::log(e) * cases;
    if (o != 0) {
        fitSummary.lrChiSquare += o * 2 * cases * std::log(o / e);
    }
}

/// Counts near the top of the double range make a chi-square or the log
/// likelihood infinite; an infinite change would never fall below the
/// criterion, and the report would have nothing to show.
void refuseOverflowedStatistics() {
    const struct {
        double value;
        const char* name;
    } statistics[] = {{fitSummary.pearsonChiSquare, "Pearson chi-square"},
                      {fitSummary.lrChiSquare, "LR chi-square"},
                      {fitSummary.logLikelihood, "log likelihood"}};
    for (const auto& statistic : statistics) {
        if (std::isinf(statistic.value)) {
            stopWithRunTimeError(RunTimeError::OVERFLOW, ErrorContext{"", 0, statistic.name});
        }
    }
    // A log likelihood that is not a number makes every later change "not
    // below" the criterion, so the loop would never end.
    if (std::isnan(fitSummary.logLikelihood)) {
        stopWithRunTimeError(RunTimeError::LIKELIHOOD_NOT_A_NUMBER);
    }
}

}  // namespace

void accumulateFitStatistics() {
    fitSummary.pearsonChiSquare = 0;
    fitSummary.lrChiSquare = 0;
    fitSummary.logLikelihood = 0;
    for (int k = 0; k <= trialCount(); ++k) {
        addScoreTerms(k);
    }
    // N - C - (C - 1) + fixed counts, in single precision like its operands;
    // whole numbers, so exact. It may be 0 or negative for a design that is
    // not identified.
    const float df = modelDesign.trials - modelDesign.latentClasses -
                     (modelDesign.latentClasses - 1) + classParameters.fixedPrevalenceCount +
                     classParameters.fixedProbabilityCount;
    fitSummary.degreesOfFreedom = df;
    refuseOverflowedStatistics();
}

namespace {

/// p0: the mean number of positive outcomes per trial, summed score by score
/// as count times k/N over the cases.
double pooledPositiveProbability() {
    const double n = modelDesign.trials;
    double sum = 0;
    for (int k = 0; k <= trialCount(); ++k) {
        sum = sum + (frequencyTable.count[k] * (k / n)) / frequencyTable.totalCases;
    }
    return sum;
}

/// LR chi-square of the single binomial, rounded to single precision after
/// every term (so it carries about 7 significant digits).
float nullLikelihoodRatio() {
    float sum = 0;
    for (int k = 0; k <= trialCount(); ++k) {
        const double count = frequencyTable.count[k];
        if (count != 0) {
            const double term = count * std::log(count / fitSummary.nullExpectedCount[k]) * 2;
            sum = static_cast<float>(sum + term);
        }
    }
    return sum;
}

}  // namespace

void computeNullModel() {
    const int n = trialCount();
    const double p0 = pooledPositiveProbability();
    fitSummary.pooledProbability = p0;
    for (int k = 0; k <= n; ++k) {
        fitSummary.nullExpectedCount[k] =
            ((estimationTables.binomialCoefficient[k] * std::pow(p0, static_cast<double>(k))) *
             std::pow(1 - p0, static_cast<double>(n - k))) *
            frequencyTable.totalCases;
    }
    fitSummary.nullLrChiSquare = nullLikelihoodRatio();
    // Counts beyond about 1e38 give a sum too large for single precision.
    if (!std::isfinite(fitSummary.nullLrChiSquare)) {
        stopWithRunTimeError(RunTimeError::OVERFLOW,
                             ErrorContext{"", 0, "null model LR chi-square"});
    }
    // A null model that fits exactly leaves nothing to improve on: index 0
    // rather than 0/0.
    if (fitSummary.nullLrChiSquare == 0) {
        fitSummary.normedFitIndex = 0;
    } else {
        fitSummary.normedFitIndex =
            (fitSummary.nullLrChiSquare - fitSummary.lrChiSquare) / fitSummary.nullLrChiSquare;
        if (fitSummary.normedFitIndex < 0) {
            fitSummary.normedFitIndex = 0;
        }
    }
}

void computeInformationCriteria() {
    const double minusTwiceLogL = -2 * fitSummary.logLikelihood;
    const float k = classParameters.freeParameterCount;
    fitSummary.aic = minusTwiceLogL + 2 * k;
    fitSummary.sbc = minusTwiceLogL + k * std::log(frequencyTable.totalCases);
}

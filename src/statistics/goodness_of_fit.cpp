#include "statistics/goodness_of_fit.h"

#include <cmath>

namespace {

/// The failure of a statistic at the fit-statistics step.
Failure statisticFailure(FailureKind kind, int score, const char* quantity) {
    return Failure{kind, FailureStep::STATISTICS, score, quantity, 0};
}

/// Counts near the top of the double range make a chi-square or the log
/// likelihood infinite; an infinite change would never fall below the
/// criterion, and the report would have nothing to show. A log likelihood
/// that is not a number makes every later change "not below" the criterion.
/// FIDELITY 11
Failure refuseOverflowedStatistics(const FitStatistics& s) {
    if (std::isinf(s.pearsonChiSquare)) {
        return statisticFailure(FailureKind::OVERFLOW, NO_FAILURE_POSITION, "Pearson chi-square");
    }
    if (std::isinf(s.lrChiSquare)) {
        return statisticFailure(FailureKind::OVERFLOW, NO_FAILURE_POSITION, "LR chi-square");
    }
    if (std::isinf(s.logLikelihood)) {
        return statisticFailure(FailureKind::OVERFLOW, NO_FAILURE_POSITION, "log likelihood");
    }
    if (std::isnan(s.logLikelihood)) {
        return statisticFailure(FailureKind::LIKELIHOOD_NOT_A_NUMBER, NO_FAILURE_POSITION,
                                "log likelihood");
    }
    return {};
}

}  // namespace

Outcome<FitStatistics> fitStatistics(const ScoreTable& table, const ClassDesign& design,
                                     const ModelProbabilities& probabilities) {
    Outcome<FitStatistics> outcome;
    FitStatistics& s = outcome.value;
    const double cases = table.totalCases;
    for (int k = 0; k <= trialCount(table); ++k) {
        const double o = table.observedProportion[k];
        const double e = probabilities.expectedProportion[k];
        if (e == 0) {
            // An infinite chi-square and a log likelihood of -infinity: the
            // model cannot have produced the data (FIDELITY 10).
            if (o != 0) {
                outcome.failure = statisticFailure(FailureKind::IMPOSSIBLE_SCORE, k, "");
                return outcome;
            }
            continue;
        }
        const double difference = o - e;
        s.pearsonChiSquare += ((difference * difference) / e) * cases;
        // o = 0 would make 0 * ln(e) fine but ln(o / e) -infinity: an
        // unobserved score adds nothing to the LR chi-square (FIDELITY 11).
        s.logLikelihood += o * std::log(e) * cases;
        if (o != 0) {
            s.lrChiSquare += o * 2 * cases * std::log(o / e);
        }
    }
    // N - C - (C - 1) + fixed counts: whole numbers, exact. It may be 0 or
    // negative for a design that is not identified (FIDELITY 11, 15).
    const int c = classCount(design);
    s.degreesOfFreedom = trialCount(table) - c - (c - 1) + fixedPrevalenceTotal(design) +
                         fixedProbabilityTotal(design);
    outcome.failure = refuseOverflowedStatistics(s);
    return outcome;
}

double lrChiSquareInLogs(const ScoreTable& table, const ModelProbabilities& probabilities) {
    double sum = 0;
    for (int k = 0; k <= trialCount(table); ++k) {
        const double o = table.observedProportion[k];
        if (o != 0) {
            sum += o * 2 * table.totalCases *
                   (std::log(o) - std::log(probabilities.expectedProportion[k]));
        }
    }
    return sum;
}

namespace {

/// p0: the mean number of positive outcomes per trial, summed score by score
/// as count times k/N over the cases (FIDELITY 14).
double pooledPositiveProbability(const ScoreTable& table) {
    const double n = table.trials;
    double sum = 0;
    for (int k = 0; k <= trialCount(table); ++k) {
        sum = sum + (table.count[k] * (k / n)) / table.totalCases;
    }
    return sum;
}

/// LR chi-square of the single binomial, rounded to single precision after
/// every term (FIDELITY 4).
float nullLikelihoodRatio(const ScoreTable& table, const NullModel& null) {
    float sum = 0;
    for (int k = 0; k <= trialCount(table); ++k) {
        const double count = table.count[k];
        if (count != 0) {
            const double term = count * std::log(count / null.nullExpectedCount[k]) * 2;
            sum = static_cast<float>(sum + term);
        }
    }
    return sum;
}

/// The same sum kept in double.
double doubleNullLikelihoodRatio(const ScoreTable& table, const NullModel& null) {
    double sum = 0;
    for (int k = 0; k <= trialCount(table); ++k) {
        const double count = table.count[k];
        if (count != 0) {
            sum = sum + count * std::log(count / null.nullExpectedCount[k]) * 2;
        }
    }
    return sum;
}

/// (null - model) / null, never below 0; 0 when the null model fits exactly.
double normedFitIndex(double null, double lrChiSquare) {
    if (null == 0) {
        return 0;
    }
    const double index = (null - lrChiSquare) / null;
    return index < 0 ? 0 : index;
}

}  // namespace

Outcome<NullModel> nullModel(const ScoreTable& table, double lrChiSquare) {
    Outcome<NullModel> outcome;
    NullModel& null = outcome.value;
    const int n = trialCount(table);
    const double p0 = pooledPositiveProbability(table);
    null.pooledProbability = p0;
    for (int k = 0; k <= n; ++k) {
        null.nullExpectedCount[k] =
            ((table.binomialCoefficient[k] * std::pow(p0, static_cast<double>(k))) *
             std::pow(1 - p0, static_cast<double>(n - k))) *
            table.totalCases;
    }
    null.nullLrChiSquare = nullLikelihoodRatio(table, null);
    // Counts beyond about 1e38 give a sum too large for single precision
    // (FIDELITY 4).
    if (!std::isfinite(null.nullLrChiSquare)) {
        outcome.failure = Failure{FailureKind::OVERFLOW, FailureStep::NULL_MODEL,
                                  NO_FAILURE_POSITION, "null model LR chi-square", 0};
        return outcome;
    }
    // A null model that fits exactly leaves nothing to improve on: index 0
    // rather than 0/0 (FIDELITY 14).
    null.normedFitIndex = normedFitIndex(null.nullLrChiSquare, lrChiSquare);
    null.doubleNullLrChiSquare = doubleNullLikelihoodRatio(table, null);
    null.doubleNormedFitIndex = normedFitIndex(null.doubleNullLrChiSquare, lrChiSquare);
    return outcome;
}

InformationCriteria informationCriteria(double logLikelihood, int freeParameterCount,
                                        double totalCases) {
    const double minusTwiceLogL = -2 * logLikelihood;
    const double k = freeParameterCount;
    // The adjusted BIC replaces M by (M + 2) / 24; the consistent AIC adds
    // one more K to the SBC.
    return {minusTwiceLogL + 2 * k, minusTwiceLogL + k * std::log(totalCases),
            minusTwiceLogL + k * std::log((totalCases + 2) / 24),
            minusTwiceLogL + k * (std::log(totalCases) + 1)};
}

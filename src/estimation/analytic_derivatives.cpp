#include "estimation/analytic_derivatives.h"

#include <cmath>
#include <limits>

#include "estimation/trials_model.h"

namespace {

/// p^0..p^N of one value by repeated multiplication.
struct Powers {
    double of[MAX_TRIALS + 1] = {};
};

Powers powersOf(double value, int trials) {
    Powers powers;
    powers.of[0] = 1;
    for (int i = 1; i <= trials; ++i) {
        powers.of[i] = powers.of[i - 1] * value;
    }
    return powers;
}

/// One class's binomial and its first two derivatives in p, at one score.
struct BinomialTerms {
    double value = 0;   ///< b(k)
    double first = 0;   ///< b'(k)
    double second = 0;  ///< b''(k)
};

/// p^i q^m, 0 when either exponent is negative: such a term always has the
/// factor k or N - k of a derivative that is 0.
double term(const Powers& p, const Powers& q, int i, int m) {
    return (i < 0 || m < 0) ? 0.0 : p.of[i] * q.of[m];
}

BinomialTerms binomialTerms(const Powers& p, const Powers& q, int n, int k, double coefficient) {
    const double up = k;
    const double down = n - k;
    BinomialTerms b;
    b.value = coefficient * term(p, q, k, n - k);
    b.first = coefficient * (up * term(p, q, k - 1, n - k) - down * term(p, q, k, n - k - 1));
    b.second = coefficient * (up * (up - 1) * term(p, q, k - 2, n - k) -
                              2 * up * down * term(p, q, k - 1, n - k - 1) +
                              down * (down - 1) * term(p, q, k, n - k - 2));
    return b;
}

/// Every class's terms at one score.
struct ScoreTerms {
    BinomialTerms of[MAX_CLASSES + 1];
};

/// The model's parameters that C classes use, in no particular order: the
/// prevalences and probabilities of classes 1..C. The sums below run over
/// these only; every other entry of the derivatives stays 0.
struct UsedParameters {
    int classes = 0;                  ///< C
    int index[2 * MAX_CLASSES] = {};  ///< entries 0..count-1
    int count = 0;                    ///< 2C
};

UsedParameters usedParameters(int classes) {
    UsedParameters used;
    used.classes = classes;
    for (int j = 1; j <= classes; ++j) {
        used.index[used.count++] = prevalenceIndex(j);
        used.index[used.count++] = probabilityIndex(j);
    }
    return used;
}

/// Adds one score's (or cell's) share to the derivatives. With n its cases
/// and e its model probability, the terms t are b, b' and b'' of every
/// class divided by `scale` (1, or e itself), `weight` is n / (e / scale)
/// and `curvature` weight / (e / scale): the shares n b / e, n pi b' / e and
/// n (e_ab / e - e_a e_b / e^2) of the formulas at the top, whichever way
/// the caller has taken the quotients.
void addScore(ModelDerivatives& d, const ScoreTerms& t, const Estimates& e,
              const UsedParameters& used, double weight, double curvature, bool withHessian) {
    double slope[MODEL_PARAMETER_SLOTS] = {};
    for (int j = 1; j <= used.classes; ++j) {
        slope[prevalenceIndex(j)] = t.of[j].value;
        slope[probabilityIndex(j)] = e.prevalence[j] * t.of[j].first;
    }
    for (int u = 0; u < used.count; ++u) {
        const int a = used.index[u];
        d.gradient[a] += weight * slope[a];
    }
    if (!withHessian) {
        return;
    }
    // -n e_a e_b / e^2 everywhere, and n e_ab / e where e has a second
    // derivative: prevalence with probability of the same class, and a
    // probability with itself. Only the entries [a][b] with a before b in
    // the used order (and the diagonal) are summed; mirrorHessian copies
    // them over, which gives the bits that summing (b, a) alike would.
    for (int u = 0; u < used.count; ++u) {
        const int a = used.index[u];
        for (int v = u; v < used.count; ++v) {
            const int b = used.index[v];
            d.hessian[a][b] -= curvature * (slope[a] * slope[b]);
        }
    }
    for (int j = 1; j <= used.classes; ++j) {
        const int pi = prevalenceIndex(j);
        const int p = probabilityIndex(j);
        d.hessian[pi][p] += weight * t.of[j].first;
        d.hessian[p][p] += weight * e.prevalence[j] * t.of[j].second;
    }
}

/// The lower triangle (in the used order) from the upper one: the matrix
/// is exactly symmetric.
void mirrorHessian(ModelDerivatives& d, const UsedParameters& used) {
    for (int u = 0; u < used.count; ++u) {
        for (int v = u + 1; v < used.count; ++v) {
            d.hessian[used.index[v]][used.index[u]] = d.hessian[used.index[u]][used.index[v]];
        }
    }
}

}  // namespace

Outcome<ModelDerivatives> modelDerivatives(const ScoreTable& table, int classes,
                                           const Estimates& estimates, bool withHessian) {
    Outcome<ModelDerivatives> outcome;
    ModelDerivatives& d = outcome.value;
    const int n = trialCount(table);
    const UsedParameters used = usedParameters(classes);
    Powers p[MAX_CLASSES + 1];
    Powers q[MAX_CLASSES + 1];
    for (int j = 1; j <= classes; ++j) {
        p[j] = powersOf(estimates.positiveProbability[j], n);
        q[j] = powersOf(1 - estimates.positiveProbability[j], n);
    }
    for (int k = 0; k <= n; ++k) {
        const double count = table.count[k];
        if (count == 0) {
            continue;
        }
        ScoreTerms terms;
        double expected = 0;
        for (int j = 1; j <= classes; ++j) {
            terms.of[j] = binomialTerms(p[j], q[j], n, k, table.binomialCoefficient[k]);
            expected = expected + estimates.prevalence[j] * terms.of[j].value;
        }
        if (!(expected > 0)) {
            outcome.failure = Failure{FailureKind::IMPOSSIBLE_SCORE, FailureStep::NONE, k};
            return outcome;
        }
        d.logLikelihood = d.logLikelihood + count * std::log(expected);
        const double weight = count / expected;
        addScore(d, terms, estimates, used, weight, weight / expected, withHessian);
    }
    if (withHessian) {
        mirrorHessian(d, used);
    }
    return outcome;
}

namespace {

/// Inside this distance of 0 or 1 a probability's derivatives are taken
/// term by term: the quotients by p and q would overflow (or lose every
/// digit) near a bound.
constexpr double QUOTIENT_MARGIN = 1e-100;

/// One cell and its probability e: exp of ln C(n,k) + i ln p + m ln q - ln
/// e, 0 when i or m is negative (the term has a factor 0). ln 0 is LN_ZERO,
/// so a power 0 of a probability 0 is 1 and a higher power 0.
struct CellTerm {
    double logCoefficient;  ///< ln C(n, k) - ln e
    double logProbability;  ///< ln p
    double logComplement;   ///< ln q
    double operator()(double i, double m) const {
        if (i < 0 || m < 0) {
            return 0;
        }
        const double powers = (i == 0 ? 0 : i * logProbability) + (m == 0 ? 0 : m * logComplement);
        return std::exp(logCoefficient + powers);
    }
};

/// b, b' and b'' of one class at one cell, each divided by the cell's
/// probability e (logE its logarithm).
BinomialTerms cellBinomialTerms(const ClassLogs& logs, int j, double p, double logCoefficient,
                                double k, double n, double logE) {
    const double rest = n - k;
    const double logB = logCoefficient + k * logs.logProbability[j] + rest * logs.logComplement[j];
    BinomialTerms b;
    b.value = std::exp(logB - logE);
    const double q = 1 - p;
    if (p >= QUOTIENT_MARGIN && q >= QUOTIENT_MARGIN) {
        const double slope = (k - n * p) / (p * q);
        b.first = b.value * slope;
        b.second = b.value * (slope * slope - k / (p * p) - rest / (q * q));
        return b;
    }
    const CellTerm t{logCoefficient - logE, logs.logProbability[j], logs.logComplement[j]};
    b.first = k * t(k - 1, rest) - rest * t(k, rest - 1);
    b.second = k * (k - 1) * t(k - 2, rest) - 2 * k * rest * t(k - 1, rest - 1) +
               rest * (rest - 1) * t(k, rest - 2);
    return b;
}

}  // namespace

Outcome<ModelDerivatives> modelDerivatives(const TrialsTable& table, int classes,
                                           const Estimates& estimates, bool withHessian) {
    Outcome<ModelDerivatives> outcome;
    ModelDerivatives& d = outcome.value;
    const UsedParameters used = usedParameters(classes);
    const ClassLogs logs = classLogsOf(classes, estimates);
    for (const TrialsGroup& group : table.groups) {
        const double n = group.trials;
        // Summed by group as the pass sums it, to the same bits.
        double groupLogLikelihood = 0;
        for (long i = group.firstCell; i < group.firstCell + group.cellCount; ++i) {
            const std::size_t at = static_cast<std::size_t>(i);
            const double k = table.positives[at];
            const CellLogs cell = cellLogs(logs, table.logCoefficient[at], k, n - k);
            if (!cell.possible) {
                outcome.failure = Failure{FailureKind::IMPOSSIBLE_SCORE, FailureStep::NONE,
                                          static_cast<int>(k), "", n};
                return outcome;
            }
            double share[MAX_CLASSES + 1];
            const double logE = cell.largest + std::log(sumOfShares(cell, classes, share));
            ScoreTerms terms;
            for (int j = 1; j <= classes; ++j) {
                terms.of[j] = cellBinomialTerms(logs, j, estimates.positiveProbability[j],
                                                table.logCoefficient[at], k, n, logE);
            }
            const double cases = table.cases[at];
            groupLogLikelihood += cases * logE;
            // The terms are already divided by e: the weight and the
            // curvature are the cases themselves.
            addScore(d, terms, estimates, used, cases, cases, withHessian);
        }
        d.logLikelihood += groupLogLikelihood;
    }
    if (withHessian) {
        mirrorHessian(d, used);
    }
    return outcome;
}

ParameterChart chartOf(const FreeParameterLayout& layout) {
    ParameterChart chart;
    chart.size = layout.total;
    for (int i = 1; i <= layout.total; ++i) {
        const FreeParameterSlot& s = layout.slot[i];
        if (s.isPrevalence) {
            chart.raised[i] = prevalenceIndex(s.classNumber);
            chart.lowered[i] =
                layout.dependentClass != 0 ? prevalenceIndex(layout.dependentClass) : 0;
        } else {
            chart.raised[i] = probabilityIndex(s.classNumber);
        }
    }
    return chart;
}

namespace {

/// u_i . v for column i of a chart and a vector v of the model's parameters.
double alongColumn(const ParameterChart& chart, int i, const double* v) {
    return chart.lowered[i] != 0 ? v[chart.raised[i]] - v[chart.lowered[i]] : v[chart.raised[i]];
}

}  // namespace

FreeVector chartGradient(const ParameterChart& chart, const ModelDerivatives& derivatives) {
    FreeVector g;
    for (int i = 1; i <= chart.size; ++i) {
        g.value[i] = alongColumn(chart, i, derivatives.gradient);
    }
    return g;
}

FreeMatrix chartHessian(const ParameterChart& chart, const ModelDerivatives& derivatives) {
    // Column by column: first H u_m, then u_i . (H u_m). The upper triangle
    // is taken and mirrored, so the result is exactly symmetric (the two
    // orders of the differences round differently).
    FreeMatrix h;
    for (int m = 1; m <= chart.size; ++m) {
        double column[MODEL_PARAMETER_SLOTS] = {};
        for (int a = 1; a < MODEL_PARAMETER_SLOTS; ++a) {
            column[a] = alongColumn(chart, m, derivatives.hessian[a]);
        }
        for (int i = 1; i <= m; ++i) {
            h.entry[i][m] = alongColumn(chart, i, column);
            h.entry[m][i] = h.entry[i][m];
        }
    }
    return h;
}

FreeVector freeGradient(const FreeParameterLayout& layout, const ModelDerivatives& derivatives) {
    return chartGradient(chartOf(layout), derivatives);
}

FreeMatrix freeHessian(const FreeParameterLayout& layout, const ModelDerivatives& derivatives) {
    return chartHessian(chartOf(layout), derivatives);
}

bool onItsBound(double slope, double value, double boundGain, bool hasUpperBound) {
    if (slope < 0) {
        return -slope * value <= boundGain;
    }
    return hasUpperBound && slope > 0 && slope * (1 - value) <= boundGain;
}

namespace {

/// The part of a component a move inside the space can follow.
double followable(double slope, double value, double boundGain, bool hasUpperBound) {
    return onItsBound(slope, value, boundGain, hasUpperBound) ? 0.0 : std::fabs(slope);
}

/// The larger of two components; a component that is not a number makes
/// the result one, so that it never passes a tolerance.
double larger(double a, double b) {
    return (std::isnan(a) || std::isnan(b)) ? std::numeric_limits<double>::quiet_NaN()
                                            : std::fmax(a, b);
}

}  // namespace

int largestFreePrevalence(const ClassDesign& design, const Estimates& estimates) {
    int largest = 0;
    for (int j = 1; j <= classCount(design); ++j) {
        if (!design.prevalenceFixed[j] &&
            (largest == 0 || estimates.prevalence[j] > estimates.prevalence[largest])) {
            largest = j;
        }
    }
    return largest;
}

double largestFreeGradient(const ClassDesign& design, const Estimates& estimates,
                           const ModelDerivatives& derivatives, double boundGain) {
    double largest = 0;
    const int reference = largestFreePrevalence(design, estimates);
    for (int j = 1; j <= classCount(design); ++j) {
        if (!design.probabilityFixed[j]) {
            const double slope = derivatives.gradient[probabilityIndex(j)];
            largest = larger(largest,
                             followable(slope, estimates.positiveProbability[j], boundGain, true));
        }
        // Against the largest free prevalence, which lies above 0 whenever
        // any does: its own bound never limits the move.
        if (!design.prevalenceFixed[j] && j != reference) {
            const double slope = derivatives.gradient[prevalenceIndex(j)] -
                                 derivatives.gradient[prevalenceIndex(reference)];
            largest = larger(largest, followable(slope, estimates.prevalence[j], boundGain, false));
        }
    }
    return largest;
}

#include "estimation/analytic_derivatives.h"

#include <cfloat>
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

/// The sums of the derivatives over the parameters that C classes use, held
/// together: position 2(j - 1) is the prevalence of class j, 2(j - 1) + 1
/// its probability, so that the sums over them run over consecutive
/// entries. Of the second derivatives only the upper triangle is summed;
/// derivativesOf mirrors it, which gives the bits that summing (b, a) alike
/// would.
struct UsedSums {
    int classes = 0;                                        ///< C
    int count = 0;                                          ///< 2C
    double gradient[2 * MAX_CLASSES] = {};                  ///< entries 0..count-1
    double hessian[2 * MAX_CLASSES][2 * MAX_CLASSES] = {};  ///< [u][v], u <= v
};

UsedSums usedSums(int classes) {
    UsedSums sums;
    sums.classes = classes;
    sums.count = 2 * classes;
    return sums;
}

/// The model's parameter index of position u of the sums.
int modelIndexOf(int u) {
    const int j = u / 2 + 1;
    return u % 2 == 0 ? prevalenceIndex(j) : probabilityIndex(j);
}

/// Adds one score's (or cell's) share to the sums. With n its cases and e
/// its model probability, the terms t are b, b' and b'' of every class
/// divided by `scale` (1, or e itself), `weight` is n / (e / scale) and
/// `curvature` weight / (e / scale): the shares n b / e, n pi b' / e and
/// n (e_ab / e - e_a e_b / e^2) of the formulas at the top, whichever way
/// the caller has taken the quotients.
void addScore(UsedSums& s, const ScoreTerms& t, const Estimates& e, double weight, double curvature,
              bool withHessian) {
    double slope[2 * MAX_CLASSES];
    for (int j = 1; j <= s.classes; ++j) {
        slope[2 * j - 2] = t.of[j].value;
        slope[2 * j - 1] = e.prevalence[j] * t.of[j].first;
    }
    for (int u = 0; u < s.count; ++u) {
        s.gradient[u] += weight * slope[u];
    }
    if (!withHessian) {
        return;
    }
    // -n e_a e_b / e^2 everywhere, and n e_ab / e where e has a second
    // derivative: prevalence with probability of the same class, and a
    // probability with itself.
    for (int u = 0; u < s.count; ++u) {
        for (int v = u; v < s.count; ++v) {
            s.hessian[u][v] -= curvature * (slope[u] * slope[v]);
        }
    }
    for (int j = 1; j <= s.classes; ++j) {
        s.hessian[2 * j - 2][2 * j - 1] += weight * t.of[j].first;
        s.hessian[2 * j - 1][2 * j - 1] += weight * e.prevalence[j] * t.of[j].second;
    }
}

/// The sums laid out by the model's parameter indices, the second
/// derivatives mirrored: exactly symmetric.
void derivativesOf(const UsedSums& s, ModelDerivatives& d) {
    for (int u = 0; u < s.count; ++u) {
        d.gradient[modelIndexOf(u)] = s.gradient[u];
        for (int v = u; v < s.count; ++v) {
            d.hessian[modelIndexOf(u)][modelIndexOf(v)] = s.hessian[u][v];
            d.hessian[modelIndexOf(v)][modelIndexOf(u)] = s.hessian[u][v];
        }
    }
}

/// The derivatives of a score table's likelihood (see the header's top).
Outcome<ModelDerivatives> scoreDerivatives(const ScoreTable& table, int classes,
                                           const Estimates& estimates, bool withHessian) {
    Outcome<ModelDerivatives> outcome;
    ModelDerivatives& d = outcome.value;
    const int n = trialCount(table);
    UsedSums sums = usedSums(classes);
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
            derivativesOf(sums, d);
            outcome.failure = Failure{FailureKind::IMPOSSIBLE_SCORE, FailureStep::NONE, k};
            return outcome;
        }
        d.logLikelihood = d.logLikelihood + count * std::log(expected);
        const double weight = count / expected;
        addScore(sums, terms, estimates, weight, weight / expected, withHessian);
    }
    derivativesOf(sums, d);
    return outcome;
}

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
        return expOrZero(logCoefficient + powers);
    }
};

/// One cell as its derivatives need it: ln e, and the classes' shares
/// (share[j] for class j: pi_j b_j over a factor common to the classes)
/// with their sum.
struct CellShares {
    double logE;
    const double* share;
    double sum;
};

/// b / e of class j at a cell. Its share is pi b / e', e' = e over the
/// common factor the sum of the shares, so b / e = share / (pi sum) where
/// the share is a normal number and pi above 0; a class of prevalence 0 (or
/// so small that its share underflows) takes exp(ln b - ln e).
double valueOverE(const CellShares& c, int j, double prevalence, double logB) {
    if (prevalence > 0 && c.share[j] >= DBL_MIN) {
        return c.share[j] / (prevalence * c.sum);
    }
    return expOrZero(logB - c.logE);
}

/// b, b' and b'' of one class at one cell, each divided by the cell's
/// probability e.
BinomialTerms cellBinomialTerms(const ClassLogs& logs, int j, const Estimates& e,
                                double logCoefficient, double k, double n, const CellShares& c) {
    const double rest = n - k;
    const double logB = logCoefficient + k * logs.logProbability[j] + rest * logs.logComplement[j];
    BinomialTerms b;
    b.value = valueOverE(c, j, e.prevalence[j], logB);
    const double p = e.positiveProbability[j];
    const double q = 1 - p;
    if (p >= QUOTIENT_MARGIN && q >= QUOTIENT_MARGIN) {
        const double slope = (k - n * p) / (p * q);
        b.first = b.value * slope;
        b.second = b.value * (slope * slope - k / (p * p) - rest / (q * q));
        return b;
    }
    const CellTerm t{logCoefficient - c.logE, logs.logProbability[j], logs.logComplement[j]};
    b.first = k * t(k - 1, rest) - rest * t(k, rest - 1);
    b.second = k * (k - 1) * t(k - 2, rest) - 2 * k * rest * t(k - 1, rest - 1) +
               rest * (rest - 1) * t(k, rest - 2);
    return b;
}

/// The derivatives of the cells' likelihood (see the header).
Outcome<ModelDerivatives> cellDerivatives(const TrialsTable& table, int classes,
                                          const Estimates& estimates, bool withHessian) {
    Outcome<ModelDerivatives> outcome;
    ModelDerivatives& d = outcome.value;
    UsedSums sums = usedSums(classes);
    const ClassLogs logs = classLogsOf(classes, estimates);
    const std::size_t c = static_cast<std::size_t>(classes);
    for (const TrialsGroup& group : table.groups) {
        const double n = group.trials;
        // The shares and ln e of the pass's E-step, so that the log
        // likelihood is the pass's to the bit (summed by group as it is).
        const Outcome<GroupShares> cells = groupShares(table, group, logs, estimates);
        if (!cells.ok()) {
            derivativesOf(sums, d);
            outcome.failure = cells.failure;
            return outcome;
        }
        double groupLogLikelihood = 0;
        for (long i = 0; i < group.cellCount; ++i) {
            const std::size_t at = static_cast<std::size_t>(group.firstCell + i);
            const std::size_t cell = static_cast<std::size_t>(i);
            const double k = table.positives[at];
            double share[MAX_CLASSES + 1] = {};
            for (std::size_t j = 1; j <= c; ++j) {
                share[j] = cells.value.share[cell * c + j - 1];
            }
            const CellShares shares{cells.value.logProbability[cell], share, cells.value.sum[cell]};
            ScoreTerms terms;
            for (int j = 1; j <= classes; ++j) {
                terms.of[j] =
                    cellBinomialTerms(logs, j, estimates, table.logCoefficient[at], k, n, shares);
            }
            const double cases = table.cases[at];
            groupLogLikelihood += cases * shares.logE;
            // The terms are already divided by e: the weight and the
            // curvature are the cases themselves.
            addScore(sums, terms, estimates, cases, cases, withHessian);
        }
        d.logLikelihood += groupLogLikelihood;
    }
    derivativesOf(sums, d);
    return outcome;
}

}  // namespace

Outcome<ModelDerivatives> modelDerivatives(const TrialsTable& table, int classes,
                                           const Estimates& estimates, bool withHessian) {
    if (table.scores) {
        return scoreDerivatives(*table.scores, classes, estimates, withHessian);
    }
    return cellDerivatives(table, classes, estimates, withHessian);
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

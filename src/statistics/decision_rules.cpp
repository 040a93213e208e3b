#include "statistics/decision_rules.h"

#include <algorithm>
#include <cmath>

#include "estimation/analytic_derivatives.h"
#include "estimation/trials_model.h"

namespace {

/// The positive classes checked: some but not all, none coinciding with a
/// class on the other side, cases on both sides.
PositiveClasses checked(int classes, const Estimates& estimates, PositiveClasses named) {
    named.named = false;
    int count = 0;
    double positive = 0;
    double negative = 0;
    for (int j = 1; j <= classes; ++j) {
        count += named.positive[j] ? 1 : 0;
        (named.positive[j] ? positive : negative) += estimates.prevalence[j];
    }
    if (classes < 2) {
        named.note = "a model of one class has no positive class";
        return named;
    }
    if (count == 0 || count == classes) {
        named.note = count == 0 ? "no class is positive" : "every class is positive";
        return named;
    }
    for (int a = 1; a <= classes; ++a) {
        for (int b = 1; b <= classes; ++b) {
            if (named.positive[a] && !named.positive[b] &&
                std::fabs(estimates.positiveProbability[a] - estimates.positiveProbability[b]) <=
                    COINCIDENT_PROBABILITY) {
                named.note = "classes " + std::to_string(std::min(a, b)) + " and " +
                             std::to_string(std::max(a, b)) +
                             " coincide: the positive class cannot be named";
                return named;
            }
        }
    }
    if (!(positive > 0) || !(negative > 0)) {
        named.note =
            positive > 0 ? "the negative classes are empty" : "the positive classes are empty";
        return named;
    }
    named.named = true;
    return named;
}

}  // namespace

PositiveClasses defaultPositiveClasses(int classes, const Estimates& estimates) {
    PositiveClasses named;
    if (classes == 2) {
        const int higher =
            estimates.positiveProbability[2] >= estimates.positiveProbability[1] ? 2 : 1;
        named.positive[higher] = true;
    } else {
        for (int j = 1; j <= classes; ++j) {
            named.positive[j] = estimates.positiveProbability[j] > 0.5;
        }
    }
    return checked(classes, estimates, named);
}

PositiveClasses givenPositiveClasses(int classes, const Estimates& estimates,
                                     const std::vector<int>& given) {
    PositiveClasses named;
    for (const int j : given) {
        if (j < 1 || j > classes) {
            named.note = "class " + std::to_string(j) + " is not a class of a model of " +
                         std::to_string(classes) + (classes == 1 ? " class" : " classes");
            return named;
        }
        named.positive[j] = true;
    }
    return checked(classes, estimates, named);
}

namespace {

/// Binomial (n, p) at one rule's cut k: P(X >= k), P(X < k), each summed
/// from its own terms so that neither loses its digits to 1 - the other,
/// and d P(X >= k) / dp = n P(Y = k - 1), Y binomial (n - 1, p).
struct CutTails {
    double upper = 0;
    double lower = 0;
    double slope = 0;
};

/// ln of p^k q^(n - k) without 0 x ln 0.
double logPower(double k, double lnP, double m, double lnQ) {
    return (k > 0 ? k * lnP : 0.0) + (m > 0 ? m * lnQ : 0.0);
}

CutTails cutTails(int n, int k, double p, const std::vector<double>& lnRow,
                  const std::vector<double>& lnRowLess) {
    const double lnP = p > 0 ? std::log(p) : -INFINITY;
    const double lnQ = p < 1 ? std::log1p(-p) : -INFINITY;
    CutTails tails;
    for (int i = 0; i <= n; ++i) {
        const double term =
            std::exp(lnRow[static_cast<std::size_t>(i)] + logPower(i, lnP, n - i, lnQ));
        (i >= k ? tails.upper : tails.lower) += term;
    }
    // Y = k - 1 of n - 1 trials.
    const int y = k - 1;
    tails.slope =
        n * std::exp(lnRowLess[static_cast<std::size_t>(y)] + logPower(y, lnP, n - 1 - y, lnQ));
    return tails;
}

/// A linear form in the parameters: its value and gradient.
struct Linear {
    double value = 0;
    ParameterGradient gradient;
};

/// a / b with its gradient (da - (a / b) db) / b.
GradedFigure ratio(const Linear& a, const Linear& b) {
    GradedFigure figure;
    figure.value = a.value / b.value;
    for (int i = 0; i < MODEL_PARAMETER_SLOTS; ++i) {
        figure.gradient.entry[i] =
            (a.gradient.entry[i] - figure.value * b.gradient.entry[i]) / b.value;
    }
    return figure;
}

/// x / (x + y) of two figures scaled by constants: x = sx X, y = sy Y.
GradedFigure share(double sx, const GradedFigure& x, double sy, const GradedFigure& y) {
    Linear a;
    Linear b;
    a.value = sx * x.value;
    b.value = sx * x.value + sy * y.value;
    for (int i = 0; i < MODEL_PARAMETER_SLOTS; ++i) {
        a.gradient.entry[i] = sx * x.gradient.entry[i];
        b.gradient.entry[i] = sx * x.gradient.entry[i] + sy * y.gradient.entry[i];
    }
    return ratio(a, b);
}

/// 1 - a figure.
GradedFigure complement(const GradedFigure& figure, double complementValue) {
    GradedFigure result;
    result.value = complementValue;
    for (int i = 0; i < MODEL_PARAMETER_SLOTS; ++i) {
        result.gradient.entry[i] = -figure.gradient.entry[i];
    }
    return result;
}

}  // namespace

RuleValues ruleValues(int trials, int atLeast, int classes, const Estimates& estimates,
                      const PositiveClasses& positive, double prevalence) {
    const std::vector<double> lnRow = logBinomialRow(trials);
    const std::vector<double> lnRowLess = logBinomialRow(trials - 1);
    // The sums over the positive (S) and negative classes of pi_j T_j,
    // pi_j (1 - T_j) and pi_j, each with its gradient.
    Linear calledS, missedS, sizeS, calledN, clearedN, sizeN;
    for (int j = 1; j <= classes; ++j) {
        const CutTails t =
            cutTails(trials, atLeast, estimates.positiveProbability[j], lnRow, lnRowLess);
        const double pi = estimates.prevalence[j];
        Linear& called = positive.positive[j] ? calledS : calledN;
        Linear& missed = positive.positive[j] ? missedS : clearedN;
        Linear& size = positive.positive[j] ? sizeS : sizeN;
        called.value += pi * t.upper;
        called.gradient.entry[prevalenceIndex(j)] = t.upper;
        called.gradient.entry[probabilityIndex(j)] = pi * t.slope;
        missed.value += pi * t.lower;
        missed.gradient.entry[prevalenceIndex(j)] = t.lower;
        missed.gradient.entry[probabilityIndex(j)] = -pi * t.slope;
        size.value += pi;
        size.gradient.entry[prevalenceIndex(j)] = 1;
    }
    const auto sum = [](const Linear& a, const Linear& b) {
        Linear total;
        total.value = a.value + b.value;
        for (int i = 0; i < MODEL_PARAMETER_SLOTS; ++i) {
            total.gradient.entry[i] = a.gradient.entry[i] + b.gradient.entry[i];
        }
        return total;
    };
    const Linear called = sum(calledS, calledN);
    const Linear cleared = sum(missedS, clearedN);
    const Linear all = sum(sizeS, sizeN);
    RuleValues values;
    values.sensitivity = ratio(calledS, sizeS);
    values.specificity = ratio(clearedN, sizeN);
    values.calledPositive = ratio(called, all);
    if (prevalence >= 0 && prevalence <= 1) {
        // The false positive and false negative rates from their own sums.
        const GradedFigure falsePositive =
            complement(values.specificity, calledN.value / sizeN.value);
        const GradedFigure falseNegative =
            complement(values.sensitivity, missedS.value / sizeS.value);
        values.ppv = share(prevalence, values.sensitivity, 1 - prevalence, falsePositive);
        values.npv = share(1 - prevalence, values.specificity, prevalence, falseNegative);
    } else {
        values.ppv = ratio(calledS, called);
        values.npv = ratio(clearedN, cleared);
    }
    values.youden.value = values.sensitivity.value + values.specificity.value - 1;
    for (int i = 0; i < MODEL_PARAMETER_SLOTS; ++i) {
        values.youden.gradient.entry[i] =
            values.sensitivity.gradient.entry[i] + values.specificity.gradient.entry[i];
    }
    return values;
}

namespace {

/// The logit interval of a figure from the standard errors.
Interval deltaInterval(const GradedFigure& figure, const StandardErrors& errors) {
    return logitInterval(figure.value, deltaVariance(figure.gradient, errors));
}

DecisionRule ruleOf(int trials, int k, int classes, const Estimates& estimates,
                    const StandardErrors& errors, const PositiveClasses& positive,
                    double givenPrevalence) {
    const RuleValues own = ruleValues(trials, k, classes, estimates, positive, std::nan(""));
    DecisionRule rule;
    rule.atLeast = k;
    rule.sensitivity = own.sensitivity.value;
    rule.specificity = own.specificity.value;
    rule.ppv = own.ppv.value;
    rule.npv = own.npv.value;
    rule.youden = own.youden.value;
    rule.calledPositive = own.calledPositive.value;
    rule.sensitivityCi = deltaInterval(own.sensitivity, errors);
    rule.specificityCi = deltaInterval(own.specificity, errors);
    rule.ppvCi = deltaInterval(own.ppv, errors);
    rule.npvCi = deltaInterval(own.npv, errors);
    rule.calledPositiveCi = deltaInterval(own.calledPositive, errors);
    rule.youdenCi =
        logitIntervalOn(own.youden.value, deltaVariance(own.youden.gradient, errors), -1, 1);
    rule.givenPpv = std::nan("");
    rule.givenNpv = std::nan("");
    if (givenPrevalence >= 0 && givenPrevalence <= 1) {
        const RuleValues given =
            ruleValues(trials, k, classes, estimates, positive, givenPrevalence);
        rule.givenPpv = given.ppv.value;
        rule.givenNpv = given.npv.value;
        rule.givenPpvCi = deltaInterval(given.ppv, errors);
        rule.givenNpvCi = deltaInterval(given.npv, errors);
    }
    return rule;
}

}  // namespace

DecisionRules decisionRules(const std::vector<int>& trials, int classes, const Estimates& estimates,
                            const StandardErrors& errors, const PositiveClasses& positive,
                            double givenPrevalence) {
    DecisionRules rules;
    rules.positive = positive;
    rules.givenPrevalence =
        givenPrevalence >= 0 && givenPrevalence <= 1 ? givenPrevalence : std::nan("");
    if (!positive.named) {
        return rules;
    }
    ParameterGradient prevalenceGradient;
    for (int j = 1; j <= classes; ++j) {
        if (positive.positive[j]) {
            rules.prevalence += estimates.prevalence[j];
            prevalenceGradient.entry[prevalenceIndex(j)] = 1;
        }
    }
    rules.prevalenceCi = logitInterval(rules.prevalence, deltaVariance(prevalenceGradient, errors));
    for (const int n : trials) {
        RuleTable table;
        table.trials = n;
        int best = 0;
        for (int k = 1; k <= n; ++k) {
            table.rules.push_back(
                ruleOf(n, k, classes, estimates, errors, positive, rules.givenPrevalence));
            if (table.rules.back().youden > table.rules[static_cast<std::size_t>(best)].youden) {
                best = k - 1;
            }
        }
        if (!table.rules.empty()) {
            table.rules[static_cast<std::size_t>(best)].best = true;
        }
        rules.tables.push_back(table);
    }
    return rules;
}

namespace {

/// An interval from a figure on its bound to its value at the ends.
void fromTheBound(Interval& interval, double value, double atEnd, double lower, double upper) {
    if (interval.available || !(value == lower || value == upper) || std::isnan(atEnd)) {
        return;
    }
    interval.available = true;
    interval.lower = std::min(value, atEnd);
    interval.upper = std::max(value, atEnd);
}

}  // namespace

void addBoundIntervals(DecisionRules& rules, int classes, const Estimates& atEnds) {
    if (!rules.positive.named) {
        return;
    }
    for (RuleTable& table : rules.tables) {
        for (DecisionRule& r : table.rules) {
            const RuleValues own =
                ruleValues(table.trials, r.atLeast, classes, atEnds, rules.positive, std::nan(""));
            fromTheBound(r.sensitivityCi, r.sensitivity, own.sensitivity.value, 0, 1);
            fromTheBound(r.specificityCi, r.specificity, own.specificity.value, 0, 1);
            fromTheBound(r.ppvCi, r.ppv, own.ppv.value, 0, 1);
            fromTheBound(r.npvCi, r.npv, own.npv.value, 0, 1);
            fromTheBound(r.calledPositiveCi, r.calledPositive, own.calledPositive.value, 0, 1);
            fromTheBound(r.youdenCi, r.youden, own.youden.value, -1, 1);
            if (!std::isnan(rules.givenPrevalence)) {
                const RuleValues given = ruleValues(table.trials, r.atLeast, classes, atEnds,
                                                    rules.positive, rules.givenPrevalence);
                fromTheBound(r.givenPpvCi, r.givenPpv, given.ppv.value, 0, 1);
                fromTheBound(r.givenNpvCi, r.givenNpv, given.npv.value, 0, 1);
            }
        }
    }
}

Estimates orderedByProbability(int classes, const Estimates& estimates) {
    int order[MAX_CLASSES + 1] = {};
    for (int j = 1; j <= classes; ++j) {
        order[j] = j;
    }
    std::stable_sort(order + 1, order + classes + 1, [&](int a, int b) {
        return estimates.positiveProbability[a] < estimates.positiveProbability[b];
    });
    Estimates ordered;
    for (int j = 1; j <= classes; ++j) {
        ordered.prevalence[j] = estimates.prevalence[order[j]];
        ordered.positiveProbability[j] = estimates.positiveProbability[order[j]];
    }
    return ordered;
}

void addPercentileIntervals(DecisionRules& rules, int classes,
                            const std::vector<Estimates>& replicates) {
    if (!rules.positive.named || replicates.empty()) {
        return;
    }
    rules.bootstrapReplicates = static_cast<int>(replicates.size());
    for (RuleTable& table : rules.tables) {
        for (DecisionRule& rule : table.rules) {
            std::vector<double> se, sp, ppv, npv, youden, called;
            for (const Estimates& replicate : replicates) {
                const RuleValues v = ruleValues(table.trials, rule.atLeast, classes, replicate,
                                                rules.positive, std::nan(""));
                se.push_back(v.sensitivity.value);
                sp.push_back(v.specificity.value);
                ppv.push_back(v.ppv.value);
                npv.push_back(v.npv.value);
                youden.push_back(v.youden.value);
                called.push_back(v.calledPositive.value);
            }
            rule.sensitivityBoot = percentileInterval(se);
            rule.specificityBoot = percentileInterval(sp);
            rule.ppvBoot = percentileInterval(ppv);
            rule.npvBoot = percentileInterval(npv);
            rule.youdenBoot = percentileInterval(youden);
            rule.calledPositiveBoot = percentileInterval(called);
        }
    }
}

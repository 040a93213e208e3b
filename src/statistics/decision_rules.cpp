/*
 * Turns a fitted model's class prevalences and positive probabilities into the accuracy figures of
 * each cut-off rule. The positive classes are chosen and checked first; a choice that is refused
 * leaves named false, and the later steps then stop early. For the rest, modelTails gives binomial
 * tails per class, valuesAt combines them into figures with gradients, and ruleOf turns the
 * gradients into intervals. decisionRules builds the tables; addBoundIntervals and
 * addPercentileIntervals then fill or widen intervals in place, so they need its result. Classes
 * count from 1, while the vectors of tails and rules count from 0.
 */
#include "statistics/decision_rules.h"

#include <algorithm>
#include <cmath>

#include "estimation/analytic_derivatives.h"
#include "estimation/trials_model.h"

namespace {

/// The positive classes checked: some but not all, none coinciding with a
/// class on the other side, cases on both sides.
PositiveClasses checked(int classes, const Estimates& estimates, PositiveClasses named) {
    // Stays false through every refusal below, so a caller can rely on the flag alone; the note
    // says which test failed first.
    named.named = false;
    int count = 0;
    double positive = 0;
    double negative = 0;
    for (int j = 1; j <= classes; ++j) {
        count += named.positive[j] ? 1 : 0;
        (named.positive[j] ? positive : negative) += estimates.prevalence[j];
    }
    // This test comes before the counts: a single class would otherwise be reported as "no class"
    // or "every class" positive, which hides the real reason.
    if (classes < 2) {
        named.note = "a model of one class has no positive class";
        return named;
    }
    if (count == 0 || count == classes) {
        named.note = count == 0 ? "no class is positive" : "every class is positive";
        return named;
    }
    // Both orders of a pair are visited, but only the one with a positive and b negative can
    // match. The note sorts the two numbers, so positive class 3 coinciding with negative class 1
    // reads "classes 1 and 3".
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
    // Sensitivity divides by the positive classes' summed prevalence and specificity by the
    // negative classes', so both must be above zero. Written as !(x > 0), the test refuses a NaN
    // sum as well.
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
        // Equal probabilities pick class 2, but the choice does not survive: checked then finds
        // the two classes coincident and refuses them.
        const int higher =
            estimates.positiveProbability[2] >= estimates.positiveProbability[1] ? 2 : 1;
        named.positive[higher] = true;
    } else {
        // One class also comes through here and may be marked positive; checked refuses it
        // whatever its probability.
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
        // The range test must precede the write below, which indexes a fixed array. Returning here
        // skips checked, and named keeps its initial false, though classes listed earlier may
        // already be marked. A class listed twice just sets its flag again.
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

/// Binomial (n, p) at every cut k = 0..n + 1: P(X >= k) and P(X < k), each
/// summed from its own terms (from the right and from the left) so that
/// neither loses its digits to 1 - the other, and d P(X >= k) / dp =
/// n P(Y = k - 1), Y binomial (n - 1, p). O(n) for all the cuts of a class.
struct ClassTails {
    std::vector<double> upper;  ///< [k]: P(X >= k)
    std::vector<double> lower;  ///< [k]: P(X < k)
    // Entries 0 and n + 1 stay 0, which is their true value: P(X >= 0) is 1 and P(X >= n + 1) is 0
    // whatever p is.
    std::vector<double> slope;  ///< [k]: d P(X >= k) / dp, k >= 1
};

/// ln of p^k q^(n - k) without 0 x ln 0.
double logPower(double k, double lnP, double m, double lnQ) {
    // With p = 0, lnP is minus infinity and 0 times it would be NaN. Leaving out the zero power
    // gives 0 instead, so the term for k = 0 becomes 1 and the others exp(-infinity) = 0. The case
    // p = 1 mirrors this through lnQ.
    return (k > 0 ? k * lnP : 0.0) + (m > 0 ? m * lnQ : 0.0);
}

// For n = 2 and p = 0.5 the terms are 0.25, 0.5, 0.25, so lower is 0, 0.25, 0.75, 1 and upper is
// 1, 0.75, 0.25, 0. The slopes at k = 1 and 2 are both 2 x 0.5 = 1, matching the derivatives 2(1 -
// p) and 2p. lnRow serves the n trials and lnRowLess the n - 1 trials of the slope.
ClassTails classTails(int n, double p, const std::vector<double>& lnRow,
                      const std::vector<double>& lnRowLess) {
    const double lnP = p > 0 ? std::log(p) : -INFINITY;
    // log1p keeps ln(1 - p) accurate for a tiny p, where 1 - p would round to 1 and its logarithm
    // to 0.
    const double lnQ = p < 1 ? std::log1p(-p) : -INFINITY;
    // Cuts run from 0 to n + 1, hence n + 2 entries. The outer zeros, lower[0] and upper[n + 1],
    // are the starting values of the two running sums.
    const auto size = static_cast<std::size_t>(n) + 2;
    ClassTails tails{std::vector<double>(size, 0.0), std::vector<double>(size, 0.0),
                     std::vector<double>(size, 0.0)};
    std::vector<double> term(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i <= n; ++i) {
        term[static_cast<std::size_t>(i)] =
            std::exp(lnRow[static_cast<std::size_t>(i)] + logPower(i, lnP, n - i, lnQ));
    }
    for (int k = 1; k <= n + 1; ++k) {
        const auto at = static_cast<std::size_t>(k);
        tails.lower[at] = tails.lower[at - 1] + term[at - 1];
    }
    // With n = 2 and p = 1e-20 this gives upper[1] = 2e-20, where 1 - lower[1] would give 0.
    for (int k = n; k >= 0; --k) {
        const auto at = static_cast<std::size_t>(k);
        tails.upper[at] = tails.upper[at + 1] + term[at];
    }
    for (int k = 1; k <= n; ++k) {
        const int y = k - 1;  // Y = k - 1 of n - 1 trials
        tails.slope[static_cast<std::size_t>(k)] =
            n * std::exp(lnRowLess[static_cast<std::size_t>(y)] + logPower(y, lnP, n - 1 - y, lnQ));
    }
    return tails;
}

/// The tails of every class of a model at the cuts of n trials.
struct ModelTails {
    int trials = 0;
    std::vector<ClassTails> of;  ///< [j - 1]: class j
};

// The two coefficient rows depend only on the number of trials, so they are computed once and
// shared by the classes. The row for trials - 1 requires at least one trial.
ModelTails modelTails(int trials, int classes, const Estimates& estimates) {
    const std::vector<double> lnRow = logBinomialRow(trials);
    const std::vector<double> lnRowLess = logBinomialRow(trials - 1);
    ModelTails tails;
    tails.trials = trials;
    for (int j = 1; j <= classes; ++j) {
        tails.of.push_back(classTails(trials, estimates.positiveProbability[j], lnRow, lnRowLess));
    }
    return tails;
}

/// A linear form in the parameters: its value and gradient.
struct Linear {
    double value = 0;
    ParameterGradient gradient;
};

/// a / b with its gradient (da - (a / b) db) / b.
/// a / b, with its complement rest / b where a + rest = b.
GradedFigure ratio(const Linear& a, const Linear& rest, const Linear& b) {
    // b.value must not be zero. Only the value of rest is read, never its gradient: the complement
    // is 1 - a / b, so its gradient is the figure's with the sign turned.
    GradedFigure figure;
    figure.value = a.value / b.value;
    figure.complement = rest.value / b.value;
    for (int i = 0; i < MODEL_PARAMETER_SLOTS; ++i) {
        figure.gradient.entry[i] =
            (a.gradient.entry[i] - figure.value * b.gradient.entry[i]) / b.value;
    }
    return figure;
}

/// x / (x + y) of two figures scaled by constants: x = sx X, y = sy Y.
GradedFigure share(double sx, const GradedFigure& x, double sy, const GradedFigure& y) {
    // With prevalence 0.1, sensitivity 0.9 and false positive rate 0.2, a is 0.09 and rest 0.18,
    // giving a PPV of 1/3 and a complement of 2/3. The scales are constants, so a given prevalence
    // adds no variance of its own. The gradient of rest stays zero because ratio does not use it.
    Linear a;
    Linear rest;
    Linear b;
    a.value = sx * x.value;
    rest.value = sy * y.value;
    b.value = sx * x.value + sy * y.value;
    for (int i = 0; i < MODEL_PARAMETER_SLOTS; ++i) {
        a.gradient.entry[i] = sx * x.gradient.entry[i];
        b.gradient.entry[i] = sx * x.gradient.entry[i] + sy * y.gradient.entry[i];
    }
    return ratio(a, rest, b);
}

/// The figures of the rule k from the model's tails.
RuleValues valuesAt(const ModelTails& tails, int atLeast, int classes, const Estimates& estimates,
                    const PositiveClasses& positive, double prevalence) {
    // The sums over the positive (S) and negative classes of pi_j T_j,
    // pi_j (1 - T_j) and pi_j, each with its gradient.
    Linear calledS, missedS, sizeS, calledN, clearedN, sizeN;
    // Worked case: prevalences 0.6 and 0.4, probabilities 0.1 and 0.9, class 2 positive, n = 2, k
    // = 1. The upper tails are 0.19 and 0.99, so calledS = 0.396, calledN = 0.114, clearedN =
    // 0.486 and missedS = 0.004. Sensitivity is 0.99, specificity 0.486 / 0.6 = 0.81, the share
    // called positive 0.51, PPV 0.396 / 0.51 = 0.776 and NPV 0.486 / 0.49 = 0.992.
    const auto k = static_cast<std::size_t>(atLeast);
    for (int j = 1; j <= classes; ++j) {
        const ClassTails& t = tails.of[static_cast<std::size_t>(j - 1)];
        const double pi = estimates.prevalence[j];
        // The references send each class to the sums of its own side. Values add up over classes,
        // but gradient entries are plainly assigned, since each class owns its prevalence and
        // probability slots.
        Linear& called = positive.positive[j] ? calledS : calledN;
        Linear& missed = positive.positive[j] ? missedS : clearedN;
        Linear& size = positive.positive[j] ? sizeS : sizeN;
        called.value += pi * t.upper[k];
        called.gradient.entry[prevalenceIndex(j)] = t.upper[k];
        called.gradient.entry[probabilityIndex(j)] = pi * t.slope[k];
        missed.value += pi * t.lower[k];
        missed.gradient.entry[prevalenceIndex(j)] = t.lower[k];
        missed.gradient.entry[probabilityIndex(j)] = -pi * t.slope[k];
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
    // Dividing by the summed prevalences, not by a literal 1, brings their gradient into the
    // quotient, so the share called positive does not change when all prevalences are scaled
    // alike.
    const Linear all = sum(sizeS, sizeN);
    RuleValues values;
    values.sensitivity = ratio(calledS, missedS, sizeS);
    values.specificity = ratio(clearedN, calledN, sizeN);
    values.calledPositive = ratio(called, cleared, all);
    // NaN fails both comparisons, which is how callers ask for the model's own prevalence.
    if (prevalence >= 0 && prevalence <= 1) {
        // The false positive and false negative rates from their own sums
        // (their gradients too: 1 - a specificity near 1 keeps no digits).
        const GradedFigure falsePositive = ratio(calledN, clearedN, sizeN);
        const GradedFigure falseNegative = ratio(missedS, calledS, sizeS);
        values.ppv = share(prevalence, values.sensitivity, 1 - prevalence, falsePositive);
        values.npv = share(1 - prevalence, values.specificity, prevalence, falseNegative);
    } else {
        values.ppv = ratio(calledS, calledN, called);
        values.npv = ratio(clearedN, missedS, cleared);
    }
    values.youden.value = values.sensitivity.value + values.specificity.value - 1;
    // The complement of J is 1 - J = (1 - Se) + (1 - Sp), so the two complements add without a
    // subtraction.
    values.youden.complement = values.sensitivity.complement + values.specificity.complement;
    for (int i = 0; i < MODEL_PARAMETER_SLOTS; ++i) {
        values.youden.gradient.entry[i] =
            values.sensitivity.gradient.entry[i] + values.specificity.gradient.entry[i];
    }
    return values;
}

}  // namespace

RuleValues ruleValues(int trials, int atLeast, int classes, const Estimates& estimates,
                      const PositiveClasses& positive, double prevalence) {
    // Builds the tails afresh on each call. The loops over many rules below call valuesAt directly
    // with one ModelTails per number of trials instead.
    return valuesAt(modelTails(trials, classes, estimates), atLeast, classes, estimates, positive,
                    prevalence);
}

namespace {

/// The logit interval of a figure from the standard errors.
Interval deltaInterval(const GradedFigure& figure, const StandardErrors& errors) {
    // The complement from its own sums goes along with the value, because 1 - value would lose its
    // digits for a figure close to 1.
    return logitIntervalOfParts(figure.value, figure.complement,
                                deltaVariance(figure.gradient, errors));
}

DecisionRule ruleOf(const ModelTails& tails, int k, int classes, const Estimates& estimates,
                    const StandardErrors& errors, const PositiveClasses& positive,
                    double givenPrevalence) {
    const RuleValues own = valuesAt(tails, k, classes, estimates, positive, std::nan(""));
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
    // The fields default to 0, which would read as a real predictive value, so NaN marks them
    // until a usable prevalence is known.
    rule.givenPpv = std::nan("");
    rule.givenNpv = std::nan("");
    if (givenPrevalence >= 0 && givenPrevalence <= 1) {
        const RuleValues given = valuesAt(tails, k, classes, estimates, positive, givenPrevalence);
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
    // Anything outside 0..1, NaN included, is stored as NaN, so later steps need only one test for
    // whether a prevalence was given.
    rules.givenPrevalence =
        givenPrevalence >= 0 && givenPrevalence <= 1 ? givenPrevalence : std::nan("");
    if (!positive.named) {
        return rules;
    }
    ParameterGradient prevalenceGradient;
    for (int j = 1; j <= classes; ++j) {
        if (positive.positive[j]) {
            rules.prevalence += estimates.prevalence[j];
            // The prevalence is a plain sum of the positive classes' prevalences, so its
            // derivative is 1 in each of those slots and 0 elsewhere.
            prevalenceGradient.entry[prevalenceIndex(j)] = 1;
        }
    }
    rules.prevalenceCi = logitInterval(rules.prevalence, deltaVariance(prevalenceGradient, errors));
    for (const int n : trials) {
        RuleTable table;
        table.trials = n;
        int best = 0;
        const ModelTails tails = modelTails(n, classes, estimates);
        for (int k = 1; k <= n; ++k) {
            table.rules.push_back(
                ruleOf(tails, k, classes, estimates, errors, positive, rules.givenPrevalence));
            // best is an index into rules, so rule k sits at k - 1. The new rule is pushed before
            // the comparison, which makes index 0 valid from the first pass, and the strict >
            // keeps the smaller k when J is equal.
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

/// A figure's interval reaching its value at the ends: the delta method's
/// (which holds the estimates on a bound fixed) widened to take it in, or,
/// for a figure on a bound of its scale without one, from there to it.
void fromTheBound(Interval& interval, double value, double atEnd, double lower, double upper) {
    // An unavailable interval is filled only when the value equals a bound exactly; any other
    // figure without one stays without. A NaN at the far end changes nothing.
    if (std::isnan(atEnd) || (!interval.available && !(value == lower || value == upper))) {
        return;
    }
    if (!interval.available) {
        // Starts as the single point at the value, which the lines below stretch. A specificity of
        // 1 with 0.93 at the far end becomes 0.93..1; an existing 0.70..0.90 around 0.82 with 0.95
        // at the far end becomes 0.70..0.95.
        interval = {true, value, value};
    }
    interval.lower = std::min({interval.lower, value, atEnd});
    interval.upper = std::max({interval.upper, value, atEnd});
}

}  // namespace

void addBoundIntervals(DecisionRules& rules, int classes, const Estimates& atEnds) {
    if (!rules.positive.named) {
        return;
    }
    for (RuleTable& table : rules.tables) {
        const ModelTails tails = modelTails(table.trials, classes, atEnds);
        for (DecisionRule& r : table.rules) {
            // The positive classes are those already stored in rules, not chosen again from
            // atEnds, so both values of a figure refer to the same classes. The figures themselves
            // and the best mark stay as they were; only intervals change.
            const RuleValues own =
                valuesAt(tails, r.atLeast, classes, atEnds, rules.positive, std::nan(""));
            fromTheBound(r.sensitivityCi, r.sensitivity, own.sensitivity.value, 0, 1);
            fromTheBound(r.specificityCi, r.specificity, own.specificity.value, 0, 1);
            fromTheBound(r.ppvCi, r.ppv, own.ppv.value, 0, 1);
            fromTheBound(r.npvCi, r.npv, own.npv.value, 0, 1);
            fromTheBound(r.calledPositiveCi, r.calledPositive, own.calledPositive.value, 0, 1);
            fromTheBound(r.youdenCi, r.youden, own.youden.value, -1, 1);
            if (!std::isnan(rules.givenPrevalence)) {
                const RuleValues given = valuesAt(tails, r.atLeast, classes, atEnds, rules.positive,
                                                  rules.givenPrevalence);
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
    // Sorts class numbers, not the estimates, so that prevalence and probability can be moved
    // together afterwards. Slot 0 is left out of the range. Probabilities 0.8, 0.2, 0.5 give the
    // order 2, 3, 1.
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
    // Without replicates the count stays as it was and the percentile intervals keep their
    // defaults.
    if (!rules.positive.named || replicates.empty()) {
        return;
    }
    rules.bootstrapReplicates = static_cast<int>(replicates.size());
    for (RuleTable& table : rules.tables) {
        // The figures of every rule of every replicate, rule by rule: the
        // tails of a replicate once for all its rules.
        const std::size_t count = table.rules.size();
        // Outer index is the rule, inner the replicate, so each inner vector is the sample of one
        // figure that percentileInterval takes.
        std::vector<std::vector<double>> se(count), sp(count), ppv(count), npv(count),
            youden(count), called(count);
        for (const Estimates& replicate : replicates) {
            const ModelTails tails = modelTails(table.trials, classes, replicate);
            for (std::size_t r = 0; r < count; ++r) {
                // NaN selects each replicate's own prevalence, so the predictive values vary with
                // the refitted prevalences too. Predictive values at a given prevalence get no
                // percentile interval.
                const RuleValues v = valuesAt(tails, table.rules[r].atLeast, classes, replicate,
                                              rules.positive, std::nan(""));
                se[r].push_back(v.sensitivity.value);
                sp[r].push_back(v.specificity.value);
                ppv[r].push_back(v.ppv.value);
                npv[r].push_back(v.npv.value);
                youden[r].push_back(v.youden.value);
                called[r].push_back(v.calledPositive.value);
            }
        }
        for (std::size_t r = 0; r < count; ++r) {
            DecisionRule& rule = table.rules[r];
            rule.sensitivityBoot = percentileInterval(se[r]);
            rule.specificityBoot = percentileInterval(sp[r]);
            rule.ppvBoot = percentileInterval(ppv[r]);
            rule.npvBoot = percentileInterval(npv[r]);
            rule.youdenBoot = percentileInterval(youden[r]);
            rule.calledPositiveBoot = percentileInterval(called[r]);
        }
    }
}

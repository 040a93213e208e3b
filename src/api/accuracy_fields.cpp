/*
 * Turns the figures held in a fit record, or in a data set's record, into field values for output.
 * The model getters first look for the part of the record they need through a small helper that
 * returns a null pointer when it is absent, and they answer that with an empty FieldValue. Numbers
 * then pass through numberOrNone and intervals through intervalValue, so a missing figure reaches
 * the caller as a value and not as an error. Class numbers run from 1 in the loops here, while the
 * lists they build start at position 0.
 */
#include "api/accuracy_fields.h"

#include <cmath>

namespace {

/// The figures, of a model that has them.
const AccuracyFigures* figuresOf(const FitRecord& record) {
    // The pointer leads into the record itself, so it may be used only as long as the record
    // lives. A record that was not fitted gives null even if it holds figures.
    return record.fitted() && record.accuracy ? &*record.accuracy : nullptr;
}

/// The rules, of a model whose positive classes were named.
const DecisionRules* rulesOf(const FitRecord& record) {
    // Stricter than figuresOf: figures can be there while the positive classes are unnamed, and
    // then the rules are withheld and rulesNoteValue gives the note instead.
    const AccuracyFigures* figures = figuresOf(record);
    return figures != nullptr && figures->rules.positive.named ? &figures->rules : nullptr;
}

// The profiled flag counts only for an interval that is available; without one the method is none,
// so no method is named for a missing interval.
FieldValue methodOf(const FitRecord& record, const Interval& interval, bool profiled) {
    return figuresOf(record) != nullptr && interval.available
               ? FieldValue(profiled ? "profile" : "logit")
               : FieldValue();
}

// Each key is added whatever the flags say, so all rule objects have the same keys in the same
// order. The flags `given` and `boot` only decide whether their entries carry figures or empty
// values.
FieldValue ruleValue(const RuleTable& table, const DecisionRule& r, bool given, bool boot) {
    FieldValue object = FieldValue::object();
    object.add("trials", table.trials);
    object.add("at_least", r.atLeast);
    object.add("sensitivity", numberOrNone(r.sensitivity));
    object.add("sensitivity_ci", intervalValue(r.sensitivityCi));
    object.add("specificity", numberOrNone(r.specificity));
    object.add("specificity_ci", intervalValue(r.specificityCi));
    object.add("ppv", numberOrNone(r.ppv));
    object.add("ppv_ci", intervalValue(r.ppvCi));
    object.add("npv", numberOrNone(r.npv));
    object.add("npv_ci", intervalValue(r.npvCi));
    object.add("ppv_given", given ? numberOrNone(r.givenPpv) : FieldValue());
    object.add("ppv_given_ci", given ? intervalValue(r.givenPpvCi) : FieldValue());
    object.add("npv_given", given ? numberOrNone(r.givenNpv) : FieldValue());
    object.add("npv_given_ci", given ? intervalValue(r.givenNpvCi) : FieldValue());
    object.add("youden", numberOrNone(r.youden));
    object.add("youden_ci", intervalValue(r.youdenCi));
    object.add("called_positive", numberOrNone(r.calledPositive));
    object.add("called_positive_ci", intervalValue(r.calledPositiveCi));
    object.add("best", r.best);
    // The table holds pointers to the intervals in r, which avoids copying them and keeps each
    // name beside its interval.
    const std::pair<const char*, const Interval*> percentiles[] = {
        {"sensitivity_bootstrap_ci", &r.sensitivityBoot},
        {"specificity_bootstrap_ci", &r.specificityBoot},
        {"ppv_bootstrap_ci", &r.ppvBoot},
        {"npv_bootstrap_ci", &r.npvBoot},
        {"youden_bootstrap_ci", &r.youdenBoot},
        {"called_positive_bootstrap_ci", &r.calledPositiveBoot}};
    for (const auto& [name, interval] : percentiles) {
        object.add(name, boot ? intervalValue(*interval) : FieldValue());
    }
    return object;
}

}  // namespace

// Both bounds must be finite: an interval from 0.2 to infinity gives none, not a list with one
// usable end.
FieldValue intervalValue(const Interval& interval) {
    if (!interval.available || !std::isfinite(interval.lower) || !std::isfinite(interval.upper)) {
        return FieldValue();
    }
    FieldValue pair = FieldValue::list();
    pair.push(interval.lower);
    pair.push(interval.upper);
    return pair;
}

namespace {

/// The intervals of a fitted rater-specific model.
const RaterIntervals* raterIntervalsOf(const FitRecord& record) {
    // All three conditions are needed: the model must be fitted, be rater-specific and carry its
    // rater part. Any other record falls through to the accuracy figures in the callers.
    return record.fitted() && record.model == ClassModel::RATERS && record.raters
               ? &record.raters->intervals
               : nullptr;
}

}  // namespace

FieldValue raterIntervalMethod(RaterIntervalMethod method) {
    switch (method) {
        case RaterIntervalMethod::LOGIT:
            return "logit";
        case RaterIntervalMethod::BOUND:
            return "bound";
        // NONE leaves the switch and shares the empty value returned below.
        case RaterIntervalMethod::NONE:
            break;
    }
    return FieldValue();
}

// Rater intervals take precedence whenever the record has them. If class j's interval there is
// unavailable the answer is none, with no second look in the accuracy figures. The index j is not
// checked here, so the caller must pass a class the model has.
FieldValue prevalenceInterval(const FitRecord& record, int j) {
    if (const RaterIntervals* intervals = raterIntervalsOf(record)) {
        return intervalValue(intervals->prevalence[j]);
    }
    const AccuracyFigures* figures = figuresOf(record);
    return figures != nullptr ? intervalValue(figures->intervals.prevalence[j]) : FieldValue();
}

// Unlike the prevalence, this reads the accuracy figures alone and does not consult the rater
// intervals.
FieldValue probabilityInterval(const FitRecord& record, int j) {
    const AccuracyFigures* figures = figuresOf(record);
    return figures != nullptr ? intervalValue(figures->intervals.probability[j]) : FieldValue();
}

// The source is chosen in the same order as in prevalenceInterval. The two must stay in step, or
// the method named would belong to a different interval from the one shown.
FieldValue prevalenceIntervalMethod(const FitRecord& record, int j) {
    if (const RaterIntervals* intervals = raterIntervalsOf(record)) {
        return raterIntervalMethod(intervals->prevalenceMethod[j]);
    }
    const AccuracyFigures* figures = figuresOf(record);
    return figures != nullptr
               ? methodOf(record, figures->intervals.prevalence[j], figures->prevalenceProfiled[j])
               : FieldValue();
}

FieldValue probabilityIntervalMethod(const FitRecord& record, int j) {
    const AccuracyFigures* figures = figuresOf(record);
    return figures != nullptr ? methodOf(record, figures->intervals.probability[j],
                                         figures->probabilityProfiled[j])
                              : FieldValue();
}

// Collects the numbers of the flagged classes in ascending order: with three classes and the flags
// set for 2 and 3 the list is [2, 3].
FieldValue positiveClassesValue(const FitRecord& record) {
    const DecisionRules* rules = rulesOf(record);
    if (rules == nullptr) {
        return FieldValue();
    }
    FieldValue list = FieldValue::list();
    for (int j = 1; j <= record.classes(); ++j) {
        if (rules->positive.positive[j]) {
            list.push(j);
        }
    }
    return list;
}

// The counterpart of rulesOf: a note appears only where figures exist and the classes are unnamed.
// A record without figures has neither rules nor a note.
FieldValue rulesNoteValue(const FitRecord& record) {
    const AccuracyFigures* figures = figuresOf(record);
    return figures != nullptr && !figures->rules.positive.named
               ? FieldValue(figures->rules.positive.note)
               : FieldValue();
}

FieldValue rulesPrevalenceValue(const FitRecord& record) {
    const DecisionRules* rules = rulesOf(record);
    return rules != nullptr ? numberOrNone(rules->prevalence) : FieldValue();
}

FieldValue rulesPrevalenceInterval(const FitRecord& record) {
    const DecisionRules* rules = rulesOf(record);
    return rules != nullptr ? intervalValue(rules->prevalenceCi) : FieldValue();
}

FieldValue decisionRulesValue(const FitRecord& record) {
    const DecisionRules* rules = rulesOf(record);
    if (rules == nullptr) {
        return FieldValue();
    }
    // NaN marks that no prevalence was given. It has to be tested with isnan, since NaN compares
    // unequal even to itself.
    const bool given = !std::isnan(rules->givenPrevalence);
    const bool boot = rules->bootstrapReplicates > 0;
    FieldValue list = FieldValue::list();
    // Flattens the tables into one list; each object repeats its table's number of trials, so a
    // rule can still be told apart from one of another table.
    for (const RuleTable& table : rules->tables) {
        for (const DecisionRule& rule : table.rules) {
            list.push(ruleValue(table, rule, given, boot));
        }
    }
    return list;
}

FieldValue modelKappaValue(const FitRecord& record) {
    const AccuracyFigures* figures = figuresOf(record);
    return figures != nullptr ? numberOrNone(figures->modelKappa) : FieldValue();
}

FieldValue modelKappaInterval(const FitRecord& record) {
    const AccuracyFigures* figures = figuresOf(record);
    return figures != nullptr ? intervalValue(figures->modelKappaCi) : FieldValue();
}

FieldValue iclValue(const FitRecord& record) {
    const AccuracyFigures* figures = figuresOf(record);
    return figures != nullptr ? numberOrNone(figures->icl) : FieldValue();
}

FieldValue averagePosteriorValue(const FitRecord& record) {
    const AccuracyFigures* figures = figuresOf(record);
    if (figures == nullptr) {
        return FieldValue();
    }
    FieldValue list = FieldValue::list();
    // One entry is pushed per class even when its number is missing, so class d stays at position
    // d - 1.
    for (int d = 1; d <= record.classes(); ++d) {
        list.push(numberOrNone(figures->quality.averagePosterior[d]));
    }
    return list;
}

FieldValue classificationTableValue(const FitRecord& record) {
    const AccuracyFigures* figures = figuresOf(record);
    if (figures == nullptr) {
        return FieldValue();
    }
    FieldValue rows = FieldValue::list();
    // The first index of the table selects the row and the second the column. With two classes the
    // rows are [table[1][1], table[1][2]] and [table[2][1], table[2][2]].
    for (int c = 1; c <= record.classes(); ++c) {
        FieldValue row = FieldValue::list();
        for (int d = 1; d <= record.classes(); ++d) {
            row.push(numberOrNone(figures->quality.table[c][d]));
        }
        rows.push(row);
    }
    return rows;
}

// Reads the data set's record, so it depends on no model having been fitted.
FieldValue fleissKappaValue(const DataSetRecord& data) {
    return data.kappa.available ? numberOrNone(data.kappa.kappa) : FieldValue();
}

FieldValue fleissKappaErrorValue(const DataSetRecord& data) {
    return data.kappa.available ? numberOrNone(data.kappa.standardError) : FieldValue();
}

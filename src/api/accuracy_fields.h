#pragma once

// The fields of a model in its users' terms (the record's AccuracyFigures)
// as field values: the intervals of the estimates, the decision rules, the
// model's kappa, the ICL, the average posteriors and the expected
// classification table. model_fields.cpp lists them in the field table.

#include "analysis/fit_record.h"
#include "api/model_fields.h"

/// An interval as [lower, upper]; none where there is none.
FieldValue intervalValue(const Interval& interval);

/// Class j's prevalence interval, its probability interval and how each was
/// made ("logit" or "profile"; of a rater-specific model "logit" or
/// "bound"); none for a model without the figures.
FieldValue prevalenceInterval(const FitRecord& record, int j);
FieldValue probabilityInterval(const FitRecord& record, int j);
FieldValue prevalenceIntervalMethod(const FitRecord& record, int j);
FieldValue probabilityIntervalMethod(const FitRecord& record, int j);

/// How a rater-specific model's interval was made: "logit", "bound" or none.
FieldValue raterIntervalMethod(RaterIntervalMethod method);

/// The positive classes of the rules (a list of class numbers), none where
/// they could not be named.
FieldValue positiveClassesValue(const FitRecord& record);

/// Why the rules are none ("a model of one class has no positive class");
/// none where there are rules.
FieldValue rulesNoteValue(const FitRecord& record);

/// The positive classes' prevalence and its interval.
FieldValue rulesPrevalenceValue(const FitRecord& record);
FieldValue rulesPrevalenceInterval(const FitRecord& record);

/// Every rule of every number of trials, by n and then k: objects of
/// trials, at_least, sensitivity, sensitivity_ci, specificity,
/// specificity_ci, ppv, ppv_ci, npv, npv_ci (at the model's prevalence),
/// ppv_given, ppv_given_ci, npv_given, npv_given_ci (at the prevalence
/// given; none without one), youden, youden_ci, called_positive,
/// called_positive_ci, best, and the bootstrap's percentile intervals
/// sensitivity_bootstrap_ci .. called_positive_bootstrap_ci (none without
/// replicates). None where the positive classes could not be named.
FieldValue decisionRulesValue(const FitRecord& record);

/// The model's kappa and its interval.
FieldValue modelKappaValue(const FitRecord& record);
FieldValue modelKappaInterval(const FitRecord& record);

/// ICL = SBC + 2 EN.
FieldValue iclValue(const FitRecord& record);

/// The average posterior of each class among the cases assigned to it.
FieldValue averagePosteriorValue(const FitRecord& record);

/// The expected classification table: a row per true class of the expected
/// cases assigned to each class.
FieldValue classificationTableValue(const FitRecord& record);

/// Fleiss' kappa of the data and its standard error; none without one.
FieldValue fleissKappaValue(const DataSetRecord& data);
FieldValue fleissKappaErrorValue(const DataSetRecord& data);

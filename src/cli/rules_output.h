#pragma once

// The decision rules of fitted models for their users: the compact table of
// the text output (per model, per number of trials n, the rules "k or more
// of n positive" with sensitivity and specificity and their 95 % intervals,
// the predictive values, Youden's J and the share called positive, the best
// J marked), with the agreement line, and the CSV of every rule
// (--rules-csv), one row per model, n and k.

#include <string>
#include <vector>

#include "analysis/fit_record.h"
#include "statistics/agreement.h"

/// The text of the rules of `models` (the one of the lowest SBC, or every
/// fitted one when `all`): a block per model, or the note why it has no
/// rules, then Fleiss' kappa of the data beside each model's kappa. Empty
/// when no model has figures in the users' terms.
std::string rulesText(const std::vector<FitRecord>& models, const FleissKappa& kappa, bool all);

/// The header of the rules' CSV: file, classes, positive_classes, trials,
/// at_least, then every figure with its interval's bounds (sensitivity,
/// sensitivity_lower, sensitivity_upper, ... ppv, npv at the model's
/// prevalence, ppv_given, npv_given at the prevalence given), youden,
/// called_positive, best, and the bootstrap's percentile bounds.
std::string rulesCsvHeader();

/// The rows of one data file's fitted models with named positive classes.
std::string rulesCsvRows(const std::string& file, const std::vector<FitRecord>& models);

/// The positive classes in words: "2", "2 3".
std::string positiveClassesText(const PositiveClasses& positive, int classes);

#pragma once

// The decision rules of fitted models for their users: the compact table of
// the text output (per model, per number of trials n, the rules "k or more
// of n positive" with sensitivity and specificity and their 95 % intervals,
// the predictive values, Youden's J and the share called positive, the best
// J marked), with the agreement line. The CSV of every rule is the command
// line's (cli/rules_csv.h).

#include <string>
#include <vector>

#include "analysis/fit_record.h"
#include "statistics/agreement.h"

/// The text of the rules of `models` (the one of the lowest SBC, or every
/// fitted one when `all`): a block per model, or the note why it has no
/// rules, then Fleiss' kappa of the data beside each model's kappa. Empty
/// when no model has figures in the users' terms.
std::string rulesText(const std::vector<FitRecord>& models, const FleissKappa& kappa, bool all);

/// The positive classes in words: "2", "2 3".
std::string positiveClassesText(const PositiveClasses& positive, int classes);

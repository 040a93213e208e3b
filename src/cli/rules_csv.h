#pragma once

// The CSV of every decision rule of the fitted models (--rules-csv), one row
// per model, number of trials n and k; the rules' text is the library's
// (api/rules_text.h).

#include <string>
#include <vector>

#include "analysis/fit_record.h"

/// The header of the rules' CSV: file, classes, positive_classes, trials,
/// at_least, then every figure with its interval's bounds (sensitivity,
/// sensitivity_lower, sensitivity_upper, ... ppv, npv at the model's
/// prevalence, ppv_given, npv_given at the prevalence given), youden,
/// called_positive, best, and the bootstrap's percentile bounds.
std::string rulesCsvHeader();

/// The rows of one data file's fitted models with named positive classes.
std::string rulesCsvRows(const std::string& file, const std::vector<FitRecord>& models);

#pragma once

// How every output reads a model's record: its status, passes, method and
// ending as words, which parameters are fixed, the standard errors shown,
// the expected frequencies, the model of lowest SBC. The outputs (text,
// JSON, CSV, the R package, the Python module) compute nothing of their own.

#include <optional>
#include <string>
#include <vector>

#include "analysis/fit_record.h"
#include "estimation/model_values.h"

/// The status as the outputs write it: "converged", "not identified",
/// "needs constraints", "stopped" or the failure's message.
std::string statusText(const FitRecord& record);

/// The passes as the outputs show them (the classic fit's EM passes, the
/// accelerated fit's evaluations): of a model with figures, or one the limit
/// stopped; none otherwise.
std::optional<long> shownIterations(const FitRecord& record);

/// The method as the outputs write it: "classic" or "accelerated".
std::string methodText(FitMethod method);

/// How a fit ended as the outputs write it: "criterion", "pass limit",
/// "stopped by the user", "gradient", "flat maximum", "step limit",
/// "evaluation limit" or "fewer classes".
std::string fitEndingText(FitEnding ending);

/// How the standard errors were taken, as the outputs write it: "analytic"
/// or "numerical".
std::string standardErrorMethodText(StandardErrorMethod method);

/// Class j's prevalence (or probability) is fixed by the constraint file,
/// or derived from it.
bool prevalenceFixed(const FitRecord& record, int j);
bool probabilityFixed(const FitRecord& record, int j);

/// The standard error the outputs show of class j's prevalence (or
/// probability): none when it is fixed, lies on the boundary, is derived
/// from fixed or bound values, has a variance below 0 (a derived
/// prevalence's), or when the standard errors failed.
std::optional<double> prevalenceError(const FitRecord& record, int j);
std::optional<double> probabilityError(const FitRecord& record, int j);

/// The expected frequency of score k, as the report computes it.
double expectedFrequency(const FitRecord& record, const ScoreTable& table, int k);

/// The index of the model with figures that has the lowest SBC; -1 when
/// none has figures.
int lowestSbcModel(const std::vector<FitRecord>& models);

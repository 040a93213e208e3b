#pragma once

// What a converged fit may still hide, as warnings of solution_warning.h: a
// class left empty, two classes that coincide (the fit is no better than
// C - 1 classes), and standard errors that failed or cannot be trusted. The
// status stays as the loop left it; these are warnings beside it, worded by
// the api's warning table.

#include <optional>
#include <vector>

#include "analysis/fit_record.h"

/// Extra EM passes taken from a fit's final estimates to see how fast it
/// was still rising when the stop rule ended it.
inline constexpr int SLACK_PASSES = 3;

/// How far below its maximum the stop rule may have left a fit's log
/// likelihood: the rise of SLACK_PASSES more EM passes and, with the rise
/// shrinking geometrically at the rate of the last two, the rest of that
/// series. 0 when the passes fail or do not rise. The passes are the
/// interactive loop's of a table with its score table, else those of its
/// cells.
double convergenceSlack(const TrialsTable& table, const ClassDesign& design, const FitResult& fit);

/// The standard errors' trouble as a warning: why they failed (a singular
/// matrix of second derivatives, or which parameter's variance and why), or
/// why they are unreliable (not negative definite, or the condition number);
/// none when they are fine.
std::optional<SolutionWarning> standardErrorProblem(const StandardErrors& errors);

/// The warnings of one fitted record: every free prevalence at 0 (an empty
/// class); the two classes that coincide, when merging them into one loses
/// no more log likelihood than the stop rule can explain; else, when
/// `fewerClasses` (the record of C - 1 classes, when fitted) is nested in
/// this one (nestedDesigns), that this fit is no better than it within
/// that, or below it; a derived prevalence whose variance is below 0 (no
/// standard error); the standard errors' problem. Models that are not
/// nested are never compared. Empty for a record without figures. Of cells
/// the merging is judged on the cells' likelihood.
std::vector<SolutionWarning> solutionWarnings(const FitRecord& record, const TrialsTable& table,
                                              const FitRecord* fewerClasses = nullptr);

/// solutionWarnings of every record, each against the record of one class
/// fewer when the list holds one (a nested one, when it holds several).
void addSolutionWarnings(std::vector<FitRecord>& records, const TrialsTable& table);

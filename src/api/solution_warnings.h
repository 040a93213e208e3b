#pragma once

// Every warning a fitted record may carry, worded in one table: the words of
// each kind of SolutionWarning (analysis/solution_warning.h) and the form of
// its figures, so that the text, CSV and JSON of the command line, the R
// package, the Python module and the web page say the same thing.

#include <string>
#include <vector>

#include "analysis/solution_warning.h"

/// The texts of the warnings, in the order of TALVEN_SOLUTION_WARNINGS.
/// X(KIND, FORMAT, TEXT): {class}, {other}, {classes} are classNumber,
/// otherClass, classes; {value}, {other_value} are value and otherValue in
/// the printf FORMAT; {parameter} is "the prevalence" or "P(positive)".
#define TALVEN_SOLUTION_WARNING_TEXTS(X)                                                           \
    X(EMPTY_CLASS, "%.2g", "class {class} is empty (prevalence {value}, at the boundary)")         \
    X(CLASSES_COINCIDE, "%.4f",                                                                    \
      "classes {class} and {other} coincide (P(positive) {value} and {other_value}): the fit "     \
      "is no better than {classes} classes")                                                       \
    X(BELOW_FEWER_CLASSES, "%.4f",                                                                 \
      "the fit is below the fit of {classes} classes (log L {value} against {other_value}): "      \
      "it has not reached its maximum")                                                            \
    X(NO_BETTER_THAN_FEWER_CLASSES, "%.4f",                                                        \
      "the fit is no better than {classes} classes (log L {value} against {other_value})")         \
    X(PEARSON_OVERFLOW, "",                                                                        \
      "the Pearson chi-square is beyond the range of a double (a cell with cases is expected "     \
      "below it): not reported")                                                                   \
    X(DERIVED_VARIANCE_NEGATIVE, "%.3g",                                                           \
      "no standard error of the prevalence of class {class}: its variance, from the other "        \
      "prevalences', is below 0 ({value})")                                                        \
    X(ERRORS_SINGULAR, "", "standard errors failed: the matrix of second derivatives is singular") \
    X(ERRORS_VARIANCE_NO_MAXIMUM, "",                                                              \
      "standard errors failed: the variance of {parameter} of class {class} is not a positive "    \
      "number (its second derivative is not negative: no maximum along it)")                       \
    X(ERRORS_VARIANCE_NOT_DEFINITE, "",                                                            \
      "standard errors failed: the variance of {parameter} of class {class} is not a positive "    \
      "number (the matrix of second derivatives is not negative definite)")                        \
    X(ERRORS_VARIANCE_ROUNDING, "",                                                                \
      "standard errors failed: the variance of {parameter} of class {class} is not a positive "    \
      "number (lost to rounding in the inversion)")                                                \
    X(ERRORS_FAILED, "", "standard errors failed")                                                 \
    X(ERRORS_NOT_NEGATIVE_DEFINITE, "",                                                            \
      "standard errors unreliable: the matrix of second derivatives is not negative definite "     \
      "(no strict maximum)")                                                                       \
    X(ERRORS_ILL_CONDITIONED, "%.2g",                                                              \
      "standard errors unreliable: the matrix of second derivatives has condition number "         \
      "{value} (1e8 or more)")

/// The words of a warning, its values put in.
std::string warningText(const SolutionWarning& warning);

/// The words of each warning of a list, in its order.
std::vector<std::string> warningTexts(const std::vector<SolutionWarning>& warnings);

/// The code of a kind of warning for scripts: its name in
/// TALVEN_SOLUTION_WARNINGS in lower case ("classes_coincide"). A code, once
/// given, stays: scripts test for it where the words may change.
std::string warningCode(SolutionWarningKind kind);

/// The code of each warning of a list, in its order.
std::vector<std::string> warningCodes(const std::vector<SolutionWarning>& warnings);

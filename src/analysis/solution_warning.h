#pragma once

// What a converged fit may still hide, as values: the kind of each warning
// and the numbers it names (classes, class numbers, a figure or two). The
// core words none of them; the api's warning table (api/solution_warnings.h)
// words every kind, so that every output says the same thing.

/// The kinds of warning, in the order the api's table words them.
/// X(KIND, MEANING): MEANING says which values of SolutionWarning it fills.
#define TALVEN_SOLUTION_WARNINGS(X)                                                       \
    X(EMPTY_CLASS, "a free prevalence at 0 (classNumber; value: the prevalence)")         \
    X(CLASSES_COINCIDE,                                                                   \
      "merging two classes loses no more than the stop rule explains (classNumber and "   \
      "otherClass; value and otherValue: their P(positive); classes: C - 1)")             \
    X(BELOW_FEWER_CLASSES,                                                                \
      "below the nested fit of C - 1 classes (classes: C - 1; value and otherValue: the " \
      "two log likelihoods)")                                                             \
    X(NO_BETTER_THAN_FEWER_CLASSES,                                                       \
      "no better than the nested fit of C - 1 classes (as BELOW_FEWER_CLASSES)")          \
    X(PEARSON_OVERFLOW, "the Pearson chi-square is infinite (no values)")                 \
    X(DERIVED_VARIANCE_NEGATIVE,                                                          \
      "a derived prevalence's variance below 0 (classNumber; value: the variance)")       \
    X(ERRORS_SINGULAR, "standard errors failed: singular second derivatives")             \
    X(ERRORS_VARIANCE_NO_MAXIMUM,                                                         \
      "standard errors failed: a variance not positive, its second derivative not "       \
      "negative (ofPrevalence, classNumber: the parameter)")                              \
    X(ERRORS_VARIANCE_NOT_DEFINITE,                                                       \
      "standard errors failed: a variance not positive, the second derivatives not "      \
      "negative definite (ofPrevalence, classNumber)")                                    \
    X(ERRORS_VARIANCE_ROUNDING,                                                           \
      "standard errors failed: a variance lost to rounding (ofPrevalence, classNumber)")  \
    X(ERRORS_FAILED, "standard errors failed, with no more said (no values)")             \
    X(ERRORS_NOT_NEGATIVE_DEFINITE,                                                       \
      "standard errors unreliable: the second derivatives not negative definite")         \
    X(ERRORS_ILL_CONDITIONED,                                                             \
      "standard errors unreliable: condition number 1e8 or more (value: the number)")

/// What a fit hides though it converged.
enum class SolutionWarningKind {
#define TALVEN_SOLUTION_WARNING_KIND(kind, meaning) kind,
    TALVEN_SOLUTION_WARNINGS(TALVEN_SOLUTION_WARNING_KIND)
#undef TALVEN_SOLUTION_WARNING_KIND
};

/// The number of kinds of warning.
inline constexpr int SOLUTION_WARNING_KINDS = 0
#define TALVEN_SOLUTION_WARNING_COUNT(kind, meaning) +1
    TALVEN_SOLUTION_WARNINGS(TALVEN_SOLUTION_WARNING_COUNT)
#undef TALVEN_SOLUTION_WARNING_COUNT
    ;

/// One warning of a fitted record: its kind and the values the kind names
/// (see TALVEN_SOLUTION_WARNINGS); the others stay 0.
struct SolutionWarning {
    SolutionWarningKind kind = SolutionWarningKind::ERRORS_FAILED;  ///< what it warns of
    int classNumber = 0;        ///< the class it names, or the first of two
    int otherClass = 0;         ///< the second class of two
    int classes = 0;            ///< a number of classes (C - 1)
    double value = 0;           ///< the figure it names, or the first of two
    double otherValue = 0;      ///< the second figure of two
    bool ofPrevalence = false;  ///< the parameter named is the class's prevalence

    /// Equal in kind and every value.
    bool operator==(const SolutionWarning&) const = default;
};

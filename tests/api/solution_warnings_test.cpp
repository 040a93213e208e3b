// The warning table words every kind of warning, its values in their
// places and forms, as every output shows them.

#include "api/solution_warnings.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using K = SolutionWarningKind;

// Arguments a case leaves out stay 0 or false, so each case names only what its sentence shows.
// Zeros hold the places before a later argument: BELOW_FEWER_CLASSES passes 0, 0, 2 to reach the
// number of classes.
SolutionWarning warningOf(K kind, int classNumber = 0, int otherClass = 0, int classes = 0,
                          double value = 0, double otherValue = 0, bool ofPrevalence = false) {
    // The values go in by position. The three ints could trade places, as could the two doubles,
    // and still compile; only the expected texts would show it.
    return {kind, classNumber, otherClass, classes, value, otherValue, ofPrevalence};
}

TEST(SolutionWarnings, TheTableWordsEveryKind) {
    struct Case {
        SolutionWarning warning;
        const char* code;
        const char* text;
    };
    // The figures carry more digits than most sentences show, so the rounding is tested too:
    // 0.21946 reads 0.2195, -602.84236 reads -602.8424, and 1.234e-9 keeps two significant digits
    // as 1.2e-09. The last flag picks the quantity named: "the prevalence of class 2" when true,
    // "P(positive) of class 3" when false.
    const Case cases[] = {
        {warningOf(K::EMPTY_CLASS, 2, 0, 0, 1.234e-9), "empty_class",
         "class 2 is empty (prevalence 1.2e-09, at the boundary)"},
        {warningOf(K::CLASSES_COINCIDE, 2, 3, 3, 0.21894, 0.21946), "classes_coincide",
         "classes 2 and 3 coincide (P(positive) 0.2189 and 0.2195): the fit is no better than 3 "
         "classes"},
        {warningOf(K::BELOW_FEWER_CLASSES, 0, 0, 2, -602.84236, -601.5), "below_fewer_classes",
         "the fit is below the fit of 2 classes (log L -602.8424 against -601.5000): it has not "
         "reached its maximum"},
        {warningOf(K::NO_BETTER_THAN_FEWER_CLASSES, 0, 0, 4, -10.25, -10.25),
         "no_better_than_fewer_classes",
         "the fit is no better than 4 classes (log L -10.2500 against -10.2500)"},
        {warningOf(K::PEARSON_OVERFLOW), "pearson_overflow",
         "the Pearson chi-square is beyond the range of a double (a cell with cases is expected "
         "below it): not reported"},
        {warningOf(K::DERIVED_VARIANCE_NEGATIVE, 1, 0, 0, -0.0012345), "derived_variance_negative",
         "no standard error of the prevalence of class 1: its variance, from the other "
         "prevalences', is below 0 (-0.00123)"},
        {warningOf(K::ERRORS_SINGULAR), "errors_singular",
         "standard errors failed: the matrix of second derivatives is singular"},
        {warningOf(K::ERRORS_VARIANCE_NO_MAXIMUM, 3), "errors_variance_no_maximum",
         "standard errors failed: the variance of P(positive) of class 3 is not a positive "
         "number (its second derivative is not negative: no maximum along it)"},
        {warningOf(K::ERRORS_VARIANCE_NOT_DEFINITE, 2, 0, 0, 0, 0, true),
         "errors_variance_not_definite",
         "standard errors failed: the variance of the prevalence of class 2 is not a positive "
         "number (the matrix of second derivatives is not negative definite)"},
        {warningOf(K::ERRORS_VARIANCE_ROUNDING, 1, 0, 0, 0, 0, true), "errors_variance_rounding",
         "standard errors failed: the variance of the prevalence of class 1 is not a positive "
         "number (lost to rounding in the inversion)"},
        {warningOf(K::ERRORS_FAILED), "errors_failed", "standard errors failed"},
        {warningOf(K::ERRORS_NOT_NEGATIVE_DEFINITE), "errors_not_negative_definite",
         "standard errors unreliable: the matrix of second derivatives is not negative definite "
         "(no strict maximum)"},
        {warningOf(K::ERRORS_ILL_CONDITIONED, 0, 0, 0, 3e9), "errors_ill_conditioned",
         "standard errors unreliable: the matrix of second derivatives has condition number "
         "3e+09 (1e8 or more)"},
    };
    // A set counts a kind once however many cases it has, so a second case for one kind cannot
    // make up for a kind without any.
    std::set<K> worded;
    for (const Case& c : cases) {
        EXPECT_EQ(warningText(c.warning), c.text) << c.code;
        EXPECT_EQ(warningCode(c.warning.kind), c.code);
        // The comparison above would pass a brace that had also been copied into the expected
        // text; this one fails on it.
        EXPECT_EQ(warningText(c.warning).find('{'), std::string::npos) << c.code;
        worded.insert(c.warning.kind);
    }
    // Every kind has its case, so a new kind must be worded here too.
    EXPECT_EQ(worded.size(), static_cast<std::size_t>(SOLUTION_WARNING_KINDS));
    // The list form must keep the order given and match the single texts, here for one warning
    // with figures and one without. Both sides use the same indexes, so reordering the table does
    // not break the check.
    EXPECT_EQ(warningTexts({cases[0].warning, cases[4].warning}),
              (std::vector<std::string>{cases[0].text, cases[4].text}));
    // The codes must come out in the same order as the texts, one for each warning.
    EXPECT_EQ(warningCodes({cases[0].warning, cases[4].warning}),
              (std::vector<std::string>{cases[0].code, cases[4].code}));
}

}  // namespace

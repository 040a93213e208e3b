#pragma once

// Every refusal of a request or of data given as arrays, in one table: what
// was refused and how every front end words it. A refusal names its place in
// the front end's own syntax ("--starts", "starts", "data[2]") and the value
// as the caller gave it; the words between are this table's, so that the
// command line, the R package and the Python module say the same thing.

#include <string>

#include "api/request_limits.h"
#include "estimation/outcome.h"
#include "estimation/rater_model.h"

/// The refusals and their texts. {value} is the value refused as given;
/// {lowest} and {highest} are the limits of the row. A row with a reader's
/// message (READER) is worded by that message, as the file readers word it.
#define TALVEN_REFUSALS(X)                                                                       \
    X(CLASSES_OUT_OF_RANGE, 1, MOST_CLASSES, "\"{value}\": the number of classes is 1 to 10")    \
    X(NO_CLASSES, 0, 0, "no number of classes is given")                                         \
    X(TRIALS_OUT_OF_RANGE, FEWEST_TRIALS, MOST_TRIALS, "{value} is outside {lowest}..{highest}") \
    X(STARTS_OUT_OF_RANGE, 0, MOST_REPEATS,                                                      \
      "{value} is not a number of random starts ({lowest} to {highest})")                        \
    X(REPLICATES_OUT_OF_RANGE, 0, MOST_REPEATS,                                                  \
      "{value} is not a number of replicates ({lowest} to {highest})")                           \
    X(THREADS_OUT_OF_RANGE, 1, MOST_THREADS,                                                     \
      "{value} is not a number of threads ({lowest} to {highest})")                              \
    X(SEED_OUT_OF_RANGE, 0, MOST_SEED, "{value} is not a seed ({lowest} to {highest})")          \
    X(PASSES_OUT_OF_RANGE, 1, MOST_PASSES, "{value} is outside {lowest}..{highest}")             \
    X(EVALUATIONS_OUT_OF_RANGE, 1, MOST_EVALUATIONS, "{value} is outside {lowest}..{highest}")   \
    X(TOO_FEW_COUNTS, FEWEST_TRIALS, MOST_TRIALS,                                                \
      "{value}: N is {lowest} to {highest}, so at least 2 counts are needed")                    \
    X(TOO_MANY_COUNTS, FEWEST_TRIALS, MOST_TRIALS, "{value}: N is at most {highest}")            \
    X(COUNTS_SHORT_OF_TRIALS, 0, 0, "{value}")                                                   \
    X(COUNT_NOT_A_NUMBER, 0, 0, "READER")                                                        \
    X(COUNT_NEGATIVE, 0, 0, "READER")                                                            \
    X(COUNTS_SUM_TO_ZERO, 0, 0, "READER")                                                        \
    X(COUNTS_OVERFLOW, 0, 0, "READER")                                                           \
    X(SCORE_NOT_WHOLE, 0, MOST_TRIALS,                                                           \
      "{value} is not a score (a whole number from 0 to {highest})")                             \
    X(SCORE_BEYOND_TRIALS, 0, 0, "{value}")                                                      \
    X(SCORE_TWICE, 0, 0, "score {value} is given twice")                                         \
    X(LABELS_AND_COUNTS_DIFFER, 0, 0, "{value}")                                                 \
    X(RATING_NOT_BINARY, 0, 0, "{value} is not a rating: 0, 1, or missing")                      \
    X(TOO_MANY_RATINGS, FEWEST_TRIALS, MOST_TRIALS,                                              \
      "{value} columns: a case has at most {highest} trials")                                    \
    X(NO_CASES, 0, 0, "no cases")                                                                \
    X(NO_RATING, 0, 0, "no case has a rating ({value} cases without one)")                       \
    X(TABLE_COLUMNS_DIFFER, 0, 0, "{value}")                                                     \
    X(TABLE_EMPTY, 0, 0, "the table has no rows")                                                \
    X(TABLE_TRIALS_INVALID, FEWEST_TRIALS, MOST_TRIALS,                                          \
      "{value} is not a number of trials (a whole number from {lowest} to {highest})")           \
    X(TABLE_POSITIVES_INVALID, 0, 0, "{value}")                                                  \
    X(TABLE_CASES_INVALID, 0, 0, "{value} is not a number of at least 0")                        \
    X(FIXED_VALUE_INVALID, 0, 1,                                                                 \
      "{value} is no probability: a fixed value is 0 to 1; NA, None, NaN or -1 leaves the "      \
      "parameter free")                                                                          \
    X(FIXED_VALUES_REFUSED, 0, 0, "{value}")                                                     \
    X(CONSTRAINTS_FOR_UNFITTED, 0, 0, "{value} classes are not fitted")                          \
    X(CONSTRAINTS_TWICE, 0, 0, "two sets of fixed values for {value} classes")                   \
    X(FAMILY_NOT_KNOWN, 0, 0, "{value} is not a model family")                                   \
    X(RATERS_NEED_RATINGS, 0, 0,                                                                 \
      "{value}: the rater-specific model needs ratings, one column per rater (a ratings "        \
      "file or matrix); counts and tables hold no raters")                                       \
    X(TOO_MANY_RATERS, 1, MAX_RATERS,                                                            \
      "{value} raters: the rater-specific model takes {lowest} to {highest}")                    \
    X(RATER_CONSTRAINTS_FOR_EQUAL, 0, 0,                                                         \
      "fixed values of raters for {value} classes need the rater-specific model")                \
    X(POSITIVE_CLASS_OUT_OF_RANGE, 1, MOST_CLASSES,                                              \
      "{value} is not a class number ({lowest} to {highest})")                                   \
    X(PREVALENCE_OUT_OF_RANGE, 0, 1, "{value} is not a prevalence (above 0 and below 1)")

/// What a request or its data was refused for; NONE when it was not.
enum class RefusalKind {
    NONE,
#define TALVEN_REFUSAL_KIND(kind, lowest, highest, text) kind,
    TALVEN_REFUSALS(TALVEN_REFUSAL_KIND)
#undef TALVEN_REFUSAL_KIND
};

/// A refusal, the failure of the front door's Outcome<T, Refusal>: its
/// kind, where (in the caller's syntax) and the value as given; for a
/// reader's message, the text it quotes.
struct Refusal {
    RefusalKind kind = RefusalKind::NONE;  ///< NONE: nothing refused
    std::string place;                     ///< "--starts", "starts", "data[2]"; empty for none
    std::string value;                     ///< the value refused, as the caller shows it
    /// True for a refusal, false for the NONE of nothing refused.
    bool failed() const { return kind != RefusalKind::NONE; }
};

/// The message of the refusal without its place: `-1 is not a number of
/// random starts (0 to 1000000)`, `Negative count: "-3"`.
std::string refusalMessage(const Refusal& refusal);

/// The message with its place before it: `starts: -1 is not ...`; the
/// message alone when the refusal has no place.
std::string refusalText(const Refusal& refusal);

/// The limits of a refusal kind's row, lowest and highest: the range of the
/// option or value it refuses.
unsigned long long lowestOf(RefusalKind kind);
unsigned long long highestOf(RefusalKind kind);

/// A refusal of kind at place, of the value shown.
Refusal refusedAs(RefusalKind kind, std::string place, std::string value);

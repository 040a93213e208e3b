#pragma once

// Every way a computation of the library can fail, listed once, in one
// table: the kind, the run-time error the interactive program stops with
// (and whose message both front ends show), the text the message quotes
// after it, and what the kind means. FailureKind (model_values.h) and the
// messages (report/failure_message.cpp) are both made from this table, so
// that a new kind is one row here, and a test walks it in order.
//
// X(KIND, RUN_TIME_ERROR, QUOTED, MEANING):
//   KIND            the FailureKind enumerator;
//   RUN_TIME_ERROR  the RunTimeError enumerator (console/run_time_error.h),
//                   named here without depending on it;
//   QUOTED          what the message quotes from the failure: NOTHING, SCORE
//                   ("score 3" of where), QUANTITY (the statistic named),
//                   VALUE (the value, shortest form), SUM (the value to 12
//                   significant digits, which hide the binary rounding of a
//                   sum) or COUNT (where, a whole number);
//   MEANING         what went wrong, and which fields of the failure say more.
#define TALVEN_FAILURE_KINDS(X)                                                        \
    X(IMPOSSIBLE_SCORE, IMPOSSIBLE_SCORE, SCORE,                                       \
      "an observed score has model probability 0 (where: the score)")                  \
    X(OVERFLOW, OVERFLOW, QUANTITY, "a statistic is infinite (quantity names it)")     \
    X(LIKELIHOOD_NOT_A_NUMBER, LIKELIHOOD_NOT_A_NUMBER, NOTHING,                       \
      "the log likelihood is not a number")                                            \
    X(CONSTRAINT_ABOVE_ONE, CONSTRAINT_ABOVE_ONE, VALUE,                               \
      "a fixed value above 1 (where: its position 1..2C; value)")                      \
    X(FIXED_PREVALENCES_ABOVE_ONE, FIXED_PREVALENCES_ABOVE_ONE, SUM,                   \
      "the fixed prevalences sum above 1 (value: the sum)")                            \
    X(FIXED_PREVALENCES_BELOW_ONE, FIXED_PREVALENCES_BELOW_ONE, SUM,                   \
      "all C prevalences given, summing below 1 (value: the sum)")                     \
    X(OUT_OF_MEMORY, OUT_OF_MEMORY, NOTHING, "the memory of an analysis ran out")      \
    X(THREADS_UNAVAILABLE, THREADS_UNAVAILABLE, COUNT,                                 \
      "the threads of an analysis could not be started (where: how many)")             \
    X(INTERRUPTED, INTERRUPTED, NOTHING, "the caller of an analysis asked it to stop") \
    X(INVALID_CELL, ILLEGAL_FUNCTION_CALL, COUNT,                                      \
      "a cell of cases with trials below 1, positives outside 0..trials or cases "     \
      "negative or not finite (where: its position from 1)")

/*
 * Maps the kind of a fit's failure to the run-time error reported for it, filling the context's
 * text only where the failure carries a detail.
 */
#include "report/fit_failure.h"

#include <string>

std::optional<CaughtError> fitFailureError(const Failure& failure) {
    switch (failure.kind) {
        case FailureKind::IMPOSSIBLE_SCORE:
            return CaughtError{RunTimeError::IMPOSSIBLE_SCORE,
                               ErrorContext{"", 0, "score " + std::to_string(failure.where)}};
        case FailureKind::OVERFLOW:
            return CaughtError{RunTimeError::OVERFLOW, ErrorContext{"", 0, failure.quantity}};
        case FailureKind::LIKELIHOOD_NOT_A_NUMBER:
            return CaughtError{RunTimeError::LIKELIHOOD_NOT_A_NUMBER, ErrorContext{}};
        // Callers must test for this empty result.
        default:
            return std::nullopt;
    }
}

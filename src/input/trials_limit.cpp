/*
 * Checks a trial count against the upper limit only and words the refusal.
 */
#include "input/trials_limit.h"

#include <string>

// Zero and negative counts pass, so callers check the lower bound themselves.
Checked checkTrialsLimit(long long trials, const char* what) {
    if (trials <= MOST_TRIALS) {
        return {};
    }
    return refusedWith(std::to_string(trials) + " " + what + ": a case has at most " +
                       std::to_string(MOST_TRIALS) + " trials");
}

#pragma once

// What the error stop says of a reading a reader refused.

#include <string>

#include "console/reading.h"
#include "console/run_time_error.h"

/// The two lines of the error stop a refused reading leads to, or "read"
/// when it was read.
template <class T>
std::string errorStopOf(const Reading<T>& reading) {
    if (reading.ok()) {
        return "read";
    }
    return runTimeErrorLine(*reading.failure.error, reading.failure.context) + "\n" +
           runTimeErrorPlace(reading.failure.context);
}

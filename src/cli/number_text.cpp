#include "cli/number_text.h"

#include <cmath>
#include <cstdio>

#include "console/run_time_error.h"

std::string shortestNumberText(double value) {
    // The shortest text from which the value is read back exactly; nothing
    // for a value that is not a number.
    return std::isfinite(value) ? valueText(value) : "";
}

std::string fixedNumberText(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

#include "cli/number_text.h"

#include <charconv>
#include <cmath>

std::string shortestNumberText(double value) {
    if (!std::isfinite(value)) {
        return "";
    }
    // to_chars without a format or precision gives the shortest text from
    // which from_chars recovers the value exactly.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

#include "api/number_text.h"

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

std::string fittedNumberText(double value, int decimals, std::size_t width) {
    // Fewer decimals first: the digits before the point carry the size of
    // the figure, which a column must never lose.
    for (int shown = decimals; shown >= 0; --shown) {
        std::string text = fixedNumberText(value, shown);
        if (text.size() <= width) {
            return text;
        }
    }
    // "-1e+308" is the longest exponent form without digits after the point.
    char text[64];
    for (int digits = static_cast<int>(width); digits >= 0; --digits) {
        std::snprintf(text, sizeof text, "%.*e", digits, value);
        if (std::string(text).size() <= width) {
            return text;
        }
    }
    return text;
}

std::string pValueText(double p) {
    // 0.0005 would round to 0.001: below 0.001 a p value is shown as such,
    // never as a rounded figure that reads as more than it is.
    return p < 0.001 ? "<0.001" : fixedNumberText(p, 3);
}

#pragma once

#include <string>

/// The shortest decimal text that reads back as exactly the value ("0.1",
/// "42", "1e+20"); empty for infinities and non-numbers, which JSON and CSV
/// cannot hold as numbers.
std::string shortestNumberText(double value);

/// The value with a fixed count of decimals ("-652.874" with 3).
std::string fixedNumberText(double value, int decimals);

#pragma once

#include <string>

/// The shortest decimal text that reads back as exactly the value ("0.1",
/// "42", "1e+20"); empty for infinities and non-numbers, which JSON and CSV
/// cannot hold as numbers.
std::string shortestNumberText(double value);

/// The value with a fixed count of decimals ("-652.874" with 3).
std::string fixedNumberText(double value, int decimals);

/// The value in at most width characters (width 7 or more), for a column
/// that must keep its width: with decimals when that fits ("-652.874"),
/// else with fewer ("-123456.8" in 9), else in exponent form with as many
/// digits as fit ("1.23e+12" in 8). Rounded once, from the value itself.
std::string fittedNumberText(double value, int decimals, std::size_t width);

/// A p value as the text shows it: 3 decimals, "<0.001" below 0.001.
std::string pValueText(double p);

#pragma once

// The results of `talven fit` for a person at a terminal, within 100
// columns: per data file the data line, one aligned row per model with the
// lowest SBC marked, then the estimates of each fitted model.

#include <string>
#include <vector>

#include "cli/model_results.h"

/// Widest line of the text output.
inline constexpr std::size_t TEXT_WIDTH = 100;

/// The whole text for every data file, sections separated by an empty line.
std::string resultsText(const std::vector<DataFileResult>& results);

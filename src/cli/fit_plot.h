#pragma once

// --plot: the chart of the fitted models, one panel per model.

#include <string>
#include <vector>

#include "cli/model_results.h"

/// The SVG chart of the fitted models of every data file (in their order):
/// observed and expected frequencies and each class's share. The title is
/// the data's title; when models of several data files are shown each
/// panel's caption starts with its data's title.
std::string fitPlotSvg(const std::vector<DataFileResult>& results);

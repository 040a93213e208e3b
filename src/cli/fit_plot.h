#pragma once

// --plot: the chart of the fitted models, one panel per model.

#include <optional>
#include <string>
#include <vector>

#include "cli/model_results.h"

/// The SVG chart of the fitted models of every data file (in their order):
/// observed and expected frequencies and each class's share, the classes of
/// every panel in the order of their P(positive), the lowest first, and the
/// model of each data file with the lowest SBC marked. Each data file is a
/// section with its own frequency scale, headed by its name and title when
/// there are several; the chart's title is the data's title (of one file)
/// or "talven fit". None when no model of any file has figures: there is
/// nothing to draw.
std::optional<std::string> fitPlotSvg(const std::vector<DataFileResult>& results);

#pragma once

// --plot: the picture of the fitted models, one panel per model.

#include <string>
#include <vector>

#include "cli/report_files.h"

/// The SVG picture of the models (in the order given): observed and expected
/// frequencies and each class's share. The title is the data's title; with
/// several data files each panel's caption starts with its data's title.
std::string fitPlotSvg(const std::vector<FittedModel>& models);

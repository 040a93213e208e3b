#pragma once

#include "report/screen_colours.h"
#include "statistics/class_membership.h"

/// Clears the screen and draws the classification probabilities of scores
/// 0..trials; the most likely class in the emphasis colour.
void showClassificationScreen(const ScreenColours& colours, int trials, int classes,
                              const Classification& classification);

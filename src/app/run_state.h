#pragma once

#include <string>

#include "estimation/model_constants.h"

/// Loop control of the run.
struct RunState {
    float iteration = 0;                    ///< passes of the estimation loop
    bool quitRequested = false;             ///< the last poll took Esc
    bool newtonRequested = false;           ///< the last poll took an accepted F2
    bool newtonPending = false;             ///< a Newton phase ended, estimates not adopted
    bool newtonOutOfRange = false;          ///< the last Newton step left 0..1
    bool stoppedByCriterion = false;        ///< the loop ended by the stop criterion
    double previousLogLikelihood = -99999;  ///< log likelihood of the previous refresh
    double logLikelihoodChange = 99999;     ///< |log L - previous log L|
    double stopCriterion = STOP_CRITERION;  ///< shown after "Stop:"
    std::string newtonMenuLabel[3] = {"", "   Iterate  ", "   Return   "};  ///< menu items 1, 2
    float newtonMenuColumn[3] = {0, 49, 61};  ///< their columns on row 1
};

extern RunState runState;

/// Puts the run state back to its start values.
void resetRunState();

#include "estimation/newton_raphson.h"

// The Newton-Raphson phase is not built yet: F2 takes no step and there is
// nothing to adopt.

void runNewtonRaphson() {}

void adoptNewtonRaphsonEstimates() {}

#pragma once

/// One Newton-Raphson phase: panel, steps and the Iterate/Return menu.
void runNewtonRaphson();
/// The working model becomes the model's parameters; the panel is blanked.
void adoptNewtonRaphsonEstimates();

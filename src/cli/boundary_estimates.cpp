/*
 * Tests each class's free prevalence and probability against both ends of 0..1, leaving fixed ones
 * unflagged.
 */
#include "cli/boundary_estimates.h"

namespace {

bool onBoundary(double estimate) {
    return estimate <= BOUNDARY_MARGIN || 1 - estimate <= BOUNDARY_MARGIN;
}

}  // namespace

BoundaryEstimates boundaryEstimates(const ClassDesign& design, const Estimates& estimates) {
    // Every flag starts false, so index 0 and entries beyond design.classes stay false.
    BoundaryEstimates boundary;
    for (int j = 1; j <= design.classes; ++j) {
        boundary.prevalence[j] =
            design.classes > 1 && !design.prevalenceFixed[j] && onBoundary(estimates.prevalence[j]);
        boundary.probability[j] =
            !design.probabilityFixed[j] && onBoundary(estimates.positiveProbability[j]);
    }
    return boundary;
}

/*
 * Turns the values read from the constraint and data files into the class design and score table
 * that the fit works on.
 */
#include "cli/model_fitting.h"

#include "estimation/model_setup.h"

ClassDesign designFor(int classes, const ConstraintValues* constraints) {
    ClassDesign design = unconstrainedDesign(classes);
    if (constraints == nullptr) {
        return design;
    }
    design.constraintsInUse = true;
    // Classes count from 1, so element 0 is not copied.
    for (int j = 1; j <= classes; ++j) {
        design.prevalenceConstraint[j] = constraints->prevalence[j];
        design.probabilityConstraint[j] = constraints->probability[j];
        design.prevalenceFixed[j] = constraints->prevalenceFixed[j];
        design.probabilityFixed[j] = constraints->probabilityFixed[j];
    }
    design.fixedPrevalenceCount = constraints->fixedPrevalenceCount;
    design.fixedProbabilityCount = constraints->fixedProbabilityCount;
    // Computed from the design itself, so it follows the copying of the fixed values and their
    // counts.
    design.freeParameterCount = parametersLeftFree(design);
    return design;
}

ScoreTable scoreTableOf(const FrequencyData& data) {
    return makeScoreTable(data.trials, std::span<const double>(
                                           data.count, static_cast<std::size_t>(data.trials) + 1));
}

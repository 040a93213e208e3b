#include "estimation/model_setup.h"

namespace {

/// Fixed prevalences are decimal fractions read from text and meant to sum
/// to 1 (all C given) or to at most 1. Their sum may miss 1 without any
/// mistake of the user: the binary addition by a few units in the last place
/// (0.1 + 0.2 + 0.7), and values written in single precision by half a float
/// unit each, at most 2^-25 below 1 (0.3 written as 0.300000011920929), so up
/// to 5 x 2^-25 = 1.5e-7 for five classes; values written to seven
/// significant digits (1/3 as 0.3333333) miss by at most 5e-8 each, 2.5e-7 in
/// all. A miss of more than 1e-6 either way is real (0.999, 1.001). FIDELITY 7
constexpr double PREVALENCE_SUM_TOLERANCE = 1e-6;

/// One row of the start-value table: prevalences and positive probabilities
/// of classes 1..C, single-precision constants widened (FIDELITY 3, 5).
struct StartRow {
    double prevalence[MAX_LATENT_CLASSES + 1];   ///< index 0 unused
    double probability[MAX_LATENT_CLASSES + 1];  ///< index 0 unused
};

constexpr StartRow START_ROWS[MAX_LATENT_CLASSES + 1] = {
    {{0, 1.0}, {0, double(0.8f)}},  // C outside 2..5: the one-class row
    {{0, 1.0}, {0, double(0.8f)}},
    {{0, 0.5, 0.5}, {0, double(0.2f), double(0.8f)}},
    {{0, double(0.4f), double(0.3f), double(0.3f)}, {0, double(0.2f), 0.5, double(0.8f)}},
    {{0, double(0.7f), double(0.1f), double(0.1f), double(0.1f)},
     {0, double(0.1f), double(0.3f), 0.5, double(0.9f)}},
    {{0, double(0.6f), double(0.1f), double(0.1f), double(0.1f), double(0.1f)},
     {0, double(0.1f), double(0.3f), 0.5, double(0.7f), double(0.9f)}},
};

/// The M-step's maximum with some prevalences fixed: the free prevalences
/// share what the fixed ones leave, 1 - f, in the proportions the M-step
/// gave them. Both sums run over the classes in increasing order. FIDELITY 6
void shareRestAmongFreePrevalences(const ClassDesign& design, Estimates& estimates) {
    double fixedSum = 0;
    double freeSum = 0;
    int fixedClasses = 0;
    int freeClasses = 0;
    for (int j = 1; j <= classCount(design); ++j) {
        if (design.prevalenceFixed[j]) {
            fixedSum = fixedSum + estimates.prevalence[j];
            ++fixedClasses;
        } else {
            freeSum = freeSum + estimates.prevalence[j];
            ++freeClasses;
        }
    }
    // With C - 1 fixed the last one is derived and fixed too, so the sum is
    // already 1; with no weight left in the free classes there is no
    // proportion to keep (FIDELITY 6).
    if (fixedClasses == 0 || freeClasses == 0 || !(freeSum > 0)) {
        return;
    }
    // Fixed values that the constraint check let through a little above 1
    // (within its tolerance) leave nothing, not a negative share (FIDELITY 6).
    const double rest = fixedSum > 1 ? 0.0 : 1 - fixedSum;
    for (int j = 1; j <= classCount(design); ++j) {
        if (!design.prevalenceFixed[j]) {
            estimates.prevalence[j] = (estimates.prevalence[j] / freeSum) * rest;
        }
    }
}

/// A failure of the constraint values.
Outcome<ClassDesign> refused(const ClassDesign& design, FailureKind kind, int where, double value) {
    return {design, Failure{kind, FailureStep::CONSTRAINTS, where, "", value}};
}

}  // namespace

BinomialRow binomialCoefficients(int trials) {
    BinomialRow row;
    row.coefficient[0] = 1;
    // Pascal's rule in place: running k downwards reads row r - 1's entry
    // k - 1 before it is overwritten, so after N passes entry k is C(N, k),
    // exact in double (the largest is C(12, 6) = 924).
    for (int pass = 1; pass <= trials; ++pass) {
        for (int k = trials; k >= 1; --k) {
            row.coefficient[k] = row.coefficient[k] + row.coefficient[k - 1];
        }
    }
    return row;
}

ScoreTable makeScoreTable(int trials, std::span<const double> counts) {
    ScoreTable table;
    table.trials = trials;
    for (int k = 0; k <= trials; ++k) {
        table.count[k] = counts[static_cast<size_t>(k)];
    }
    for (int k = 0; k <= trials; ++k) {
        table.totalCases += table.count[k];
    }
    for (int k = 0; k <= trials; ++k) {
        table.observedProportion[k] = table.count[k] / table.totalCases;
    }
    const BinomialRow row = binomialCoefficients(trials);
    for (int k = 0; k <= trials; ++k) {
        table.binomialCoefficient[k] = row.coefficient[k];
    }
    return table;
}

int modelParameterCount(int classes) {
    return 2 * classes - 1;
}

bool needsConstraints(int trials, int classes) {
    return modelParameterCount(classes) > trials;
}

int parametersLeftFree(const ClassDesign& design) {
    return modelParameterCount(classCount(design)) - fixedPrevalenceTotal(design) -
           fixedProbabilityTotal(design);
}

ClassDesign unconstrainedDesign(int classes) {
    ClassDesign design;
    design.classes = classes;
    design.freeParameterCount = modelParameterCount(classes);
    return design;
}

Outcome<ClassDesign> constrainedDesign(int classes, std::span<const double> prevalences,
                                       std::span<const double> probabilities) {
    ClassDesign design;
    design.classes = classes;
    design.constraintsInUse = true;
    double fixedSum = 0;
    int lastFreeClass = 0;
    for (int j = 1; j <= classes; ++j) {
        const double value = prevalences[static_cast<size_t>(j - 1)];
        // A fixed value above 1 is no probability (FIDELITY 7).
        if (value > 1) {
            return refused(design, FailureKind::CONSTRAINT_ABOVE_ONE, j, value);
        }
        design.prevalenceConstraint[j] = value;
        if (value >= 0) {
            design.prevalenceFixed[j] = true;
            design.fixedPrevalenceCount += 1;
            fixedSum += value;
        } else {
            lastFreeClass = j;
        }
    }
    // Fixed prevalences leave 1 - their sum to the free classes.
    if (fixedSum > 1 + PREVALENCE_SUM_TOLERANCE) {
        return refused(design, FailureKind::FIXED_PREVALENCES_ABOVE_ONE, 0, fixedSum);
    }
    // Prevalences sum to 1: with one left free it is determined, and with
    // none free only C - 1 of them were ever independent, and they must
    // leave nothing over (the expected frequencies would not add up to the
    // cases). FIDELITY 7
    if (fixedPrevalenceTotal(design) == classes - 1) {
        const double rest = 1 - fixedSum;
        design.prevalenceConstraint[lastFreeClass] = rest < 0 ? 0 : rest;
        design.prevalenceFixed[lastFreeClass] = true;
    } else if (fixedPrevalenceTotal(design) == classes) {
        if (fixedSum < 1 - PREVALENCE_SUM_TOLERANCE) {
            return refused(design, FailureKind::FIXED_PREVALENCES_BELOW_ONE, 0, fixedSum);
        }
        design.fixedPrevalenceCount = classes - 1;
    }
    for (int j = 1; j <= classes; ++j) {
        const double value = probabilities[static_cast<size_t>(j - 1)];
        if (value > 1) {
            return refused(design, FailureKind::CONSTRAINT_ABOVE_ONE, classes + j, value);
        }
        design.probabilityConstraint[j] = value;
        if (value >= 0) {
            design.probabilityFixed[j] = true;
            design.fixedProbabilityCount += 1;
        }
    }
    design.freeParameterCount = parametersLeftFree(design);
    return {design, {}};
}

namespace {

/// The start values of more classes than the table has rows, as rows 4
/// and 5 go on: the probabilities (2j - 1) / 2C, evenly spread with half a
/// step at either end (row 5's 0.1, 0.3, ..., 0.9), every class but the
/// first at prevalence 0.1 and the first, of the lowest probability, with
/// the rest (0.5 for six classes, down to 0.1 for ten).
Estimates extendedStartValues(int classes) {
    Estimates estimates;
    const double rest = 0.1;
    estimates.prevalence[1] = 1 - rest * (classes - 1);
    for (int j = 1; j <= classes; ++j) {
        if (j > 1) {
            estimates.prevalence[j] = rest;
        }
        estimates.positiveProbability[j] = (2.0 * j - 1) / (2.0 * classes);
    }
    return estimates;
}

}  // namespace

Estimates startValues(const ClassDesign& design) {
    const int c = classCount(design);
    if (c > MAX_LATENT_CLASSES && c <= MAX_CLASSES) {
        return layFixedValues(design, extendedStartValues(c));
    }
    const StartRow& row = START_ROWS[(c >= 2 && c <= MAX_LATENT_CLASSES) ? c : 1];
    Estimates estimates;
    for (int j = 1; j <= c && j <= MAX_LATENT_CLASSES; ++j) {
        estimates.prevalence[j] = row.prevalence[j];
        estimates.positiveProbability[j] = row.probability[j];
    }
    return layFixedValues(design, estimates);
}

Estimates layFixedValues(const ClassDesign& design, Estimates estimates) {
    if (!design.constraintsInUse) {
        return estimates;
    }
    // The test is on the stored value, not the mark (FIDELITY 6).
    for (int j = 1; j <= classCount(design); ++j) {
        if (design.prevalenceConstraint[j] >= 0) {
            estimates.prevalence[j] = design.prevalenceConstraint[j];
        }
        if (design.probabilityConstraint[j] >= 0) {
            estimates.positiveProbability[j] = design.probabilityConstraint[j];
        }
    }
    shareRestAmongFreePrevalences(design, estimates);
    return estimates;
}

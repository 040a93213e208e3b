#include "estimation/model_store.h"

ModelDesign modelDesign;
ClassParameters classParameters;
EstimationTables estimationTables;

void resetModelStore() {
    modelDesign = ModelDesign{};
    classParameters = ClassParameters{};
    estimationTables = EstimationTables{};
}

int trialCount() {
    return static_cast<int>(modelDesign.trials);
}

int classCount() {
    return static_cast<int>(modelDesign.latentClasses);
}

void computeBinomialCoefficients() {
    double* coefficient = estimationTables.binomialCoefficient;
    for (int k = 0; k <= 14; ++k) {
        coefficient[k] = 0;
    }
    coefficient[0] = 1;
    // Pascal's rule in place: running k downwards reads row r - 1's entry
    // k - 1 before it is overwritten, so after N passes entry k is C(N, k),
    // exact in double (the largest is C(12, 6) = 924).
    const int n = trialCount();
    for (int pass = 1; pass <= n; ++pass) {
        for (int k = n; k >= 1; --k) {
            coefficient[k] = coefficient[k] + coefficient[k - 1];
        }
    }
}

namespace {

/// One row of the start-value table: prevalences and positive probabilities
/// of classes 1..C. All but 0.5 and 1.0 are single-precision constants, and
/// the model starts from exactly their widened doubles (0.1f = 0.10000000149...).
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

}  // namespace

void setStartValues() {
    const int c = classCount();
    const StartRow& row = START_ROWS[(c >= 2 && c <= MAX_LATENT_CLASSES) ? c : 1];
    for (int j = 1; j <= c && j <= MAX_LATENT_CLASSES; ++j) {
        classParameters.prevalence[j] = row.prevalence[j];
        classParameters.positiveProbability[j] = row.probability[j];
    }
    applyFixedValues();
}

namespace {

/// The M-step's maximum with some prevalences fixed: the free prevalences
/// share what the fixed ones leave, 1 - f, in the proportions the M-step
/// gave them. Both sums run over the classes in increasing order.
void shareRestAmongFreePrevalences() {
    double fixedSum = 0;
    double freeSum = 0;
    int fixedClasses = 0;
    int freeClasses = 0;
    for (int j = 1; j <= classCount(); ++j) {
        if (classParameters.prevalenceFixed[j] == 1) {
            fixedSum = fixedSum + classParameters.prevalence[j];
            ++fixedClasses;
        } else {
            freeSum = freeSum + classParameters.prevalence[j];
            ++freeClasses;
        }
    }
    // With C - 1 fixed the last one is derived and fixed too, so the sum is
    // already 1 (and a derived one that came out negative is fixed but not
    // laid over); with no weight left in the free classes there is no
    // proportion to keep.
    if (fixedClasses == 0 || freeClasses == 0 || !(freeSum > 0)) {
        return;
    }
    // Fixed values that the constraint file let through a few units in the
    // last place above 1 leave nothing, not a negative share.
    const double rest = fixedSum > 1 ? 0.0 : 1 - fixedSum;
    for (int j = 1; j <= classCount(); ++j) {
        if (classParameters.prevalenceFixed[j] != 1) {
            classParameters.prevalence[j] = (classParameters.prevalence[j] / freeSum) * rest;
        }
    }
}

}  // namespace

void applyFixedValues() {
    if (!modelDesign.constraintsInUse) {
        return;
    }
    // The test is on the stored value, not the flag: a derived prevalence
    // that came out negative (fixed prevalences summing above 1) is left out.
    for (int j = 1; j <= classCount(); ++j) {
        if (classParameters.prevalenceConstraint[j] >= 0) {
            classParameters.prevalence[j] = classParameters.prevalenceConstraint[j];
        }
        if (classParameters.probabilityConstraint[j] >= 0) {
            classParameters.positiveProbability[j] = classParameters.probabilityConstraint[j];
        }
    }
    shareRestAmongFreePrevalences();
}

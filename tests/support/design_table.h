#pragma once

// A table of designs on which the fast kernels are compared with the
// interactive pass and fit: small cases that each show one feature of the
// EM map, and every size of table and model.

#include <cmath>
#include <string>
#include <vector>

#include "estimation/model_fixture.h"
#include "support/example_counts.h"
#include "support/trials_cells.h"

/// One design of the table: a name for the failure message, a score table
/// and a design.
struct DesignCase {
    std::string name;
    ScoreTable table;
    ClassDesign design;
};

/// Counts of a two-part mixture of binomials over scores 0..N with a
/// little of every score, so that every design has something to fit.
inline std::vector<double> mixtureCounts(int trials) {
    std::vector<double> counts(static_cast<size_t>(trials) + 1);
    for (int k = 0; k <= trials; ++k) {
        const double low = std::pow(0.25, k) * std::pow(0.75, trials - k);
        const double high = std::pow(0.7, k) * std::pow(0.3, trials - k);
        const double coefficient = binomialCoefficients(trials).coefficient[k];
        counts[static_cast<size_t>(k)] =
            std::round(300 * coefficient * (0.6 * low + 0.4 * high)) + 1;
    }
    return counts;
}

/// The table of designs: the example with and without its constraint file,
/// fixed prevalences beside free ones, fixed probabilities at 0 and 1, data
/// that drive the probabilities onto their bounds, unobserved scores, every
/// N = 3..12 with C = 1..5 on a mixture's counts, and twelve_items.dat.
inline std::vector<DesignCase> designTable() {
    std::vector<DesignCase> cases = {
        {"the example, two classes", tableOf(4, {30, 20, 15, 20, 15}), unconstrainedDesign(2)},
        {"the example with its constraint file", tableOf(4, {30, 20, 15, 20, 15}),
         fixedDesign({-1, -1, -1}, {0.05, -1, 0.95})},
        {"five classes, one prevalence and four probabilities fixed",
         tableOf(8, {2, 5, 7, 9, 5, 7, 7, 7, 1}),
         fixedDesign({-1, -1, -1, 0.39, -1}, {0.704, 0.685, 0.556, 0.109, -1})},
        {"class 1 fixed at one half", tableOf(3, {40, 20, 20, 40}),
         fixedDesign({0.5, -1, -1}, {-1, -1, -1})},
        {"two of three fixed, the last derived", tableOf(4, {30, 20, 15, 20, 15}),
         fixedDesign({0.2, 0.3, -1}, {-1, -1, -1})},
        {"a class fixed at prevalence 0", tableOf(4, {30, 20, 15, 20, 15}),
         fixedDesign({0.0, 1.0}, {-1, -1})},
        {"probabilities fixed at 0 and 1", tableOf(3, {20, 10, 10, 20}),
         fixedDesign({-1, -1, -1}, {0.0, -1, 1.0})},
        {"every case at score 0: probabilities fall to 0", tableOf(6, {50, 0, 0, 0, 0, 0, 0}),
         unconstrainedDesign(3)},
        {"every case at score N: probabilities rise to 1", tableOf(6, {0, 0, 0, 0, 0, 0, 50}),
         unconstrainedDesign(4)},
        {"unobserved middle scores", tableOf(5, {10, 0, 7, 12, 0, 9}), unconstrainedDesign(3)},
    };
    for (int trials = MIN_TRIALS; trials <= MAX_TRIALS; ++trials) {
        for (int classes = 1; classes <= MAX_LATENT_CLASSES; ++classes) {
            cases.push_back({"N = " + std::to_string(trials) + ", C = " + std::to_string(classes),
                             makeScoreTable(trials, mixtureCounts(trials)),
                             unconstrainedDesign(classes)});
        }
    }
    const std::vector<double> twelve = exampleCounts("twelve_items.dat");
    for (int classes = 1; classes <= MAX_LATENT_CLASSES; ++classes) {
        cases.push_back({"twelve_items.dat, C = " + std::to_string(classes),
                         makeScoreTable(12, twelve), unconstrainedDesign(classes)});
    }
    return cases;
}

/// Designs of more classes than the interactive program takes, on the same
/// counts: six to ten classes on twelve trials (from seven on more
/// parameters than trials: the map is still defined), ten with five
/// probabilities fixed, nine with one prevalence fixed, and ten on three
/// trials with every probability but one fixed.
inline std::vector<DesignCase> manyClassDesigns() {
    std::vector<DesignCase> cases;
    const ScoreTable twelve = makeScoreTable(12, mixtureCounts(12));
    for (int classes = MAX_LATENT_CLASSES + 1; classes <= MAX_CLASSES; ++classes) {
        cases.push_back(
            {"N = 12, C = " + std::to_string(classes), twelve, unconstrainedDesign(classes)});
    }
    cases.push_back({"ten classes, five probabilities fixed", twelve,
                     fixedDesign({-1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
                                 {0.05, -1, 0.25, -1, 0.45, -1, 0.65, -1, 0.85, -1})});
    cases.push_back(
        {"nine classes, one prevalence fixed", twelve,
         fixedDesign({-1, -1, 0.2, -1, -1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1, -1, -1, -1, -1})});
    cases.push_back({"ten classes on three trials", makeScoreTable(3, mixtureCounts(3)),
                     fixedDesign({-1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
                                 {0.1, 0.2, 0.3, 0.4, 0.5, -1, 0.6, 0.7, 0.8, 0.9})});
    return cases;
}

/// One design of cells of several numbers of trials.
struct CellsCase {
    std::string name;
    std::vector<CasesCell> cells;
    ClassDesign design;
};

/// Designs over cells of several numbers of trials: few trials (down to
/// one), up to forty, and a ratings-like spread of 10 to 20 ratings per case
/// with few cases and many empty cells; one to eight classes, fixed
/// probabilities and prevalences, a class fixed at prevalence 0.
inline std::vector<CellsCase> varyingTrialsCases() {
    const std::vector<CasesCell> few = mixtureCells({1, 2, 3, 5, 8}, 200);
    const std::vector<CasesCell> many = mixtureCells({4, 12, 20, 40}, 300);
    const std::vector<CasesCell> sparse =
        mixtureCells({10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, 30, 0);
    return {
        {"n of 1, 2, 3, 5, 8; one class", few, unconstrainedDesign(1)},
        {"n of 1, 2, 3, 5, 8; two classes", few, unconstrainedDesign(2)},
        {"n of 1, 2, 3, 5, 8; three classes", few, unconstrainedDesign(3)},
        {"n of 4 to 40; four classes", many, unconstrainedDesign(4)},
        {"n of 4 to 40; eight classes", many, unconstrainedDesign(8)},
        {"n of 4 to 40; one probability fixed", many, fixedDesign({-1, -1, -1}, {0.1, -1, -1})},
        {"n of 4 to 40; a prevalence fixed", many, fixedDesign({-1, 0.3, -1}, {-1, -1, -1})},
        {"n of 4 to 40; a class fixed at prevalence 0", many,
         fixedDesign({0.0, -1, -1}, {0.5, -1, -1})},
        {"10 to 20 ratings, sparse; two classes", sparse, unconstrainedDesign(2)},
        {"10 to 20 ratings, sparse; three classes", sparse, unconstrainedDesign(3)},
    };
}

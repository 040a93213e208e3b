#pragma once

// How well a fitted model sorts its cases into classes, from the posterior
// class probabilities z_ic of every case: the entropy EN = - sum over the
// cases and classes of z log z (0 log 0 = 0) and the integrated completed
// likelihood criterion of McLachlan and Peel, ICL = SBC + 2 EN (the BIC
// penalised by the entropy of the posteriors, not Biernacki, Celeux and
// Govaert's form with the classes assigned); the average posterior of each
// class among the cases assigned to it (each case to its most likely class);
// and the expected classification table, true class by assigned class:
// cell (c, d) is sum over the cases assigned to d of z_ic, the cases of
// class c the assignment is expected to put in d.

#include "estimation/trials_model.h"
#include "statistics/class_membership.h"

/// The classification's quality.
struct ClassificationQuality {
    int classes = 0;     ///< C
    double entropy = 0;  ///< EN
    /// Cases assigned to class d (their most likely class), entries 1..C.
    double assigned[MAX_CLASSES + 1] = {};
    /// The mean posterior of class d among the cases assigned to it; not a
    /// number for a class no case is assigned to.
    double averagePosterior[MAX_CLASSES + 1] = {};
    /// [true class c][assigned class d]: the expected cases, entries 1..C.
    double table[MAX_CLASSES + 1][MAX_CLASSES + 1] = {};
};

/// The quality of the classification of a score table's cases.
ClassificationQuality classificationQuality(const ScoreTable& table, int classes,
                                            const Classification& classification);

/// The same of the cells of a trials table (their posteriors of cellPosteriors).
ClassificationQuality classificationQuality(const TrialsTable& table,
                                            const CellPosteriors& posteriors);

/// ICL = SBC + 2 EN.
inline double integratedCompletedLikelihood(double sbc, const ClassificationQuality& quality) {
    return sbc + 2 * quality.entropy;
}

#include "statistics/classification_quality.h"

#include <cmath>

#include "statistics/cell_statistics.h"

namespace {

/// Adds `cases` cases of one posterior row (entries 1..C) assigned to `to`.
void addRow(ClassificationQuality& quality, double cases, const double* row, int to) {
    if (!(cases > 0)) {
        return;
    }
    for (int c = 1; c <= quality.classes; ++c) {
        // z ln z tends to 0 with z: a class the case cannot be in adds nothing.
        if (row[c] > 0) {
            quality.entropy -= cases * row[c] * std::log(row[c]);
        }
        quality.table[c][to] += cases * row[c];
    }
    quality.assigned[to] += cases;
}

/// The averages from the sums of the table's columns.
void finish(ClassificationQuality& quality) {
    for (int d = 1; d <= quality.classes; ++d) {
        quality.averagePosterior[d] =
            quality.assigned[d] > 0 ? quality.table[d][d] / quality.assigned[d] : std::nan("");
    }
}

}  // namespace

ClassificationQuality classificationQuality(const ScoreTable& table, int classes,
                                            const Classification& classification) {
    ClassificationQuality quality;
    quality.classes = classes;
    for (int k = 0; k <= trialCount(table); ++k) {
        addRow(quality, table.count[k], classification.probability[k],
               mostLikelyClass(classification, classes, k));
    }
    finish(quality);
    return quality;
}

ClassificationQuality classificationQuality(const TrialsTable& table,
                                            const CellPosteriors& posteriors) {
    ClassificationQuality quality;
    quality.classes = posteriors.classes;
    const std::vector<CasesCell> grid = cellGrid(table);
    double row[MAX_CLASSES + 1] = {};
    for (std::size_t cell = 0; cell < grid.size(); ++cell) {
        const long at = static_cast<long>(cell);
        for (int c = 1; c <= posteriors.classes; ++c) {
            row[c] = posteriors.of(at, c);
        }
        addRow(quality, grid[cell].cases, row, mostLikelyClass(posteriors, at));
    }
    finish(quality);
    return quality;
}

/*
 * Checks how ratings with gaps are grouped into cells of equal trials and positives, first from
 * two memory layouts of one table, then from hand-made cells turned into counts per score.
 */
#include "estimation/case_cells.h"

#include <gtest/gtest.h>

namespace {

constexpr int M = RATING_MISSING;

TEST(CellsOfRatingsTest, RowAndColumnMajorGiveTheSameCellsAndCases) {
    // rows: 1 1 0 / M 1 M / M M M / 0 0 1 / 1 1 0
    const int rowMajor[] = {1, 1, 0, M, 1, M, M, M, M, 0, 0, 1, 1, 1, 0};
    const int columnMajor[] = {1, M, M, 0, 1, 1, 1, M, 0, 1, 0, M, M, 1, 0};
    const RatingsCells byRow = cellsOfRatings(rowMajor, 5, 3, 3, 1);
    // The last two arguments are the steps between cases and between ratings: case 3, rating 2 is
    // at 3*3 + 2 = 11 by row, 3 + 2*5 = 13 here.
    const RatingsCells byColumn = cellsOfRatings(columnMajor, 5, 3, 1, 5);
    for (const RatingsCells& aggregate : {byRow, byColumn}) {
        // Cells ascend by trials, then positives: (1,1), (3,1), (3,2); the all-missing case forms
        // none.
        ASSERT_EQ(aggregate.cells.size(), 3u);
        EXPECT_EQ(aggregate.cells[0].trials, 1);
        EXPECT_EQ(aggregate.cells[0].positives, 1);
        EXPECT_EQ(aggregate.cells[0].cases, 1);
        EXPECT_EQ(aggregate.cells[1].trials, 3);
        EXPECT_EQ(aggregate.cells[1].positives, 1);
        EXPECT_EQ(aggregate.cells[2].positives, 2);
        EXPECT_EQ(aggregate.cells[2].cases, 2);
        EXPECT_EQ(aggregate.casesWithoutRating, 1);
        ASSERT_EQ(aggregate.cases.size(), 5u);
        EXPECT_EQ(aggregate.cases[2].trials, 0);
        EXPECT_EQ(aggregate.cases[1].trials, 1);
        EXPECT_EQ(aggregate.cases[4].positives, 2);
    }
    EXPECT_EQ(totalCases(byRow.cells), 4);
    EXPECT_EQ(largestTrials(byRow.cells), 3);
    // Trials of 1 and 3 differ, so no common number exists and 0 is returned.
    EXPECT_EQ(commonTrials(byRow.cells), 0);
}

TEST(CellsOfRatingsTest, OneNumberOfTrialsGivesTheScoreCounts) {
    const std::vector<CasesCell> cells = {{4, 0, 2}, {4, 3, 1.5}, {4, 4, 1}};
    EXPECT_EQ(commonTrials(cells), 4);
    // The index is the number of positives; scores 1 and 2 have no cell and stay 0.
    EXPECT_EQ(scoreCounts(cells, 4), (std::vector<double>{2, 0, 0, 1.5, 1}));
    EXPECT_EQ(commonTrials({}), 0);
}

}  // namespace

/*
 * Checks how arrays handed over by a caller become the cells of a data set, and how bad entries
 * are worded. Four entry points are exercised: counts by position, counts labelled with their
 * scores, a matrix of ratings, and a table of trials, positives and cases. Each returns either a
 * value or a failure, so the tests look at ok() before they read the cells. The ArrayNames passed
 * in changes just the wording: the argument names, the first index and the text of a missing
 * value.
 */
#include "api/data_arrays.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// The third field is the index of the first entry: the second count is data[1] under PYTHON and
// data[2] under R. The last field is how a NaN is written in a refusal.
const ArrayNames PYTHON{"data", "trials", 0, "nan"};
const ArrayNames R{"data", "trials", 1, "NA"};

// Success gives an empty text, so a bad input that is accepted by mistake fails the comparison
// with its expected refusal.
std::string refusalOf(const ArrayData& data) {
    return data.ok() ? "" : refusalText(data.failure);
}

// Keeps the order of the cells, so comparing with a plain list also checks that the cells run from
// score 0 upwards.
std::vector<double> countsOfCells(const RequestData& data) {
    std::vector<double> counts;
    for (const CasesCell& cell : data.cells) {
        counts.push_back(cell.cases);
    }
    return counts;
}

// The counts' checks, in the words of the file readers, the same for every
// front end but for where the entry is.
TEST(DataArraysTest, CountsRefusedInTheReadersWords) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* what;
        std::vector<double> counts;
        std::optional<double> trials;
        ArrayNames names;
        std::string refusal;
    } cases[] = {
        {"infinite", {1, inf, 2, 3}, {}, PYTHON, "data[1]: Not a number: \"inf\""},
        {"missing in R", {1, nan, 2, 3}, {}, R, "data[2]: Not a number: \"NA\""},
        {"negative", {1, -2, 2, 3}, {}, R, "data[2]: Negative count: \"-2\""},
        {"all zero", {0, 0, 0}, {}, PYTHON, "data: Counts sum to 0: \"0\""},
        {"beyond a double", {1e308, 1e308}, {}, PYTHON, "data: Overflow: \"total of the counts\""},
        {"one count",
         {7},
         {},
         PYTHON,
         "data: 1 count: N is 1 to 1000, so at least 2 counts are needed"},
        {"short of trials",
         {1, 2, 3},
         4.0,
         PYTHON,
         "data: trials = 4 needs 5 counts (scores 0..4): the data has 3 counts"},
        // the limit before anything of its size is made, and no overflow
        {"trials of an int's range",
         {1, 2},
         2147483647.0,
         PYTHON,
         "trials: 2147483647 is outside 1..1000"},
        {"trials not whole", {1, 2}, 2.5, R, "trials: 2.5 is outside 1..1000"},
        {"trials missing in R", {1, 2}, nan, R, "trials: NA is outside 1..1000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(refusalOf(countsData(c.counts, c.trials, c.names)), c.refusal);
    }
    // Without trials, N follows from the length, here 999999, so the refusal is about the number
    // of counts and not about a trials argument.
    const std::vector<double> million(1000000, 1.0);
    EXPECT_EQ(refusalOf(countsData(million, std::nullopt, PYTHON)),
              "data: 1000000 counts: N is at most 1000");
}

TEST(DataArraysTest, CountsByPositionOfAnyNFromOne) {
    // Two counts are the smallest set allowed (N = 1) and 1001 the largest (N = 1000). The 2.5
    // shows that a count need not be whole.
    for (const std::vector<double>& counts :
         {std::vector<double>{3, 4}, {3, 4, 5}, std::vector<double>(1001, 2.5)}) {
        const ArrayData data = countsData(counts, std::nullopt);
        ASSERT_TRUE(data.ok()) << refusalText(data.failure);
        EXPECT_EQ(data.value.form, DataForm::COUNTS);
        EXPECT_EQ(countsOfCells(data.value), counts);
        EXPECT_EQ(commonTrials(data.value.cells), static_cast<int>(counts.size()) - 1);
    }
    // the counts after N + 1 are not looked at
    const ArrayData first = countsData(std::vector<double>{1, 2, 3, -4}, 2.0);
    // trials = 2 takes the scores 0..2, which are the first three counts. The -4 in fourth place
    // would be refused as negative if it were read.
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(countsOfCells(first.value), (std::vector<double>{1, 2, 3}));
}

TEST(DataArraysTest, LabelledCountsAreLaidOutByTheirScores) {
    const std::vector<double> scores = {4, 0, 3, 1};
    const std::vector<double> counts = {6, 5, 4, 3};
    // The largest label, 4, sets N, so there are five cells. Score 2 has no label and gets 0: the
    // counts 6, 5, 4, 3 of scores 4, 0, 3, 1 become 5, 3, 0, 4, 6.
    const ArrayData largest = labelledCountsData(scores, counts, std::nullopt);
    ASSERT_TRUE(largest.ok()) << refusalText(largest.failure);
    EXPECT_EQ(largest.value.form, DataForm::LABELLED_COUNTS);
    EXPECT_EQ(countsOfCells(largest.value), (std::vector<double>{5, 3, 0, 4, 6}));
    // A given trials overrides the largest label: N = 6 adds the scores 5 and 6 with a count of 0.
    const ArrayData trials = labelledCountsData(scores, counts, 6.0);
    ASSERT_TRUE(trials.ok());
    EXPECT_EQ(countsOfCells(trials.value), (std::vector<double>{5, 3, 0, 4, 6, 0, 0}));
    // A bad label is placed in names(data), a bad count in data itself, so the caller knows which
    // of the two arrays to correct.
    const struct {
        const char* what;
        std::vector<double> scores;
        std::vector<double> counts;
        std::optional<double> trials;
        std::string refusal;
    } refusals[] = {
        {"beyond trials", {0, 4}, {1, 1}, 3.0, "names(data)[2]: score 4 is beyond trials = 3"},
        {"twice", {0, 0}, {1, 2}, {}, "names(data)[2]: score 0 is given twice"},
        {"not whole",
         {0, 1.5},
         {1, 2},
         {},
         "names(data)[2]: 1.5 is not a score (a whole number from 0 to 1000)"},
        {"beyond the limit",
         {0, 5000},
         {1, 2},
         {},
         "names(data)[2]: 5000 is not a score (a whole number from 0 to 1000)"},
        {"a count of the labelled", {0, 2}, {1, -1}, {}, "data[2]: Negative count: \"-1\""},
        {"only score 0",
         {0},
         {3},
         {},
         "data: scores up to 0: N is 1 to 1000, so at least 2 counts are needed"},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(refusalOf(labelledCountsData(c.scores, c.counts, c.trials, R)), c.refusal);
    }
}

TEST(DataArraysTest, RatingsAndTablesAreCheckedAndAggregated) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // rows: (1, 1, -), (0, -, -), (-, -, -): column-major as R holds it
    const std::vector<double> byColumn = {1, 0, nan, 1, nan, nan, nan, nan, nan};
    // The two numbers after the 3 by 3 size are the steps from row to row and from column to
    // column. With 1 and 3, row 0 reads entries 0, 3 and 6: 1, 1, missing.
    const ArrayData rated = ratingsData(byColumn.data(), 3, 3, 1, 3, R);
    ASSERT_TRUE(rated.ok()) << refusalText(rated.failure);
    EXPECT_EQ(rated.value.form, DataForm::RATINGS);
    // The third row is counted as unrated yet keeps its place in cases, so cases still lines up
    // with the caller's rows.
    EXPECT_EQ(*rated.value.casesWithoutRating, 1);
    ASSERT_EQ(rated.value.cases.size(), 3u);
    EXPECT_EQ(rated.value.cases[0].trials, 2);
    EXPECT_EQ(rated.value.cases[0].positives, 2);
    // One row of two columns, now with a row step of 2 and a column step of 1. The position in the
    // refusal is row, then column, both from 0 here.
    const std::vector<double> bad = {0, 2};
    EXPECT_EQ(refusalOf(ratingsData(bad.data(), 1, 2, 2, 1, PYTHON)),
              "data[0, 1]: 2 is not a rating: 0, 1, or missing");
    // Only the third row is impossible, 6 positives of 5 trials, and R counts it as row 3.
    const std::vector<double> trials = {3, 3, 5};
    const std::vector<double> positives = {1, 1, 6};
    const std::vector<double> cases = {2, 3, 1};
    EXPECT_EQ(refusalOf(tableData(trials, positives, cases, R)),
              "data[\"positives\"][3]: 6 is not a number of positives of 5 trials (a whole "
              "number from 0 to 5)");
    // Both rows are 1 positive of 3 trials, so they merge into one cell with 2 + 3 = 5 cases.
    const ArrayData table =
        tableData(std::vector<double>{3, 3}, std::vector<double>{1, 1}, std::vector<double>{2, 3});
    ASSERT_TRUE(table.ok());
    ASSERT_EQ(table.value.cells.size(), 1u);
    EXPECT_EQ(table.value.cells[0].cases, 5);
}

}  // namespace

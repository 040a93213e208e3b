// The data of the fit command, in process: the cells the fixed-N table is
// made of, the cells fitted otherwise, the report's layout, and what is read
// of each form of data file.

#include "cli/data_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/cells_analysis.h"
#include "support/scratch_directory.h"

namespace {

using Cells = std::vector<CasesCell>;

TEST(ScoreTableOfCells, CellsOfOneNumberOfTrialsAreItsScoreCounts) {
    const struct {
        const char* what;
        Cells cells;
        int trials;
        std::vector<double> counts;
    } cases[] = {
        {"every score",
         {{4, 0, 3}, {4, 1, 1}, {4, 2, 2}, {4, 3, 5}, {4, 4, 7}},
         4,
         {3, 1, 2, 5, 7}},
        {"scores without cases", {{3, 1, 2.5}, {3, 3, 1}}, 3, {0, 2.5, 0, 1}},
        // A cell of a table may hold no case: no case has its trials.
        {"another number of trials without cases",
         {{3, 0, 1}, {3, 2, 4}, {5, 1, 0}},
         3,
         {1, 0, 4, 0}},
        {"twelve trials", {{12, 12, 1}}, 12, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<ScoreTable> table = scoreTableOfCells(c.cells);
        ASSERT_TRUE(table.has_value());
        ASSERT_EQ(trialCount(*table), c.trials);
        double total = 0;
        for (int k = 0; k <= c.trials; ++k) {
            EXPECT_EQ(table->count[k], c.counts[static_cast<std::size_t>(k)]) << k;
            total += c.counts[static_cast<std::size_t>(k)];
        }
        EXPECT_EQ(table->totalCases, total);
    }
}

// Cells of several numbers of trials, or of one outside 3..12, make no
// score table: they are fitted as the cells they are.
TEST(ScoreTableOfCells, OtherCellsHaveNone) {
    const Cells cases[] = {
        {{2, 1, 3}, {4, 0, 1}}, {{3, 1, 3}, {12, 0, 1}, {7, 7, 1}},
        {{20, 3, 1}},           {{13, 0, 1}},
        {{2, 0, 1}, {2, 2, 1}}, {{1, 1, 4}},
    };
    for (const Cells& cells : cases) {
        EXPECT_FALSE(scoreTableOfCells(cells).has_value()) << cells.front().trials;
    }
}

TEST(ReportLayout, HoldsOneNumberOfTrialsOfThreeToTwelveAndFiveClasses) {
    const std::string needs =
        "r.csv: -o writes the report of cases that all have the same number of trials, 3 to 12, "
        "and of at most 5 classes: ";
    const struct {
        Cells cells;
        int classes;
        std::string message;  ///< empty: the layout holds
    } cases[] = {
        {{{3, 0, 1}, {3, 3, 2}}, 5, ""},
        {{{12, 4, 1}, {9, 0, 0}}, 1, ""},
        {{{3, 0, 1}, {4, 3, 2}}, 2, needs + "the cases have from 3 to 4 trials"},
        {{{13, 0, 1}}, 2, needs + "every case has 13 trials"},
        {{{2, 0, 1}}, 1, needs + "every case has 2 trials"},
        {{{4, 0, 1}}, 6, needs + "6 classes are asked for"},
    };
    for (const auto& c : cases) {
        const Checked checked = checkReportLayout(c.cells, c.classes, "r.csv");
        EXPECT_EQ(checked.ok(), c.message.empty()) << c.message;
        EXPECT_EQ(readFailureLine(checked.failure), c.message);
    }
}

class DataFileRead : public ScratchDirectoryTest {
  protected:
    void SetUp() override { enterScratchDirectory("/tmp/talven-data-input-XXXXXX"); }
    void TearDown() override { leaveScratchDirectory(); }
};

/// The counts of scores 0..N of a table, joined by blanks.
std::string countsText(const ScoreTable& table) {
    std::string text;
    for (int k = 0; k <= trialCount(table); ++k) {
        text += (k > 0 ? " " : "") + std::to_string(static_cast<int>(table.count[k]));
    }
    return text;
}

// Each form read into the result: its title (--title first, then a counts
// file's line 1 or the file's name), its table, and what only ratings have.
TEST_F(DataFileRead, EachFormGivesItsTitleTableAndCases) {
    put("c.dat", "Clinic\n1 2 3 4 5\n");
    put("r.csv", "id,a,b,c\np,1,0,1\nq,,,\ns,0,0,0\n");
    put("t.txt", "3 2 1\n3 0 1\n");
    const struct {
        const char* file;
        InputForm input;
        const char* title;  ///< --title; nullptr for none
        const char* expectTitle;
        const char* counts;
        long withoutRating;  ///< -1: none, the form has no rows
        std::size_t cases;
    } cases[] = {
        {"c.dat", InputForm::COUNTS, nullptr, "Clinic", "1 2 3 4 5", -1, 0},
        {"c.dat", InputForm::COUNTS, "Given", "Given", "1 2 3 4 5", -1, 0},
        {"r.csv", InputForm::RATINGS, nullptr, "r.csv", "1 0 1 0", 1, 3},
        {"r.csv", InputForm::RATINGS, "", "", "1 0 1 0", 1, 3},
        {"t.txt", InputForm::TABLE, nullptr, "t.txt", "1 0 1 0", -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        FitRequest request;
        request.input = c.input;
        request.classes = {1};
        request.idColumn = c.input == InputForm::RATINGS ? "id" : "";
        if (c.title != nullptr) {
            request.title = c.title;
        }
        DataFileResult result;
        const Checked read = readDataFile(c.file, request, result);
        ASSERT_TRUE(read.ok()) << readFailureLine(read.failure);
        EXPECT_EQ(result.input, c.input);
        EXPECT_EQ(result.title, c.expectTitle);
        EXPECT_EQ(countsText(result.table), c.counts);
        EXPECT_EQ(result.casesWithoutRating.value_or(-1), c.withoutRating);
        EXPECT_EQ(result.cases.size(), c.cases);
        EXPECT_EQ(result.caseIds.size(), c.cases);
        EXPECT_TRUE(result.notes.empty());
    }
}

TEST_F(DataFileRead, MoreCountsThanNPlusOneAreReadAsAskedWithANote) {
    put("c.dat", "T\n1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21\n");
    FitRequest request;
    request.classes = {1};
    request.trials = 12;
    DataFileResult result;
    ASSERT_TRUE(readDataFile("c.dat", request, result).ok());
    EXPECT_EQ(countsText(result.table), "1 2 3 4 5 6 7 8 9 10 11 12 13");
    EXPECT_EQ(result.notes,
              std::vector<std::string>{"c.dat: 21 counts; N = 12 reads the first 13"});
    // N from the file: every count is read, as cells of 20 trials.
    request.trials = 0;
    DataFileResult all;
    ASSERT_TRUE(readDataFile("c.dat", request, all).ok());
    EXPECT_TRUE(all.notes.empty());
    ASSERT_EQ(all.cells.size(), 21u);
    for (int k = 0; k <= 20; ++k) {
        EXPECT_EQ(all.cells[static_cast<std::size_t>(k)].trials, 20);
        EXPECT_EQ(all.cells[static_cast<std::size_t>(k)].positives, k);
        EXPECT_EQ(all.cells[static_cast<std::size_t>(k)].cases, k + 1);
    }
    EXPECT_EQ(all.table.totalCases, 0);
}

// With -o, data the report cannot hold are refused before any other
// refusal of the cells.
TEST_F(DataFileRead, TheReportsLayoutIsCheckedFirst) {
    put("r.csv", "1,0,1\n1,,0\n");
    put("c.dat", "T\n1 2 3 4 5 6 7 8 9 10 11 12 13 14\n");
    FitRequest request;
    request.input = InputForm::RATINGS;
    request.classes = {1, 2};
    request.reportFile = "report.txt";
    DataFileResult ratings;
    EXPECT_EQ(readFailureLine(readDataFile("r.csv", request, ratings).failure),
              "r.csv: -o writes the report of cases that all have the same number of trials, 3 to "
              "12, and of at most 5 classes: the cases have from 2 to 3 trials");
    request.input = InputForm::COUNTS;
    DataFileResult counts;
    EXPECT_EQ(readFailureLine(readDataFile("c.dat", request, counts).failure),
              "c.dat: -o writes the report of cases that all have the same number of trials, 3 to "
              "12, and of at most 5 classes: every case has 13 trials");
}

}  // namespace

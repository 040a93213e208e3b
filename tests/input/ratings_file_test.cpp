#include "input/ratings_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "input/cases_table_text.h"

namespace {

struct RatingsCase {
    const char* what;
    std::string text;
    std::string idColumn;
    std::string cells;                     ///< cellsText of the table
    long withoutRating;                    ///< cases left out
    std::vector<std::string> columnNames;  ///< the trial columns' names
    int trialColumns;
};

class RatingsRead : public ::testing::TestWithParam<RatingsCase> {};

TEST_P(RatingsRead, AggregatesTheCases) {
    const RatingsCase& c = GetParam();
    const Reading<CasesTable, InputFailure> reading = readRatingsText("r.csv", c.text, c.idColumn);
    ASSERT_TRUE(reading.ok()) << placedText(reading.failure);
    EXPECT_EQ(cellsText(reading.value), c.cells);
    EXPECT_EQ(reading.value.casesWithoutRating, c.withoutRating);
    EXPECT_EQ(reading.value.columnNames, c.columnNames);
    EXPECT_EQ(reading.value.trialColumns, c.trialColumns);
}

using Names = std::vector<std::string>;

INSTANTIATE_TEST_SUITE_P(
    Ratings, RatingsRead,
    ::testing::Values(
        RatingsCase{"commas", "0,1,1\n1,1,1\n0,1,1\n", "", "3/2:2 3/3:1", 0, {}, 3},
        RatingsCase{"tabs", "0\t1\t1\n1\t1\t1\n", "", "3/2:1 3/3:1", 0, {}, 3},
        RatingsCase{"blanks of any run", "0 1  1\n 1\t1 1 \n", "", "3/2:1 3/3:1", 0, {}, 3},
        RatingsCase{"blanks around comma cells", " 0 , 1 ,1\n", "", "3/2:1", 0, {}, 3},
        RatingsCase{"quoted cells", "\"0\",\"1\",\"\"\n", "", "2/1:1", 0, {}, 3},
        RatingsCase{"a quoted comma in a name", "\"id, first\",a\nx,1\n", "id, first", "1/1:1", 0,
                    Names{"a"}, 1},
        RatingsCase{"a doubled quote in a name", "\"say \"\"x\"\"\",b\nq,0\n", "1", "1/0:1", 0,
                    Names{"b"}, 1},
        RatingsCase{"quoted blanks in a blank separated line", "\"r 1\" r2\n1 0\n", "", "2/1:1", 0,
                    Names{"r 1", "r2"}, 2},
        RatingsCase{
            "every missing form", "1,,0\nNA,1,.\n?,?,0\n", "", "1/0:1 1/1:1 2/1:1", 0, {}, 3},
        RatingsCase{
            "missing in blank separated cells", "NA 1 .\n? 0 1\n", "", "1/1:1 2/1:1", 0, {}, 3},
        RatingsCase{"a case with no rating", "1,0\n,\nNA,?\n0,0\n", "", "2/0:1 2/1:1", 2, {}, 2},
        RatingsCase{"a header names the columns", "A,B\n1,0\n", "", "2/1:1", 0, Names{"A", "B"}, 2},
        RatingsCase{"one name makes a header", "1,B\n1,0\n", "", "2/1:1", 0, Names{"1", "B"}, 2},
        RatingsCase{"an id by name", "case,r1,r2\np1,1,0\np2,1,1\n", "case", "2/1:1 2/2:1", 0,
                    Names{"r1", "r2"}, 2},
        RatingsCase{
            "an id by number without a header", "p1,1,0\np2,,1\n", "1", "1/1:1 2/1:1", 0, {}, 2},
        RatingsCase{
            "an id of ratings' look is no header", "1,1,0\n2,0,0\n", "1", "2/0:1 2/1:1", 0, {}, 2},
        RatingsCase{"an id by number with a header", "r1,id,r2\n1,a,1\n", "2", "2/2:1", 0,
                    Names{"r1", "r2"}, 2},
        RatingsCase{"an id with empty cells", "id,r\n,1\n,0\n", "id", "1/0:1 1/1:1", 0, Names{"r"},
                    1},
        RatingsCase{"blank lines are skipped", "\n  \n1,0\n\n0,0\n", "", "2/0:1 2/1:1", 0, {}, 2},
        RatingsCase{"no end at the last line", "1,1", "", "2/2:1", 0, {}, 2},
        RatingsCase{"CR LF ends", "A,B\r\n1,\r\n0,1\r\n", "", "1/1:1 2/1:1", 0, Names{"A", "B"}, 2},
        RatingsCase{"CR ends", "A,B\r1,\r0,1\r", "", "1/1:1 2/1:1", 0, Names{"A", "B"}, 2},
        RatingsCase{"a byte order mark before a header", "\xEF\xBB\xBFid,a\nx,1\n", "id", "1/1:1",
                    0, Names{"a"}, 1},
        RatingsCase{"a byte order mark before ratings",
                    "\xEF\xBB\xBF"
                    "0,1\n",
                    "",
                    "2/1:1",
                    0,
                    {},
                    2},
        RatingsCase{"a CR LF ending an empty last cell", "1,\r\n", "", "1/1:1", 0, {}, 2}),
    [](const ::testing::TestParamInfo<RatingsCase>& info) {
        std::string name;
        for (const char c : std::string(info.param.what)) {
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

struct RefusalCase {
    std::string text;
    std::string idColumn;
    std::string message;  ///< as placedText gives it
};

class RatingsRefused : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RatingsRefused, SaysWhatAndWhere) {
    const RefusalCase& c = GetParam();
    const Reading<CasesTable, InputFailure> reading = readRatingsText("r.csv", c.text, c.idColumn);
    ASSERT_FALSE(reading.ok());
    EXPECT_EQ(placedText(reading.failure), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Ratings, RatingsRefused,
    ::testing::Values(
        RefusalCase{"A,B\n1,0\n1,2\n", "", "r.csv:3: column B: \"2\" is not 0, 1 or missing"},
        RefusalCase{"1,0\n1,yes\n", "", "r.csv:2: column 2: \"yes\" is not 0, 1 or missing"},
        RefusalCase{"1 0\n\n0 1.0\n", "", "r.csv:3: column 2: \"1.0\" is not 0, 1 or missing"},
        RefusalCase{"1,0\n\"0 \",1\n", "", "r.csv:2: column 1: \"0 \" is not 0, 1 or missing"},
        RefusalCase{"1,0\nna,1\n", "", "r.csv:2: column 1: \"na\" is not 0, 1 or missing"},
        RefusalCase{"id,r1\nx,1\ny,-\n", "id", "r.csv:3: column r1: \"-\" is not 0, 1 or missing"},
        // An undeclared id column makes the first row a header.
        RefusalCase{"x,1\ny,1\n", "", "r.csv:2: column x: \"y\" is not 0, 1 or missing"},
        RefusalCase{"1,0\n1,0,1\n", "", "r.csv:2: 3 cells where the first line has 2"},
        RefusalCase{"1 0\n1\n", "", "r.csv:2: 1 cell where the first line has 2"},
        RefusalCase{"1,0\n\"1,0\n", "", "r.csv:2: a quote is not closed where its field ends"},
        RefusalCase{"\"1\"0,1\n", "", "r.csv:1: a quote is not closed where its field ends"},
        RefusalCase{"a,b\n1,0\n", "c", "r.csv:1: no column named \"c\" in the header"},
        RefusalCase{"1,0\n", "c", "r.csv:1: no column named \"c\" in the header"},
        RefusalCase{"1,0\n", "3", "r.csv:1: no column 3: the lines have 2"},
        RefusalCase{"1,0\n", "0", "r.csv:1: no column 0: the lines have 2"},
        RefusalCase{"id\nx\n", "id", "r.csv:1: no rating columns"},
        RefusalCase{"", "", "r.csv: no cases"}, RefusalCase{"\n \n", "", "r.csv: no cases"},
        RefusalCase{"A,B,C\n", "", "r.csv: no cases"},
        RefusalCase{"A,B\r\n", "", "r.csv: no cases"},
        RefusalCase{",\nNA,.\n", "", "r.csv: no case has a rating (2 cases without one)"}));

/// Every row's (n, k) as `n/k` joined by blanks, each with its id when
/// there are ids: "a=2/1 b=0/0".
std::string casesText(const CasesTable& table) {
    std::string text;
    for (std::size_t i = 0; i < table.cases.size(); ++i) {
        text += (i > 0 ? " " : "") + (table.caseIds.empty() ? "" : table.caseIds[i] + "=") +
                std::to_string(table.cases[i].trials) + "/" +
                std::to_string(table.cases[i].positives);
    }
    return text;
}

// Every row of ratings keeps its own (n, k) in the order of the file, a row
// without a rating too (as 0/0), and its identifier with an id column; the
// header and blank lines are no rows.
TEST(RatingsCases, EveryRowKeepsItsTrialsAndPositives) {
    const struct {
        const char* text;
        const char* idColumn;
        const char* cases;
    } cases[] = {
        {"1,0,1\n,,\n0,NA,1\n", "", "3/2 0/0 2/1"},
        {"a,b\n\n1,1\n\n0,.\n", "", "2/2 1/0"},
        {"id,a,b\nx,1,1\ny,NA,NA\n\"z, w\",0,1\n", "id", "x=2/2 y=0/0 z, w=2/1"},
        {"1,p7,0\n0,p8,0\n", "2", "p7=2/1 p8=2/0"},
        {"id,a\n,1\n,0\n", "id", "=1/1 =1/0"},
    };
    for (const auto& c : cases) {
        const Reading<CasesTable, InputFailure> reading =
            readRatingsText("r.csv", c.text, c.idColumn);
        ASSERT_TRUE(reading.ok()) << placedText(reading.failure);
        EXPECT_EQ(casesText(reading.value), c.cases) << c.text;
    }
}

// Every row keeps its ratings rater by rater (the id column aside), for the
// rater-specific model: a missing one as RATING_MISSING, a row without any
// rating too.
TEST(RatingsCases, EveryRowKeepsItsRatingsPerRater) {
    const Reading<CasesTable, InputFailure> reading =
        readRatingsText("r.csv", "a,id,b,c\n1,x,0,?\n,y,,NA\n0,z,1,1\n", "id");
    ASSERT_TRUE(reading.ok()) << placedText(reading.failure);
    const int M = RATING_MISSING;
    EXPECT_EQ(reading.value.ratings, (std::vector<int>{1, 0, M, M, M, M, 0, 1, 1}));
    EXPECT_EQ(reading.value.trialColumns, 3);
}

TEST(RatingsStream, ReadsAStreamAsItsText) {
    const std::string text = "id,a,b\n1,1,0\n2,,\n3,1,1\n";
    std::istringstream stream(text);
    const Reading<CasesTable, InputFailure> read =
        readRatingsStream("standard input", stream, "id");
    ASSERT_TRUE(read.ok()) << placedText(read.failure);
    EXPECT_EQ(cellsText(read.value), "2/1:1 2/2:1");
    EXPECT_EQ(casesText(read.value), "1=2/1 2=0/0 3=2/2");
    EXPECT_EQ(read.value.casesWithoutRating, 1);
    std::istringstream bad("a,b\n1,0\n1,x\n");
    const Reading<CasesTable, InputFailure> refused = readRatingsStream("standard input", bad);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(placedText(refused.failure),
              "standard input:3: column b: \"x\" is not 0, 1 or missing");
}

class RatingsFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/talven-ratings-XXXXXX";
        directory = mkdtemp(pattern);
        path = directory + "/ratings.csv";
    }
    void TearDown() override { std::filesystem::remove_all(directory); }

    std::string directory;
    std::string path;
};

TEST_F(RatingsFileTest, ReadsAFileAsItsText) {
    const std::string text = "id,a,b,c\r\n1,1,0,\r\n2,NA,?,.\r\n3,1,1,1\r\n4,0,0,1";
    std::ofstream(path, std::ios::binary) << text;
    const Reading<CasesTable, InputFailure> file = readRatingsFile(path, "id");
    const Reading<CasesTable, InputFailure> memory = readRatingsText(path, text, "id");
    ASSERT_TRUE(file.ok()) << placedText(file.failure);
    EXPECT_EQ(cellsText(file.value), "2/1:1 3/1:1 3/3:1");
    EXPECT_EQ(cellsText(file.value), cellsText(memory.value));
    EXPECT_EQ(file.value.casesWithoutRating, 1);
    EXPECT_EQ(file.value.columnNames, (Names{"a", "b", "c"}));
}

TEST_F(RatingsFileTest, RefusesAFileWithItsLine) {
    std::ofstream(path, std::ios::binary) << "a\tb\n0\t1\n1\tx\n";
    const Reading<CasesTable, InputFailure> reading = readRatingsFile(path);
    ASSERT_FALSE(reading.ok());
    EXPECT_EQ(placedText(reading.failure), path + ":3: column b: \"x\" is not 0, 1 or missing");
}

TEST_F(RatingsFileTest, RefusesWhatCannotBeRead) {
    const Reading<CasesTable, InputFailure> missing = readRatingsFile(directory + "/none.csv");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(placedText(missing.failure), directory + "/none.csv: File not found");
    const Reading<CasesTable, InputFailure> folder = readRatingsFile(directory);
    EXPECT_FALSE(folder.ok());
}

TEST_F(RatingsFileTest, ManyCasesCostOnlyTheirTable) {
    // Many rows of many columns: the table keeps one cell per (n, k) pair.
    std::ofstream file(path, std::ios::binary);
    const int columns = 40;
    const int rows = 20000;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            file << (c > 0 ? "," : "") << ((r + c) % 7 == 0 ? "NA" : ((r * c) % 3 ? "1" : "0"));
        }
        file << "\n";
    }
    file.close();
    const Reading<CasesTable, InputFailure> reading = readRatingsFile(path);
    ASSERT_TRUE(reading.ok()) << placedText(reading.failure);
    EXPECT_EQ(totalCases(reading.value), rows);
    EXPECT_EQ(reading.value.trialColumns, columns);
    EXPECT_LE(largestTrials(reading.value), columns);
    EXPECT_LE(reading.value.cells.size(), std::size_t{(columns + 1) * (columns + 2) / 2});
}

}  // namespace

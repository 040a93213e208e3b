/*
 * Checks how ratings, given as text, through a descriptor or as a file, become a CasesTable, and
 * how bad input is refused. Two parameterized suites hold most of the rules: one compares the
 * aggregated cells of accepted text, the other the full message of refused text. Further tests
 * look at what the table keeps per row and at what needs a real file: failing reads, foreign
 * encodings and size limits. Results are compared as short strings, from cellsText for the
 * aggregate, casesText for the rows and placedText for a failure with its place.
 */
#include "input/ratings_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "input/cases_table_text.h"

namespace {

/// The options of a ratings file with the id column given (empty: none).
ReadOptions withId(const std::string& idColumn) {
    ReadOptions options;
    options.idColumn = idColumn;
    return options;
}

/// What the refusal of a cell that is no rating says after its text.
const std::string NO_RATING =
    "\" is no rating: a rating is 0 or 1 (also 0.0, 1.0, TRUE, FALSE), or missing: an empty "
    "cell, NA, N/A, #N/A, NaN, NULL, . or ?";

// One accepted text and what its table must hold. The entries are filled by position, so a new or
// moved field changes every entry below. In `cells`, "3/2:2" means two cases with 3 ratings of
// which 2 are positive, and the pairs stand in ascending order of trials, then positives.
struct RatingsCase {
    // Also becomes the test's name, so it has to stay distinct from the others once its
    // punctuation is replaced.
    const char* what;
    std::string text;
    std::string idColumn;
    std::string cells;                     ///< cellsText of the table
    long withoutRating;                    ///< cases left out
    std::vector<std::string> columnNames;  ///< the trial columns' names
    // The id column is not counted: `case,r1,r2` read with the id `case` has 2.
    int trialColumns;
};

class RatingsRead : public ::testing::TestWithParam<RatingsCase> {};

// The file name passed here only labels messages, as the text itself is handed over. A failed read
// stops the test at the assertion, with its message shown, before the value is looked at.
TEST_P(RatingsRead, AggregatesTheCases) {
    const RatingsCase& c = GetParam();
    const Reading<CasesTable> reading = readRatingsText("r.csv", c.text, withId(c.idColumn));
    ASSERT_TRUE(reading.ok()) << placedText(reading.failure);
    EXPECT_EQ(cellsText(reading.value), c.cells);
    EXPECT_EQ(reading.value.casesWithoutRating, c.withoutRating);
    EXPECT_EQ(reading.value.columnNames, c.columnNames);
    EXPECT_EQ(reading.value.trialColumns, c.trialColumns);
}

using Names = std::vector<std::string>;

// A missing rating lowers the trials of its row instead of counting as 0: `1,,0` is 2/1, `NA,1,.`
// is 1/1 and `?,?,0` is 1/0. A row with nothing but missing ratings enters no cell and is counted
// apart. Whether the first line is a header is judged without the id column, so `p1,1,0` with the
// id 1 is a case, while an id given by a name needs a header to be found in. A decimal comma is
// read where semicolons or tabs separate: `P001;1,0;0,0` is 2/1.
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
        RatingsCase{"names make a header", "r1,r2\n1,0\n", "", "2/1:1", 0, Names{"r1", "r2"}, 2},
        RatingsCase{"the tools' ratings and missing marks",
                    "1.0,0.0,TRUE,false\nN/A,#N/A,NaN,null\nNA,1.00,True,\n",
                    "",
                    "2/2:1 4/2:1",
                    1,
                    {},
                    4},
        RatingsCase{"semicolons and decimal commas", "id;r1;r2\nP001;1,0;0,0\nP002;1;\n", "id",
                    "1/1:1 2/1:1", 0, Names{"r1", "r2"}, 2},
        RatingsCase{"tabs and decimal commas", "1,0\t0,0\n1\t1\n", "", "2/1:1 2/2:1", 0, {}, 2},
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
        // GoogleTest takes no blanks or punctuation in the name of a parameterized test, so "CR LF
        // ends" becomes "CR_LF_ends".
        std::string name;
        for (const char c : std::string(info.param.what)) {
            // The cast matters because std::isalnum is undefined for a negative char other than
            // EOF.
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

// One refused text with its whole message, so a change of wording, line or column shows up here.
struct RefusalCase {
    std::string text;
    std::string idColumn;
    std::string message;  ///< as placedText gives it
};

class RatingsRefused : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RatingsRefused, SaysWhatAndWhere) {
    const RefusalCase& c = GetParam();
    const Reading<CasesTable> reading = readRatingsText("r.csv", c.text, withId(c.idColumn));
    ASSERT_FALSE(reading.ok());
    EXPECT_EQ(placedText(reading.failure), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Ratings, RatingsRefused,
    ::testing::Values(
        RefusalCase{"A,B\n1,0\n1,2\n", "", "r.csv:3: column B: \"2" + NO_RATING},
        RefusalCase{"1,0\n1,yes\n", "", "r.csv:2: column 2: \"yes" + NO_RATING},
        RefusalCase{"1 0\n\n0 1.5\n", "", "r.csv:3: column 2: \"1.5" + NO_RATING},
        RefusalCase{"1,0\n\"0 \",1\n", "", "r.csv:2: column 1: \"0 " + NO_RATING},
        // A decimal comma is no comma's business where commas separate.
        RefusalCase{"1;0\n1;0.\n2,0;1\n", "", "r.csv:3: column 1: \"2,0" + NO_RATING},
        RefusalCase{"id,r1\nx,1\ny,-\n", "id", "r.csv:3: column r1: \"-" + NO_RATING},
        // A first row of ratings with one cell mistyped is no header.
        RefusalCase{"0,1,2\n1,1,1\n", "", "r.csv:1: column 3: \"2" + NO_RATING},
        RefusalCase{"1,B\n1,0\n", "", "r.csv:1: column 2: \"B" + NO_RATING},
        // A first column of names without --id is refused with the hint.
        RefusalCase{"x,1\ny,1\n", "",
                    "r.csv:1: column 1: \"x" + NO_RATING +
                        "; a column of case names needs --id 1, or --id NAME to read line 1 as "
                        "a header"},
        RefusalCase{
            "id,r1\nx,1\n", "",
            "r.csv:2: column id: \"x" + NO_RATING + "; a column of case names needs --id id"},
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
        // The ids run parallel to the cases, so one index serves both. The second conditional
        // yields a std::string even when there are no ids, which makes the sum a string
        // concatenation and not arithmetic on pointers.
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
    // An empty identifier is kept as such, giving "=1/1", and a quoted one keeps its comma. With
    // the id in the middle column, `1,p7,0` still counts the ratings on both sides: 2 trials, 1
    // positive.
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
        const Reading<CasesTable> reading = readRatingsText("r.csv", c.text, withId(c.idColumn));
        ASSERT_TRUE(reading.ok()) << placedText(reading.failure);
        EXPECT_EQ(casesText(reading.value), c.cases) << c.text;
    }
}

// Every row keeps its ratings rater by rater (the id column aside), for the
// rater-specific model: a missing one as RATING_MISSING, a row without any
// rating too.
TEST(RatingsCases, EveryRowKeepsItsRatingsPerRater) {
    const Reading<CasesTable> reading =
        readRatingsText("r.csv", "a,id,b,c\n1,x,0,?\n,y,,NA\n0,z,1,1\n", withId("id"));
    ASSERT_TRUE(reading.ok()) << placedText(reading.failure);
    const int M = RATING_MISSING;
    // The ratings lie row after row in one vector, with trialColumns entries each: here 1, 0, M,
    // then three M for the row without a rating, then 0, 1, 1. Closing the gap left by the id
    // column puts b at position 1 of its row.
    EXPECT_EQ(reading.value.ratings, (std::vector<int>{1, 0, M, M, M, M, 0, 1, 1}));
    EXPECT_EQ(reading.value.trialColumns, 3);
}

TEST(RatingsDescriptor, ReadsADescriptorAsItsText) {
    PipedText piped("id,a,b\n1,1,0\n2,,\n3,1,1\n");
    // "standard input" is just the label that messages carry in place of a path, as the refusal
    // below shows.
    const Reading<CasesTable> read =
        readRatingsDescriptor("standard input", piped.descriptor(), withId("id"));
    ASSERT_TRUE(read.ok()) << placedText(read.failure);
    EXPECT_EQ(cellsText(read.value), "2/1:1 2/2:1");
    // Case 2 has no rating, so it is absent from the cells above but still has its row here, as
    // 0/0.
    EXPECT_EQ(casesText(read.value), "1=2/1 2=0/0 3=2/2");
    EXPECT_EQ(read.value.casesWithoutRating, 1);
    PipedText bad("a,b\n1,0\n1,x\n");
    const Reading<CasesTable> refused = readRatingsDescriptor("standard input", bad.descriptor());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(placedText(refused.failure), "standard input:3: column b: \"x" + NO_RATING);
}

// GoogleTest builds a new fixture for each test, so every test writes to a directory of its own
// and leaves nothing behind for the next.
class RatingsFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so the pattern has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/talven-ratings-XXXXXX";
        directory = mkdtemp(pattern);
        path = directory + "/ratings.csv";
    }
    void TearDown() override { std::filesystem::remove_all(directory); }

    std::string directory;
    std::string path;
};

TEST_F(RatingsFileTest, ReadsAFileAsItsText) {
    // Combines CR LF ends, an empty last cell before one, and a last line without an end. The rows
    // give 2/1, no rating, 3/3 and 3/1.
    const std::string text = "id,a,b,c\r\n1,1,0,\r\n2,NA,?,.\r\n3,1,1,1\r\n4,0,0,1";
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before it is read. Binary mode keeps the CR LF as written.
    std::ofstream(path, std::ios::binary) << text;
    const Reading<CasesTable> file = readRatingsFile(path, withId("id"));
    const Reading<CasesTable> memory = readRatingsText(path, text, withId("id"));
    ASSERT_TRUE(file.ok()) << placedText(file.failure);
    EXPECT_EQ(cellsText(file.value), "2/1:1 3/1:1 3/3:1");
    EXPECT_EQ(cellsText(file.value), cellsText(memory.value));
    EXPECT_EQ(file.value.casesWithoutRating, 1);
    EXPECT_EQ(file.value.columnNames, (Names{"a", "b", "c"}));
}

TEST_F(RatingsFileTest, RefusesAFileWithItsLine) {
    std::ofstream(path, std::ios::binary) << "a\tb\n0\t1\n1\tx\n";
    const Reading<CasesTable> reading = readRatingsFile(path);
    ASSERT_FALSE(reading.ok());
    EXPECT_EQ(placedText(reading.failure), path + ":3: column b: \"x" + NO_RATING);
}

TEST_F(RatingsFileTest, RefusesWhatCannotBeRead) {
    const Reading<CasesTable> missing = readRatingsFile(directory + "/none.csv");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(placedText(missing.failure), directory + "/none.csv: File not found");
    // Only the refusal is checked for a directory, not its wording.
    const Reading<CasesTable> folder = readRatingsFile(directory);
    EXPECT_FALSE(folder.ok());
}

// A read that the system fails is a refusal, not the end of the file nor an
// abort: reading /proc/self/mem from its start fails with EIO.
TEST_F(RatingsFileTest, RefusesAReadThatFails) {
    // This path exists, so the refusal has to come from the read itself and ends with the system's
    // own text for the error.
    const Reading<CasesTable> reading = readRatingsFile("/proc/self/mem");
    ASSERT_FALSE(reading.ok());
    EXPECT_EQ(placedText(reading.failure), "/proc/self/mem: cannot be read: Input/output error");
}

// A workbook or a text of another encoding is named for what it is, with
// what to do; a UTF-8 byte order mark is read past (see RatingsRead).
TEST_F(RatingsFileTest, NamesAFileThatIsNoText) {
    const struct {
        // A std::string, because several samples contain zero bytes: they are built with an
        // explicit length, as a plain literal would end at its first zero. The length has to be
        // adjusted along with the bytes.
        std::string bytes;
        const char* message;
    } cases[] = {
        {std::string("PK\x03\x04\x14\0\x06\0", 8) + "[Content_Types].xml",
         "this is an Excel workbook (or another zip archive), not text: save it as CSV"},
        {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1rest",
         "this is an Excel 97-2003 workbook, not text: save it as CSV"},
        {std::string("\xFF\xFEi\0d\0\n\0", 8), "this file is UTF-16: save it as UTF-8"},
        {std::string("\xFE\xFF\0i\0d\0\n", 8), "this file is UTF-16: save it as UTF-8"},
        {std::string("i\0d\0,\0r\0\n\0", 10), "this file is UTF-16: save it as UTF-8"},
    };
    for (const auto& c : cases) {
        // Opening the stream truncates the file, so each sample replaces the one before it.
        std::ofstream(path, std::ios::binary) << c.bytes;
        const Reading<CasesTable> reading = readRatingsFile(path);
        ASSERT_FALSE(reading.ok());
        EXPECT_EQ(placedText(reading.failure), path + ": " + c.message);
    }
}

// More trial columns than a case may have are refused with the limit, on a
// line of ordinary length and on one far beyond the longest line kept,
// whose cells are counted without being kept.
TEST_F(RatingsFileTest, RefusesMoreTrialColumnsThanTheLimit) {
    // Gives one line of equal cells: 3 cells of "1" become `1,1,1` and a line end.
    const auto row = [](int cells, const char* cell) {
        std::string text;
        for (int c = 0; c < cells; ++c) {
            text += (c > 0 ? "," : "") + std::string(cell);
        }
        return text + "\n";
    };
    // Exactly 1000 trial columns are still accepted; the next file has one more and is refused.
    std::ofstream(path, std::ios::binary) << row(1000, "1") << row(1000, "0");
    EXPECT_TRUE(readRatingsFile(path).ok());
    std::ofstream(path, std::ios::binary) << row(1001, "1");
    EXPECT_EQ(placedText(readRatingsFile(path).failure),
              path + ":1: 1001 trial columns: a case has at most 1000 trials");
    // The line has 1001 cells, but the id column does not count towards the limit. Its cell reads
    // "id" and is no obstacle, whichever way the line is taken.
    std::ofstream(path, std::ios::binary) << "id," << row(1000, "1");
    EXPECT_TRUE(readRatingsFile(path, withId("1")).ok());
    // 600000 digits, 599999 commas and the line end make 1200000 bytes, more than the 1048576 of 1
    // MiB. The refusal still names the exact number of columns, so the count has to go on past the
    // part of the line that is kept.
    std::ofstream(path, std::ios::binary) << row(600000, "1");
    EXPECT_EQ(placedText(readRatingsFile(path).failure),
              path + ":1: 600000 trial columns: a case has at most 1000 trials");
    // A long line of few cells is refused for its length.
    std::ofstream(path, std::ios::binary) << "0,1\n"
                                          << std::string(MOST_LINE_BYTES + 5, 'x') + ",1\n";
    // With only two cells the column limit does not apply, and the length is what is reported. The
    // line number is part of the sentence here, not of the place before it.
    EXPECT_EQ(placedText(readRatingsFile(path).failure),
              path + ": line 2 is longer than 1 MiB, the most a line may hold");
}

// --delimiter forces the separator: semicolons that the first line would
// show are then part of the cells.
TEST(RatingsDelimiter, IsForcedOverTheFirstLine) {
    ReadOptions options;
    options.separator = FieldSeparator::TAB;
    // The semicolon stays inside the name "a;b", and the cell `0,0` is a decimal comma for 0, so
    // the row is 2/1.
    const Reading<CasesTable> tabs = readRatingsText("r.tsv", "a;b\tc\n1\t0,0\n", options);
    ASSERT_TRUE(tabs.ok()) << placedText(tabs.failure);
    EXPECT_EQ(tabs.value.columnNames, (Names{"a;b", "c"}));
    EXPECT_EQ(cellsText(tabs.value), "2/1:1");
    options.separator = FieldSeparator::COMMA;
    // Split at the comma, the cells are "1;0" and "1". The second is a rating, so the line is not
    // taken as a header and its first cell is refused.
    const Reading<CasesTable> commas = readRatingsText("r.csv", "1;0,1\n", options);
    EXPECT_EQ(placedText(commas.failure), "r.csv:1: column 1: \"1;0" + NO_RATING);
}

TEST_F(RatingsFileTest, ManyCasesCostOnlyTheirTable) {
    // Many rows of many columns: the table keeps one cell per (n, k) pair.
    std::ofstream file(path, std::ios::binary);
    const int columns = 40;
    const int rows = 20000;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            // A cell is missing where r + c is divisible by 7, which takes 5 or 6 of the 40
            // columns, so each row keeps at least 34 ratings and no case is left without one. The
            // others are 0 where r * c is divisible by 3, else 1, so the rows differ in their
            // positives.
            file << (c > 0 ? "," : "") << ((r + c) % 7 == 0 ? "NA" : ((r * c) % 3 ? "1" : "0"));
        }
        file << "\n";
    }
    // The stream stays in scope, so it has to be closed by hand; otherwise the last rows could
    // still sit in its buffer when the file is read.
    file.close();
    const Reading<CasesTable> reading = readRatingsFile(path);
    ASSERT_TRUE(reading.ok()) << placedText(reading.failure);
    EXPECT_EQ(totalCases(reading.value), rows);
    EXPECT_EQ(reading.value.trialColumns, columns);
    EXPECT_LE(largestTrials(reading.value), columns);
    // With 0 <= k <= n <= 40 there are 41 * 42 / 2 = 861 possible pairs, so the bound depends on
    // the columns and not on the 20000 rows. Both factors are constants known at compile time,
    // which lets the braces convert the int without a narrowing error.
    EXPECT_LE(reading.value.cells.size(), std::size_t{(columns + 1) * (columns + 2) / 2});
}

}  // namespace

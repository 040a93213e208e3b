/*
 * Checks how a table with rows of trials, positives and a count of cases is read from text in
 * memory, from a file and from a descriptor. Two parameterized suites pass short texts to
 * readTrialsTableText: one compares the resulting cells and header names, the other the message of
 * the refusal. The remaining tests cover the file and descriptor readers, a forced separator, the
 * line limit and a read that fails. Cells are compared as text in the form trials/positives:count,
 * so 3/1:10 means ten cases with one positive in three trials.
 */
#include "input/trials_table_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "input/cases_table_text.h"

namespace {

using Names = std::vector<std::string>;

// One accepted text with what it must give. The expected cells are in ascending order of trials,
// then positives, whatever the order of the rows.
struct TableCase {
    std::string text;
    std::string cells;  ///< cellsText of the table
    // Empty when the text starts straight with numbers; otherwise the header's names, without
    // their quotes.
    Names columnNames;
};

class TrialsTableRead : public ::testing::TestWithParam<TableCase> {};

TEST_P(TrialsTableRead, GivesTheCells) {
    const TableCase& c = GetParam();
    const Reading<CasesTable> reading = readTrialsTableText("t.txt", c.text);
    // Stops here on a refusal and prints its message, so the checks below look at a value that was
    // really read.
    ASSERT_TRUE(reading.ok()) << placedText(reading.failure);
    EXPECT_EQ(cellsText(reading.value), c.cells);
    EXPECT_EQ(reading.value.columnNames, c.columnNames);
    // Rows of counts leave this and trialColumns at 0.
    EXPECT_EQ(reading.value.casesWithoutRating, 0);
    EXPECT_EQ(reading.value.trialColumns, 0);
}

// Rows with the same trials and positives are added: 2, 0.5 and 1 for 3/1 give 3/1:3.5. A count of
// 0 still makes a cell (5/5:0). Blank lines are skipped, a lone carriage return ends a line, and
// the last line needs no line end. Between semicolons or tabs, 2,5 is the number 2.5.
INSTANTIATE_TEST_SUITE_P(
    Tables, TrialsTableRead,
    ::testing::Values(
        TableCase{"3 1 10\n2 0 4\n3 0 2\n", "2/0:4 3/0:2 3/1:10", {}},
        TableCase{"3,1,10\n3,3,1\n", "3/1:10 3/3:1", {}}, TableCase{"3\t1\t10\n", "3/1:10", {}},
        TableCase{"n,k,count\n3,1,2.5\n", "3/1:2.5", Names{"n", "k", "count"}},
        TableCase{"\"n\" \"k\" \"cases\"\n\"1\" \"1\" \"4\"\n", "1/1:4", Names{"n", "k", "cases"}},
        TableCase{"3 1 2\n3 1 0.5\n2 2 1\n3 1 1\n", "2/2:1 3/1:3.5", {}},
        TableCase{"4.0 +2 1e1\n", "4/2:10", {}}, TableCase{"5 5 0\n5 0 1\n", "5/0:1 5/5:0", {}},
        TableCase{"1000 999 1\n", "1000/999:1", {}},
        TableCase{"n k c\r\n2 1 1\r\n\r\n2 1 1", "2/1:2", Names{"n", "k", "c"}},
        TableCase{"2 1 1\r2 0 1\r", "2/0:1 2/1:1", {}},
        TableCase{"trials;positives;cases\n3;1;2,5\n", "3/1:2.5",
                  Names{"trials", "positives", "cases"}},
        TableCase{"3\t1\t0,25\n", "3/1:0.25", {}}));

// One refused text and its full message, so a changed line number, column name or wording fails
// the test.
struct RefusalCase {
    std::string text;
    std::string message;  ///< as placedText gives it
};

class TrialsTableRefused : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(TrialsTableRefused, SaysWhatAndWhere) {
    const RefusalCase& c = GetParam();
    const Reading<CasesTable> reading = readTrialsTableText("t.txt", c.text);
    ASSERT_FALSE(reading.ok());
    EXPECT_EQ(placedText(reading.failure), c.message);
}

// A fault in a row is placed as file:line, with lines counted from 1 and a header counted too. The
// column goes by its header name, as in "column k", or by trials, positives or cases when there is
// no header. Faults of the whole table carry no line: no rows, a sum of 0, or 1e308 + 1e308, which
// exceeds the largest double of about 1.8e308.
INSTANTIATE_TEST_SUITE_P(
    Tables, TrialsTableRefused,
    ::testing::Values(
        RefusalCase{"3 1 2\n0 0 1\n",
                    "t.txt:2: column trials: \"0\" is not a whole number of at least 1"},
        RefusalCase{"3 1 2\n2.5 0 1\n",
                    "t.txt:2: column trials: \"2.5\" is not a whole number of at least 1"},
        RefusalCase{"3 1 2\n-3 0 1\n",
                    "t.txt:2: column trials: \"-3\" is not a whole number of at least 1"},
        RefusalCase{"3 1 2\n1e10 0 1\n",
                    "t.txt:2: column trials: \"1e10\" is not a whole number of at least 1"},
        RefusalCase{"n,k,m\n3,4,1\n", "t.txt:2: column k: \"4\" is not a whole number from 0 to 3"},
        RefusalCase{"3 1 2\n1001 0 1\n",
                    "t.txt:2: column trials: 1001 trials: a case has at most 1000 trials"},
        RefusalCase{"1e6,0,1\n",
                    "t.txt:1: column trials: 1000000 trials: a case has at most 1000 trials"},
        // A first row of numbers with one cell mistyped is no header.
        RefusalCase{"4,0,3O\n4,1,20\n4,2,7\n",
                    "t.txt:1: column cases: \"3O\" is not a number of at least 0"},
        RefusalCase{"1e400 0 1\n",
                    "t.txt:1: column trials: \"1e400\" is not a whole number of at least 1"},
        RefusalCase{"0x10 1 1\n",
                    "t.txt:1: column trials: \"0x10\" is not a whole number of at least 1"},
        RefusalCase{"3 1 nan\n", "t.txt:1: column cases: \"nan\" is not a number of at least 0"},
        RefusalCase{"3 1 inf\n", "t.txt:1: column cases: \"inf\" is not a number of at least 0"},
        RefusalCase{"3,\"1,5\",2\n",
                    "t.txt:1: column positives: \"1,5\" is not a whole number from 0 to 3"},
        RefusalCase{"3 -1 1\n",
                    "t.txt:1: column positives: \"-1\" is not a whole number from 0 to 3"},
        RefusalCase{"3 1.5 1\n",
                    "t.txt:1: column positives: \"1.5\" is not a whole number from 0 to 3"},
        RefusalCase{"3 1 -2\n", "t.txt:1: column cases: \"-2\" is not a number of at least 0"},
        RefusalCase{"3 1 2\n3 1 x\n", "t.txt:2: column cases: \"x\" is not a number of at least 0"},
        RefusalCase{"3 1 2\n3 1 inf\n",
                    "t.txt:2: column cases: \"inf\" is not a number of at least 0"},
        RefusalCase{"3 1 2\n3 1 nan\n",
                    "t.txt:2: column cases: \"nan\" is not a number of at least 0"},
        RefusalCase{"3 1 2\n3 1 +-2\n",
                    "t.txt:2: column cases: \"+-2\" is not a number of at least 0"},
        // The first line decides the separator for every line.
        RefusalCase{"3 1 2\n3,1,\n", "t.txt:2: 1 cell where a row has 3: trials positives cases"},
        RefusalCase{"3,1,2\n3,1,\n", "t.txt:2: column cases: \"\" is not a number of at least 0"},
        RefusalCase{"3 1\n", "t.txt:1: 2 cells where a row has 3: trials positives cases"},
        RefusalCase{"3 1 2\n3 1 2 4\n",
                    "t.txt:2: 4 cells where a row has 3: trials positives cases"},
        RefusalCase{"n k\n3 1 2\n",
                    "t.txt:1: 2 names where a header has 3: trials positives cases"},
        RefusalCase{"3 1 \"2\n", "t.txt:1: a quote is not closed where its field ends"},
        RefusalCase{"", "t.txt: no rows of trials positives cases"},
        RefusalCase{"trials positives cases\n", "t.txt: no rows of trials positives cases"},
        RefusalCase{"trials positives cases\r\n\r\n", "t.txt: no rows of trials positives cases"},
        RefusalCase{"3 1 0\n2 2 0\n", "t.txt: the cases sum to 0"},
        RefusalCase{"3 1 1e308\n3 2 1e308\n",
                    "t.txt: the cases sum beyond the range of a double"}));

TEST(TrialsTableFile, ReadsAFileAsItsText) {
    // mkdtemp writes the directory's final name over the X characters, so this must be a writable
    // array and not a pointer to a literal.
    char pattern[] = "/tmp/talven-table-XXXXXX";
    const std::string directory = mkdtemp(pattern);
    const std::string path = directory + "/table.csv";
    const std::string text = "trials,positives,cases\r\n3,1,2\r\n1,0,0.25\r\n3,1,1\r\n";
    // Binary mode keeps the \r\n as written. The temporary stream closes at the end of this
    // statement, so the whole text is in the file before it is read.
    std::ofstream(path, std::ios::binary) << text;
    const Reading<CasesTable> file = readTrialsTableFile(path);
    ASSERT_TRUE(file.ok()) << placedText(file.failure);
    // The two 3/1 rows, 2 and 1, merge into 3.
    EXPECT_EQ(cellsText(file.value), "1/0:0.25 3/1:3");
    EXPECT_EQ(largestTrials(file.value), 3);
    // 3 + 0.25 is exact in binary, so plain equality holds.
    EXPECT_EQ(totalCases(file.value), 3.25);
    // Nothing creates this path, so the reader must report the missing file under the full path it
    // was given.
    const Reading<CasesTable> missing = readTrialsTableFile(directory + "/none");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(placedText(missing.failure), directory + "/none: File not found");
    std::filesystem::remove_all(directory);
}

TEST(TrialsTableFile, ReadsADescriptorAsItsText) {
    PipedText piped("3 1 2\n3 1 1\n2 0 1\n");
    // The first argument takes the place of a file name in messages, as the refusal below shows.
    const Reading<CasesTable> read =
        readTrialsTableDescriptor("standard input", piped.descriptor());
    ASSERT_TRUE(read.ok()) << placedText(read.failure);
    EXPECT_EQ(cellsText(read.value), "2/0:1 3/1:3");
    // The counts are held in the cells; the list of cases stays empty.
    EXPECT_TRUE(read.value.cases.empty());
    PipedText bad("3 1 2\n3 4 1\n");
    const Reading<CasesTable> refused =
        readTrialsTableDescriptor("standard input", bad.descriptor());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(placedText(refused.failure),
              "standard input:2: column positives: \"4\" is not a whole number from 0 to 3");
}

// --delimiter forces the separator; a decimal comma is read where it is no
// comma; a line beyond the longest kept is refused, naming it.
TEST(TrialsTableFile, ForcedSeparatorAndTheLongestLine) {
    ReadOptions options;
    options.separator = FieldSeparator::SEMICOLON;
    const Reading<CasesTable> forced = readTrialsTableText("t.csv", "3;1;2,5\n3;0;1\n", options);
    ASSERT_TRUE(forced.ok()) << placedText(forced.failure);
    EXPECT_EQ(cellsText(forced.value), "3/0:1 3/1:2.5");
    // With blanks as the separator the comma splits nothing, so 2,5 stays one field and reads as
    // 2.5.
    options.separator = FieldSeparator::BLANKS;
    EXPECT_EQ(cellsText(readTrialsTableText("t.txt", "3 1 2,5\n", options).value), "3/1:2.5");
    // The second line is four bytes over the limit: "3 1 " followed by MOST_LINE_BYTES digits. The
    // short line before it shows that the message counts lines.
    const std::string longLine = "3 1 2\n3 1 " + std::string(MOST_LINE_BYTES, '1') + "\n";
    EXPECT_EQ(placedText(readTrialsTableText("t.txt", longLine).failure),
              "t.txt: line 2 is longer than 1 MiB, the most a line may hold");
}

TEST(TrialsTableFile, RefusesAReadThatFails) {
    // On Linux this file opens, but a read from its start fails because address 0 is not mapped.
    // That reaches the error of the read itself, not of the opening.
    EXPECT_EQ(placedText(readTrialsTableFile("/proc/self/mem").failure),
              "/proc/self/mem: cannot be read: Input/output error");
}

}  // namespace

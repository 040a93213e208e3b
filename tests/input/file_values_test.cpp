#include "input/file_values.h"

#include "input/delimited_text.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

class FileValuesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/talven-values-XXXXXX";
        directory = mkdtemp(pattern);
    }
    void TearDown() override { std::filesystem::remove_all(directory); }

    std::string write(const std::string& name, const std::string& contents) {
        const std::string path = directory + "/" + name;
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }

    std::string directory;
};

TEST_F(FileValuesTest, TrialsFromTheNumberOfCounts) {
    const struct {
        const char* contents;
        int trials;   ///< expected N
        double last;  ///< expected count of score N
    } cases[] = {
        {"T\n1 2 3 4\n", 3, 4},
        {"T\r\n30 20 15\r\n20 15\r\n\r\n", 4, 15},
        {"T\n1,2,3,4,5,6,7,8,9,10,11,12,13\n", 12, 13},
        // Counts beyond the largest design are not looked at, even a bad one.
        {"T\n1 2 3 4 5 6 7 8 9 10 11 12 13 14 x\n", 12, 13},
    };
    for (const auto& c : cases) {
        const Reading<FrequencyData> reading = readFrequencyData(write("c.dat", c.contents), 0);
        ASSERT_TRUE(reading.ok()) << c.contents << readFailureLine(reading.failure);
        EXPECT_EQ(reading.value.table.trials, c.trials) << c.contents;
        EXPECT_EQ(reading.value.table.count[c.trials], c.last) << c.contents;
        EXPECT_EQ(reading.value.title, "T");
    }
}

TEST_F(FileValuesTest, TextReadWholeIsReadAsTheFileWouldBe) {
    // Standard input comes as one text: the same rules as for a file (line
    // ends of every kind, a Ctrl-Z ending the data, NUL bytes dropped), N
    // from the counts or as given, and the same refusals, naming the text.
    using namespace std::string_literals;
    const struct {
        std::string contents;  ///< NUL bytes included
        int trials;            ///< given; 0 from the counts
    } cases[] = {
        {"T\n1 2 3 4\n"s, 0},           {"T\r\n30 20 15\r\n20 15\r\n\r\n"s, 0},
        {"T\n1 2 3 4 5\x1a 6 7\n"s, 0}, {"T\n1 2\0 3 4 5\n"s, 4},
        {"T\n1 2 x3 4 5\n"s, 0},        {"T\n1 2\n"s, 0},
    };
    for (const auto& c : cases) {
        const std::string& contents = c.contents;
        const std::string path = write("c.dat", contents);
        const Reading<FrequencyData> file = readFrequencyData(path, c.trials);
        const Reading<FrequencyData> text = readFrequencyText("standard input", contents, c.trials);
        ASSERT_EQ(text.ok(), file.ok()) << contents;
        if (!file.ok()) {
            EXPECT_EQ(readFailureLine(text.failure), readFailureLine(file.failure)) << contents;
            EXPECT_EQ(text.failure.context.line, file.failure.context.line) << contents;
            EXPECT_EQ(text.failure.context.fileName,
                      file.failure.context.fileName.empty() ? "" : "standard input");
            continue;
        }
        EXPECT_EQ(text.value.title, file.value.title);
        EXPECT_EQ(text.value.table.trials, file.value.table.trials) << contents;
        for (int k = 0; k <= file.value.table.trials; ++k) {
            EXPECT_EQ(text.value.table.count[k], file.value.table.count[k]) << contents;
        }
    }
}

/// The lowest descriptor free now: a file left open would hold one.
int nextDescriptor() {
    const int descriptor = open("/dev/null", O_RDONLY);
    close(descriptor);
    return descriptor;
}

TEST_F(FileValuesTest, RefusalsComeBackAndLeaveNoFileOpen) {
    const int before = nextDescriptor();
    const std::string path = write("bad.dat", "Title\n1 2\n-3 4 5\n");
    const Reading<FrequencyData> reading = readFrequencyData(path, 4);
    EXPECT_FALSE(reading.ok());
    EXPECT_EQ(readFailureLine(reading.failure), "Negative count: \"-3\"");
    EXPECT_EQ(reading.failure.context.fileName, path);
    EXPECT_EQ(reading.failure.context.line, 3);
    // The file is closed again.
    EXPECT_EQ(nextDescriptor(), before);
    // And a good file reads afterwards as if nothing had happened.
    EXPECT_TRUE(readFrequencyData(write("good.dat", "T\n1 2 3 4 5\n"), 4).ok());
}

/// count counts after a title: 1, 2, ..., count, `perLine` on each line.
std::string countsFile(int count, int perLine = 10) {
    std::string text = "T\n";
    for (int k = 1; k <= count; ++k) {
        text += std::to_string(k) + (k % perLine == 0 || k == count ? "\n" : " ");
    }
    return text;
}

// The command line's counts: N from the file whatever its size, or as
// given with the counts beyond N + 1 counted; a file, and the same text read
// whole, alike.
TEST_F(FileValuesTest, CountsOfAnyNumberForTheCommandLine) {
    const struct {
        const char* what;
        std::string contents;
        int trials;        ///< given; 0 from the counts
        int expectTrials;  ///< N read
        int countsInFile;
    } cases[] = {
        {"four counts", "T\n1 2 3 4\n", 0, 3, 4},
        // N = 1 and 2 are data like any other, as cells of their N.
        {"the fewest N", countsFile(2), 0, 1, 2},
        {"two trials", countsFile(3), 0, 2, 3},
        {"twelve trials", countsFile(13), 0, 12, 13},
        {"beyond twelve trials", countsFile(21), 0, 20, 21},
        {"the largest N", countsFile(1001), 0, 1000, 1001},
        {"N given, more counts", countsFile(21), 12, 12, 21},
        {"N given, a word after the counts ends them", "T\n1 2 3 4 5 6 notes\n", 4, 4, 6},
        {"N given, more counts than are counted", countsFile(1500), 3, 3, MOST_COUNTS_COUNTED},
        // Two lines of 0s and 1s, or lines of unequal length, are counts.
        {"two lines of 0 and 1", "T\n0 1\n1 1\n", 0, 3, 4},
        {"0 and 1 on lines of unequal length", "T\n0 1 1\n1 1\n0 1 1\n", 0, 7, 8},
        {"a count of 2 among 0 and 1", "T\n0 1\n1 1\n2 1\n", 0, 5, 6},
        {"a title of 0 and 1 is no line of a matrix", "0 1 1\n1 1 0\n0 1 1\n", 0, 5, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Reading<CountsData> file = readCountsData(write("c.dat", c.contents), c.trials);
        const Reading<CountsData> text = readCountsText("standard input", c.contents, c.trials);
        for (const Reading<CountsData>* reading : {&file, &text}) {
            ASSERT_TRUE(reading->ok()) << readFailureLine(reading->failure);
            const CountsData& data = reading->value;
            EXPECT_EQ(data.trials, c.expectTrials);
            EXPECT_EQ(data.countsInFile, c.countsInFile);
            EXPECT_EQ(data.title, c.contents.substr(0, c.contents.find('\n')));
            if (c.expectTrials >= MIN_TRIALS && c.expectTrials <= MAX_TRIALS) {
                // Read by the interactive reader: its table, no cells.
                EXPECT_EQ(data.table.trials, c.expectTrials);
                EXPECT_TRUE(data.cells.empty());
                continue;
            }
            // One cell of N trials per score, each with its count.
            EXPECT_EQ(data.table.trials, 0);
            ASSERT_EQ(data.cells.size(), static_cast<std::size_t>(c.expectTrials) + 1);
            EXPECT_EQ(commonTrials(data.cells), c.expectTrials);
            for (int k = 0; k <= c.expectTrials; ++k) {
                EXPECT_EQ(data.cells[static_cast<std::size_t>(k)].positives, k);
                EXPECT_EQ(data.cells[static_cast<std::size_t>(k)].cases, k + 1);
            }
        }
    }
}

TEST_F(FileValuesTest, CountsRefusedForTheCommandLine) {
    const std::string ratingsHint =
        "; a file of one row per case (a header, an id column, empty cells) is read with --input "
        "ratings";
    const std::string matrix =
        "3 lines of 4 cells, each 0 or 1: a matrix of ratings, not counts; read it with --input "
        "ratings";
    const struct {
        const char* what;
        std::string contents;
        int trials;
        std::string message;
        long line;
    } cases[] = {
        {"one count", "T\n7\n", 0, "1 count: N is 1 to 1000, so at least 2 counts are needed", 0},
        {"more counts than the largest N takes", countsFile(1002), 0,
         "more than 1001 counts: N is at most 1000", 0},
        // The counts are counted to their end: a bad one beyond the 13th
        // stands when N comes from the file.
        {"a word among many counts", countsFile(14, 20) + "x\n", 0, "Not a number: \"x\"", 3},
        {"a negative count beyond twelve trials", "T\n1 1 1 1 1 1 1 1 1 1 1 1 1\n1 -2 1\n", 0,
         "Negative count: \"-2\"", 3},
        {"counts of 0 beyond twelve trials", "T\n0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n", 0,
         "Counts sum to 0: \"0\"", 0},
        {"a matrix under a header", "a b c d\n0 1 1 0\n1 1 1 1\n0 0 0 1\n", 0, matrix, 0},
        {"a matrix, N given", "T\n0,1,1,0\n1,1,1,1\n\n0,0,0,1\n", 4, matrix, 0},
        {"a matrix with blanks around its cells", "T\n0 1 1 0 \n 1\t1 1 1\n0 0 0 1\n", 0, matrix,
         0},
        // Rows of cases read as counts: the refusal says how to read them.
        {"a header and an id column", "id,r1,r2,r3\nc001,1,0,1\nc002,0,0,1\n", 0,
         "Not a number: \"c001\"" + ratingsHint, 2},
        {"empty cells", "T\n1,,0\n0,1,1\n", 0, "Missing number: \",,\"" + ratingsHint, 2},
        {"logical cells under a header", "a;b\nTRUE;FALSE\n", 0,
         "Not a number: \"TRUE;FALSE\"" + ratingsHint, 2},
        {"a mistyped count", "T\n1 2 3x 4\n", 0, "Not a number: \"3x\"", 2},
        {"a workbook", std::string("PK\x03\x04\x14\0", 6), 0,
         "this is an Excel workbook (or another zip archive), not text: save it as CSV", 0},
        {"UTF-16",
         std::string("\xFF\xFET\0\n\0"
                     "1\0",
                     8),
         0, "this file is UTF-16: save it as UTF-8", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = write("c.dat", c.contents);
        const Reading<CountsData> file = readCountsData(path, c.trials);
        ASSERT_FALSE(file.ok());
        EXPECT_EQ(readFailureLine(file.failure), c.message);
        EXPECT_EQ(file.failure.context.fileName, path);
        EXPECT_EQ(file.failure.context.line, c.line);
        const Reading<CountsData> text = readCountsText("standard input", c.contents, c.trials);
        ASSERT_FALSE(text.ok());
        EXPECT_EQ(readFailureLine(text.failure), c.message);
        EXPECT_EQ(text.failure.context.fileName, "standard input");
    }
    const Reading<CountsData> missing = readCountsData(directory + "/none.dat", 0);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(readFailureLine(missing.failure), "File not found");
    // A read that the system fails (EIO from /proc/self/mem) is refused.
    EXPECT_EQ(readFailureLine(readCountsData("/proc/self/mem", 0).failure),
              "cannot be read: Input/output error");
}

// A title, then a line of counts beyond the longest line the shape reader
// keeps: read as counts, the line costing no more than its chunk.
TEST_F(FileValuesTest, CountsAfterALineOfBlanksBeyondTheLongestLine) {
    const std::string path =
        write("wide.dat", "T\n" + std::string(MOST_LINE_BYTES + 10, ' ') + "30 20 15 20 15\n");
    const Reading<CountsData> data = readCountsData(path, 0);
    ASSERT_TRUE(data.ok()) << readFailureLine(data.failure);
    EXPECT_EQ(data.value.trials, 4);
    EXPECT_EQ(data.value.table.totalCases, 100);
}

TEST_F(FileValuesTest, ConstraintValuesAsTheInteractiveReaderDerivesThem) {
    // Two of three prevalences fixed: the third is what they leave.
    const Reading<ClassDesign> reading =
        readConstraintValues(write("c.con", "0.2 -1 0.3\n-1 0.5 -1\n"), 3);
    ASSERT_TRUE(reading.ok()) << readFailureLine(reading.failure);
    const ClassDesign& values = reading.value;
    EXPECT_DOUBLE_EQ(values.prevalenceConstraint[2], 0.5);
    EXPECT_TRUE(values.prevalenceFixed[1] && values.prevalenceFixed[2] &&
                values.prevalenceFixed[3]);
    EXPECT_EQ(values.fixedPrevalenceCount, 2);
    EXPECT_TRUE(values.probabilityFixed[2]);
    EXPECT_FALSE(values.probabilityFixed[1]);
    EXPECT_EQ(values.fixedProbabilityCount, 1);
    // A whole design: 2C - 1 parameters less the three fixed ones.
    EXPECT_EQ(values.classes, 3);
    EXPECT_TRUE(values.constraintsInUse);
    EXPECT_EQ(values.freeParameterCount, 2);
}

// Every refusal, of the open, the title, the counts or the constraints,
// comes back worded as the interactive error stop words it, with its file
// and line, and leaves no file open behind it.
TEST_F(FileValuesTest, EveryRefusalIsAValueWithItsPlace) {
    const struct {
        const char* name;
        const char* contents;  ///< nullptr: no such file
        bool constraints;      ///< read as a constraint file for C = 3 (else data, N from it)
        const char* message;
        long line;
    } cases[] = {
        {"missing.dat", nullptr, false, "File not found", 0},
        {"empty.dat", "", false, "Input past end of file", 0},
        {"short.dat", "T\n1 2 3\n", false,
         "3 counts: N is 3 to 12, so at least 4 counts are needed", 0},
        {"word.dat", "T\n1 2\n3 x 4 5\n", false, "Not a number: \"x\"", 3},
        {"zero.dat", "T\n0 0 0 0\n", false, "Counts sum to 0: \"0\"", 0},
        {"missing.con", nullptr, true, "File not found", 0},
        {"above.con", "-1 -1 -1\n-1 1.5 -1\n", true, "Constraint value above 1: \"1.5\"", 2},
        {"below.con", "0.2 0.2 0.2\n-1 -1 -1\n", true,
         "Fixed prevalences sum to less than 1: \"0.6\"", 0},
        {"short.con", "-1 -1 -1\n0.05\n", true,
         "3 classes need 6 values (3 prevalences, 3 probabilities), the file has 4", 0},
    };
    const int before = nextDescriptor();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path =
            c.contents != nullptr ? write(c.name, c.contents) : directory + "/" + c.name;
        const ReadFailure failure = c.constraints ? readConstraintValues(path, 3).failure
                                                  : readFrequencyData(path, 0).failure;
        EXPECT_EQ(readFailureLine(failure), c.message);
        EXPECT_EQ(failure.context.fileName, path);
        EXPECT_EQ(failure.context.line, c.line);
        EXPECT_EQ(nextDescriptor(), before);
    }
}

}  // namespace

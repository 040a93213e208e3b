/*
 * Checks the two steps that load a frequency file: openDataFile takes the title line, then
 * readFrequencyFile takes N + 1 counts from the same DataFile and closes it. The fixture's
 * readFile runs both steps on a file in a fresh temporary directory and keeps the title for the
 * test to compare. Refusals are compared as the full text that errorStopOf gives.
 */
#include "input/frequency_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/run_time_error.h"
#include "support/error_stop.h"

namespace {

class FrequencyFileTest : public ::testing::Test {
  protected:
    // mkdtemp overwrites the six X's in place, so the pattern has to be a writable array and not a
    // pointer to a literal.
    void SetUp() override {
        // The error stop waits for no key once the script has run out.
        setKeyScript("");
        char pattern[] = "/tmp/talven-counts-XXXXXX";
        directory = mkdtemp(pattern);
        path = directory + "/counts.dat";
    }
    // Also runs after a failed ASSERT. Files are closed before their directory is removed.
    void TearDown() override {
        closeAllFiles(false);
        clearKeyScript();
        std::filesystem::remove_all(directory);
    }

    /// Writes the file, then opens it and reads N + 1 counts as the dialogue does.
    Reading<ScoreTable> readFile(const std::string& contents, int trials) {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is opened for reading. An earlier file at the same path is replaced.
        std::ofstream(path, std::ios::binary) << contents;
        DataFile data;
        // An EXPECT, since an ASSERT can't be used in a function that returns a value.
        EXPECT_TRUE(openDataFile(data, path).ok());
        title = data.title;
        Reading<ScoreTable> reading = readFrequencyFile(data, trials);
        EXPECT_EQ(data.file.descriptor, -1) << "closed after the counts";
        return reading;
    }

    std::string title;  ///< the title line of the last file read

    // Scores run from 0 to trials, so 4 trials give 5 counts.
    static std::vector<double> counts(const Reading<ScoreTable>& reading, int trials) {
        return std::vector<double>(reading.value.count, reading.value.count + trials + 1);
    }

    std::string directory;
    std::string path;
};

TEST_F(FrequencyFileTest, CountsMaySpreadOverLinesInAnyMix) {
    struct Case {
        const char* name;
        std::string contents;
    };
    // The last case ends in a negative number and a word: nothing after the fifth count is
    // examined, so neither is refused.
    const Case cases[] = {
        {"two lines, CR LF", "Four raters, clinic sample\r\n30 20 15\r\n20 15\r\n"},
        {"one line", "Four raters, clinic sample\r\n30 20 15 20 15\r\n"},
        {"one per line, CR only", "Four raters, clinic sample\r30\r20\r15\r20\r15\r"},
        {"commas, no final line end", "Four raters, clinic sample\r\n30,20,15,20,15"},
        {"extra numbers ignored", "Four raters, clinic sample\r\n30 20 15 20 15 99 -7 x\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reading<ScoreTable> reading = readFile(c.contents, 4);
        ASSERT_TRUE(reading.ok());
        EXPECT_EQ(title, "Four raters, clinic sample");
        EXPECT_EQ(counts(reading, 4), (std::vector<double>{30, 20, 15, 20, 15}));
    }
}

TEST_F(FrequencyFileTest, SmallerDesignUsesTheFirstNumbersAndFractionsStay) {
    const Reading<ScoreTable> reading =
        readFile("  Title, with \"quotes\"  \r\n2.5 0 1.25 9 9\r\n", 3);
    EXPECT_EQ(title, "  Title, with \"quotes\"  ");
    // 3 trials take four numbers, so the second 9 is left over.
    EXPECT_EQ(counts(reading, 3), (std::vector<double>{2.5, 0, 1.25, 9}));
}

// A title line of any length: its first TITLE_KEPT_LENGTH bytes are the
// title, the counts still follow it.
TEST_F(FrequencyFileTest, AHugeTitleKeepsItsFirstPartAndTheCountsFollow) {
    const Reading<ScoreTable> reading =
        readFile(std::string(5 * TITLE_KEPT_LENGTH, 'T') + "\r\n30 20 15 20 15\r\n", 4);
    ASSERT_TRUE(reading.ok());
    EXPECT_EQ(title, std::string(TITLE_KEPT_LENGTH, 'T'));
    EXPECT_EQ(counts(reading, 4), (std::vector<double>{30, 20, 15, 20, 15}));
}

TEST_F(FrequencyFileTest, ProportionsAreTheCountsOverTheirTotal) {
    const Reading<ScoreTable> reading = readFile("t\r\n1 2 3 4 0\r\n", 4);
    EXPECT_EQ(reading.value.totalCases, 10);
    const double expected[] = {0.1, 0.2, 0.3, 0.4, 0};
    for (int k = 0; k <= 4; ++k) {
        // Exact comparison holds for a count divided by the total. Multiplying by a rounded 1/10
        // would give 0.30000000000000004 for score 3.
        EXPECT_EQ(reading.value.observedProportion[k], expected[k]) << "score " << k;
    }
}

TEST_F(FrequencyFileTest, RefusedFilesNameFileLineAndText) {
    EXPECT_EQ(errorStopOf(readFile("t\r\n30 20\r\n15 -2.5 15\r\n", 4)),
              "Negative count: \"-2.5\"\nin " + path + ", line 3");
    EXPECT_EQ(errorStopOf(readFile("t\r\n0 0 0 0 0 12\r\n", 4)),
              "Counts sum to 0: \"0\"\nin " + path);
    EXPECT_EQ(errorStopOf(readFile("t\r\n1e308 1e308 0 0 0\r\n", 4)),
              "Overflow: \"total of the counts\"\nin " + path);
    EXPECT_EQ(errorStopOf(readFile("t\r\n30 20 15,,20\r\n", 4)),
              "Missing number: \",,\"\nin " + path + ", line 2");
}

// The file named at the first question is refused at once, naming it, and
// is left closed: one that is not there, a directory, and one without a line.
TEST_F(FrequencyFileTest, DataFileThatCannotGiveATitleIsRefused) {
    DataFile missing;
    EXPECT_EQ(errorStopOf(openDataFile(missing, path)), "File not found\nin " + path);
    DataFile folder;
    EXPECT_EQ(errorStopOf(openDataFile(folder, directory)),
              "Path/File access error\nin " + directory);
    // A file holding just the byte 0x1A counts as having no line at all.
    std::ofstream(path, std::ios::binary) << "\x1a";
    DataFile empty;
    EXPECT_EQ(errorStopOf(openDataFile(empty, path)), "Input past end of file\nin " + path);
    EXPECT_EQ(empty.file.descriptor, -1);
}

}  // namespace

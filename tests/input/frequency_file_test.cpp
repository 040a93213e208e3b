#include "input/frequency_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/program_driver.h"
#include "console/keyboard.h"
#include "estimation/model_store.h"

namespace {

class FrequencyFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetRun();
        // The error stop waits for no key once the script has run out.
        setKeyScript("");
        char pattern[] = "/tmp/talven-counts-XXXXXX";
        directory = mkdtemp(pattern);
        path = directory + "/counts.dat";
    }
    void TearDown() override {
        resetRun();
        std::filesystem::remove_all(directory);
    }

    /// Writes the file, then opens it and reads N + 1 counts as the dialogue does.
    void readFile(const std::string& contents, float trials) {
        std::ofstream(path, std::ios::binary) << contents;
        dataFileName = path;
        modelDesign.trials = trials;
        openFrequencyFile();
        readFrequencyCounts();
    }

    std::vector<double> counts() const {
        return std::vector<double>(frequencyTable.count, frequencyTable.count + trialCount() + 1);
    }

    std::string directory;
    std::string path;
};

TEST_F(FrequencyFileTest, CountsMaySpreadOverLinesInAnyMix) {
    struct Case {
        const char* name;
        std::string contents;
    };
    const Case cases[] = {
        {"two lines, CR LF", "Four raters, clinic sample\r\n30 20 15\r\n20 15\r\n"},
        {"one line", "Four raters, clinic sample\r\n30 20 15 20 15\r\n"},
        {"one per line, CR only", "Four raters, clinic sample\r30\r20\r15\r20\r15\r"},
        {"commas, no final line end", "Four raters, clinic sample\r\n30,20,15,20,15"},
        {"extra numbers ignored", "Four raters, clinic sample\r\n30 20 15 20 15 99 -7 x\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetFrequencyTable();
        readFile(c.contents, 4);
        EXPECT_EQ(frequencyTable.runTitle, "Four raters, clinic sample");
        EXPECT_EQ(counts(), (std::vector<double>{30, 20, 15, 20, 15}));
    }
}

TEST_F(FrequencyFileTest, SmallerDesignUsesTheFirstNumbersAndFractionsStay) {
    readFile("  Title, with \"quotes\"  \r\n2.5 0 1.25 9 9\r\n", 3);
    EXPECT_EQ(frequencyTable.runTitle, "  Title, with \"quotes\"  ");
    EXPECT_EQ(counts(), (std::vector<double>{2.5, 0, 1.25, 9}));
}

TEST_F(FrequencyFileTest, ProportionsAreTheCountsOverTheirTotal) {
    readFile("t\r\n1 2 3 4 0\r\n", 4);
    computeObservedProportions();
    EXPECT_EQ(frequencyTable.totalCases, 10);
    const double expected[] = {0.1, 0.2, 0.3, 0.4, 0};
    for (int k = 0; k <= 4; ++k) {
        EXPECT_EQ(frequencyTable.observedProportion[k], expected[k]) << "score " << k;
    }
}

using FrequencyFileDeathTest = FrequencyFileTest;

TEST_F(FrequencyFileDeathTest, NegativeCountIsRefusedWithFileLineAndValue) {
    EXPECT_EXIT(readFile("t\r\n30 20\r\n15 -2.5 15\r\n", 4), ::testing::ExitedWithCode(1),
                "Negative count: \"-2\\.5\"(.|\n)*in " + path + ", line 3\n");
}

TEST_F(FrequencyFileDeathTest, CountsThatSumToZeroAreRefused) {
    EXPECT_EXIT(readFile("t\r\n0 0 0 0 0 12\r\n", 4), ::testing::ExitedWithCode(1),
                "Counts sum to 0: \"0\"(.|\n)*in " + path + "\n");
}

TEST_F(FrequencyFileDeathTest, MissingFileStopsTheRun) {
    dataFileName = path;
    EXPECT_EXIT(openFrequencyFile(), ::testing::ExitedWithCode(1),
                "File not found(.|\n)*in " + path + "\n");
}

TEST_F(FrequencyFileDeathTest, FileWithTooFewCountsStopsTheRun) {
    EXPECT_EXIT(readFile("t\r\n30 20 15 20\r\n", 4), ::testing::ExitedWithCode(1),
                "Input past end of file(.|\n)*in " + path);
}

}  // namespace

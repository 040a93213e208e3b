#include "input/constraint_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/program_driver.h"
#include "console/keyboard.h"
#include "console/screen_grid.h"
#include "estimation/model_store.h"
#include "report/results_report.h"

namespace {

class ConstraintFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetRun();
        char pattern[] = "/tmp/tcXXXXXX";
        directory = mkdtemp(pattern);
        path = directory + "/f.con";
        modelDesign.latentClasses = 3;
        modelDesign.trials = 4;
    }
    void TearDown() override {
        resetRun();
        std::filesystem::remove_all(directory);
    }

    /// Writes the file and reads it through its question.
    void readFile(const std::string& contents) {
        std::ofstream(path, std::ios::binary) << contents;
        setKeyScript(path + "\r");
        readConstraintFile();
    }

    std::string directory;
    std::string path;
};

struct ConstraintCase {
    const char* name;
    const char* contents;      ///< the file
    double prevalence[4];      ///< expected prevalenceConstraint 1..3
    int prevalenceFixed[4];    ///< expected flags 1..3
    float fixedPrevalences;    ///< expected fixedPrevalenceCount
    int probabilityFixed[4];   ///< expected flags 1..3
    float fixedProbabilities;  ///< expected fixedProbabilityCount
};

TEST_F(ConstraintFileTest, ValuesFixTheirParametersAndTheLastPrevalenceFollows) {
    const ConstraintCase cases[] = {
        {"example",
         "-1 -1 -1\r\n0.05 -1 0.95\r\n",
         {0, -1, -1, -1},
         {0, 0, 0, 0},
         0,
         {0, 1, 0, 1},
         2},
        {"one prevalence left free is derived",
         "0.5 0.3 -1\r\n-1 -1 -1\r\n",
         {0, 0.5, 0.3, 1 - (0.5 + 0.3)},
         {0, 1, 1, 1},
         2,
         {0, 0, 0, 0},
         0},
        {"all prevalences given count as C - 1",
         "0.5,0.3,0.2,-1,-1,-1",
         {0, 0.5, 0.3, 0.2},
         {0, 1, 1, 1},
         2,
         {0, 0, 0, 0},
         0},
        {"two free prevalences derive nothing",
         "-1 -1 0.2 -1 -1 -1",
         {0, -1, -1, 0.2},
         {0, 0, 0, 1},
         1,
         {0, 0, 0, 0},
         0},
        {"zero fixes, one is allowed, extra numbers ignored",
         "-1 -1 -1 0 1 -1 7 abc",
         {0, -1, -1, -1},
         {0, 0, 0, 0},
         0,
         {0, 1, 1, 0},
         2},
        {"decimal fractions that sum to 1",
         "0.1 0.2 0.7\r\n-1 -1 -1\r\n",
         {0, 0.1, 0.2, 0.7},
         {0, 1, 1, 1},
         2,
         {0, 0, 0, 0},
         0},
    };
    for (const ConstraintCase& c : cases) {
        SCOPED_TRACE(c.name);
        resetModelStore();
        modelDesign.latentClasses = 3;
        readFile(c.contents);
        EXPECT_TRUE(modelDesign.constraintsInUse);
        for (int j = 1; j <= 3; ++j) {
            EXPECT_EQ(classParameters.prevalenceConstraint[j], c.prevalence[j]) << "class " << j;
            EXPECT_EQ(classParameters.prevalenceFixed[j], c.prevalenceFixed[j]) << "class " << j;
            EXPECT_EQ(classParameters.probabilityFixed[j], c.probabilityFixed[j]) << "class " << j;
        }
        EXPECT_EQ(classParameters.fixedPrevalenceCount, c.fixedPrevalences);
        EXPECT_EQ(classParameters.fixedProbabilityCount, c.fixedProbabilities);
    }
}

TEST_F(ConstraintFileTest, QuestionStandsOnTheCursorRowWithTheAnswerInColumn48) {
    moveCursor(8, 1);
    readFile("-1 -1 -1 -1 -1 -1");
    EXPECT_EQ(screenRowText(8).substr(0, 47 + path.size()),
              "Name of file with constraint information?      " + path);
}

using ConstraintFileDeathTest = ConstraintFileTest;

TEST_F(ConstraintFileDeathTest, ValueAboveOneIsRefusedWithFileLineAndValue) {
    EXPECT_EXIT(readFile("-1 -1 -1\r\n0.05 1.5 -1\r\n"), ::testing::ExitedWithCode(1),
                "Constraint value above 1: \"1\\.5\"(.|\n)*in " + path + ", line 2\n");
}

TEST_F(ConstraintFileDeathTest, FixedPrevalencesAboveOneAreRefused) {
    EXPECT_EXIT(readFile("0.7 0.6 -1\r\n-1 -1 -1\r\n"), ::testing::ExitedWithCode(1),
                "Fixed prevalences sum to more than 1: \"1\\.3\"(.|\n)*in " + path + "\n");
}

TEST_F(ConstraintFileDeathTest, MissingOrShortFileStopsTheRun) {
    setKeyScript(path + "\r");
    EXPECT_EXIT(readConstraintFile(), ::testing::ExitedWithCode(1),
                "File not found(.|\n)*in " + path + "\n");
    EXPECT_EXIT(readFile("-1 -1 -1 -1 -1"), ::testing::ExitedWithCode(1),
                "Input past end of file(.|\n)*in " + path);
}

TEST_F(ConstraintFileDeathTest, ResultsFileIsRefusedBeforeAnythingIsWritten) {
    const std::string contents = "-1 -1 -1\r\n0.05 -1 0.95\r\n";
    std::ofstream(path, std::ios::binary) << contents;
    EXPECT_EXIT(
        {
            resultsFileName = path;
            openResultsFile(false);
            setKeyScript(directory + "/./f.con\r");
            readConstraintFile();
        },
        ::testing::ExitedWithCode(1),
        "Results file is an input file: \"" + path + "\"(.|\n)*in " + directory + "/\\./f\\.con\n");
    std::ifstream file(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), contents);
}

}  // namespace

#include "input/constraint_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "console/run_time_error.h"

namespace {

class ConstraintFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/tcXXXXXX";
        directory = mkdtemp(pattern);
        path = directory + "/f.con";
    }
    void TearDown() override {
        closeAllFiles(false);
        std::filesystem::remove_all(directory);
    }

    /// Writes the file and reads it for three classes.
    ConstraintFileReading readFile(const std::string& contents) {
        std::ofstream(path, std::ios::binary) << contents;
        SequentialFile file;
        openSequentialFile(file, path, FileMode::READ);
        return readConstraintFile(file, 3);
    }

    /// The two lines of the error stop a refused file leads to.
    static std::string failureOf(const ConstraintFileReading& reading) {
        if (reading.ok) {
            return "read";
        }
        return runTimeErrorLine(reading.failure.error, reading.failure.context) + "\n" +
               runTimeErrorPlace(reading.failure.context);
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
        const ConstraintFileReading reading = readFile(c.contents);
        ASSERT_TRUE(reading.ok);
        const ClassDesign& fixed = reading.design;
        for (int j = 1; j <= 3; ++j) {
            EXPECT_EQ(fixed.prevalenceConstraint[j], c.prevalence[j]) << "class " << j;
            EXPECT_EQ(fixed.prevalenceFixed[j], c.prevalenceFixed[j] == 1) << "class " << j;
            EXPECT_EQ(fixed.probabilityFixed[j], c.probabilityFixed[j] == 1) << "class " << j;
        }
        EXPECT_EQ(fixed.fixedPrevalenceCount, c.fixedPrevalences);
        EXPECT_EQ(fixed.fixedProbabilityCount, c.fixedProbabilities);
    }
}

TEST_F(ConstraintFileTest, RefusedFilesNameFileLineAndText) {
    EXPECT_EQ(failureOf(readFile("-1 -1 -1\r\n0.05 1.5 -1\r\n")),
              "Constraint value above 1: \"1.5\"\nin " + path + ", line 2");
    EXPECT_EQ(failureOf(readFile("0.7 0.6 -1\r\n-1 -1 -1\r\n")),
              "Fixed prevalences sum to more than 1: \"1.3\"\nin " + path);
    EXPECT_EQ(failureOf(readFile("-1 -1 -1 -1 -1")), "Input past end of file\nin " + path);
    EXPECT_EQ(failureOf(readFile("-1 -1 -1\r\n-1 12abc -1\r\n")),
              "Not a number: \"12abc\"\nin " + path + ", line 2");
}

}  // namespace

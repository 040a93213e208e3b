/*
 * Checks how a constraint file for C classes becomes a ClassDesign: C prevalences followed by C
 * probabilities, where -1 leaves a parameter free and a value from 0 to 1 fixes it. Each test
 * writes the file's text to a temporary directory, opens it as a SequentialFile and hands it to
 * readConstraintFile. Accepted files are compared by values, flags and counts, refused ones by the
 * complete text that errorStopOf makes of the reading. Classes are numbered from 1 throughout.
 */
#include "input/constraint_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "console/run_time_error.h"
#include "support/error_stop.h"

namespace {

// Gives each test its own directory and one file path in it, which every readFile call of the test
// overwrites.
class ConstraintFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the unique name over the six X's, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/tcXXXXXX";
        directory = mkdtemp(pattern);
        path = directory + "/f.con";
    }
    void TearDown() override {
        // The tests open files without closing them, so this comes before their directory is
        // removed.
        closeAllFiles(false);
        std::filesystem::remove_all(directory);
    }

    /// Writes the file and reads it for three classes.
    Reading<ClassDesign> readFile(const std::string& contents) {
        // The unnamed stream is destroyed at the end of this statement, which flushes the text
        // before the file is opened for reading. Binary mode keeps each \r\n as the case spells
        // it.
        std::ofstream(path, std::ios::binary) << contents;
        SequentialFile file;
        // An ASSERT would not compile here, since it returns without a value and this function has
        // to return a reading.
        EXPECT_TRUE(openSequentialFileOrFailure(file, path, FileMode::READ).ok());
        return readConstraintFile(file, 3);
    }

    std::string directory;
    std::string path;
};

// Element 0 of each array is a filler, so that the index is the class number.
struct ConstraintCase {
    const char* name;
    const char* contents;      ///< the file
    double prevalence[4];      ///< expected prevalenceConstraint 1..3
    int prevalenceFixed[4];    ///< expected flags 1..3
    // Never above C - 1 = 2, because the last prevalence follows from the others: "0.5 0.3 -1"
    // sets all three flags yet counts 2.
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
        const Reading<ClassDesign> reading = readFile(c.contents);
        ASSERT_TRUE(reading.ok());
        const ClassDesign& fixed = reading.value;
        for (int j = 1; j <= 3; ++j) {
            // Compared exactly, which is why the derived case spells its value as 1 - (0.5 + 0.3):
            // in doubles that is slightly below 0.2.
            EXPECT_EQ(fixed.prevalenceConstraint[j], c.prevalence[j]) << "class " << j;
            EXPECT_EQ(fixed.prevalenceFixed[j], c.prevalenceFixed[j] == 1) << "class " << j;
            EXPECT_EQ(fixed.probabilityFixed[j], c.probabilityFixed[j] == 1) << "class " << j;
        }
        EXPECT_EQ(fixed.fixedPrevalenceCount, c.fixedPrevalences);
        EXPECT_EQ(fixed.fixedProbabilityCount, c.fixedProbabilities);
    }
}

// The command line reads files of up to ten classes: every value in its
// place, the sixth to tenth classes too.
TEST_F(ConstraintFileTest, TenClassesEachValueInItsPlace) {
    std::ofstream(path, std::ios::binary)
        << "-1 -1 -1 -1 -1 -1 -1 -1 0.05 0.05\n-1 -1 -1 -1 -1 -1 -1 0.5 -1 0.99\n";
    SequentialFile file;
    ASSERT_TRUE(openSequentialFileOrFailure(file, path, FileMode::READ).ok());
    const Reading<ClassDesign> reading = readConstraintFile(file, 10);
    ASSERT_TRUE(reading.ok());
    const ClassDesign& fixed = reading.value;
    EXPECT_EQ(classCount(fixed), 10);
    for (int j = 1; j <= 10; ++j) {
        EXPECT_EQ(fixed.prevalenceFixed[j], j >= 9) << j;
        EXPECT_EQ(fixed.probabilityFixed[j], j == 8 || j == 10) << j;
    }
    EXPECT_EQ(fixed.prevalenceConstraint[10], 0.05);
    EXPECT_EQ(fixed.probabilityConstraint[8], 0.5);
    EXPECT_EQ(fixed.probabilityConstraint[10], 0.99);
    // Ten classes have 2 * 10 - 1 = 19 parameters; two fixed prevalences and two fixed
    // probabilities leave 15.
    EXPECT_EQ(freeParameterTotal(fixed), 19 - 4);
}

TEST_F(ConstraintFileTest, RefusedFilesNameFileLineAndText) {
    EXPECT_EQ(errorStopOf(readFile("-1 -1 -1\r\n0.05 1.5 -1\r\n")),
              "Constraint value above 1: \"1.5\"\nin " + path + ", line 2");
    // A sum belongs to no single value, so its refusal names the file without a line. It is
    // refused even though the third prevalence is free, as 0.7 + 0.6 already exceeds 1.
    EXPECT_EQ(errorStopOf(readFile("0.7 0.6 -1\r\n-1 -1 -1\r\n")),
              "Fixed prevalences sum to more than 1: \"1.3\"\nin " + path);
    EXPECT_EQ(errorStopOf(readFile("0.1 0.1 0.1\r\n-1 -1 -1\r\n")),
              "Fixed prevalences sum to less than 1: \"0.3\"\nin " + path);
    // Three classes need six numbers and only five are given.
    EXPECT_EQ(errorStopOf(readFile("-1 -1 -1 -1 -1")), "Input past end of file\nin " + path);
    EXPECT_EQ(errorStopOf(readFile("-1 -1 -1\r\n-1 12abc -1\r\n")),
              "Not a number: \"12abc\"\nin " + path + ", line 2");
}

// Prevalences meant to sum to 1 are taken whether written as decimals, as
// the single-precision values nearest them, or to seven significant digits;
// a sum that misses 1 by a written digit is refused either way. All three
// are given, so none is derived.
TEST_F(ConstraintFileTest, AllPrevalencesGivenMustSumToOne) {
    // The cases bracket the tolerance: three times 0.3333333 misses 1 by 1e-7 and is read, three
    // times 0.333 misses it by 1e-3 and is refused.
    const struct {
        const char* prevalences;
        const char* failure;  ///< the first line of the refusal; nullptr when read
    } cases[] = {
        {"0.3 0.3 0.4", nullptr},
        {"0.1 0.2 0.7", nullptr},
        // 0.3f and 0.4f widened: 3e-8 above 1.
        {"0.300000011920929 0.300000011920929 0.400000005960464", nullptr},
        // 0.1f three times and 0.7f: below 1 by 7.5e-9.
        {"0.100000001490116 0.200000002980232 0.699999988079071", nullptr},
        {"0.3333333 0.3333333 0.3333333", nullptr},
        {"0.333 0.333 0.333", "Fixed prevalences sum to less than 1: \"0.999\""},
        {"0.334 0.333 0.334", "Fixed prevalences sum to more than 1: \"1.001\""},
        {"0 0 0", "Fixed prevalences sum to less than 1: \"0\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prevalences);
        const Reading<ClassDesign> reading = readFile(std::string(c.prevalences) + "\n-1 -1 -1\n");
        if (c.failure == nullptr) {
            ASSERT_TRUE(reading.ok()) << errorStopOf(reading);
            EXPECT_EQ(reading.value.fixedPrevalenceCount, 2);
            // Of the 2 * 3 - 1 = 5 parameters the prevalences take up 2, which leaves the three
            // probabilities.
            EXPECT_EQ(reading.value.freeParameterCount, 3);
        } else {
            EXPECT_EQ(errorStopOf(reading), std::string(c.failure) + "\nin " + path);
        }
    }
}

}  // namespace

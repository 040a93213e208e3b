/*
 * Checks the one-line run summary in two ways: as a string built from a given date, time, title
 * and fit record, and as bytes appended to the log on disk. A shared fixture supplies the title
 * and figures, and tests change single fields before formatting again. Since appending takes no
 * date or time, the file test compares only what follows the clock columns.
 */
#include "report/run_log.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

// The line shortens these to 03-07-94 and 14:03: the century and the seconds are dropped.
constexpr const char* DATE = "03-07-1994";
constexpr const char* TIME = "14:03:27";

std::string readBytes(const std::string& path) {
    // Binary mode keeps CR and LF as separate bytes, so the size checks can count both.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The final figures of the example run (two classes, 42 passes).
class RunLogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        run.design.classes = 2;
        run.fit.statistics.lrChiSquare = 0.048;
        run.fit.statistics.degreesOfFreedom = 1;
        run.criteria.aic = 320.868;
        run.criteria.sbc = 328.6835;
    }
    std::string title = "Four raters, clinic sample";
    FitRecord run;
};

TEST_F(RunLogTest, ExampleLineHasTheDocumentedColumns) {
    const std::string line = runLogLine(DATE, TIME, title, run);
    EXPECT_EQ(line,
              "03-07-94 14:03 Four raters, clinic sampl  2-class     0.0  1     320.9     328.7");
    EXPECT_EQ(line.size(), 80u);
}

// The title part is cut to 25 characters and then padded so that the number
// of classes always starts in column 42.
TEST_F(RunLogTest, TitleIsCutToTwentyFiveCharactersAndPaddedToColumn41) {
    struct Case {
        const char* title;
        const char* columns16To41;
    };
    // The 30-character title is cut just after "the ", so its own space and the padding column
    // leave two blanks.
    const Case cases[] = {
        {"", "                          "},
        {"Short", "Short                     "},
        {"Exactly twenty-five chars", "Exactly twenty-five chars "},
        {"Thirty characters in the title", "Thirty characters in the  "},
    };
    for (const Case& c : cases) {
        title = c.title;
        const std::string line = runLogLine(DATE, TIME, title, run);
        EXPECT_EQ(line.substr(15, 26), c.columns16To41) << c.title;
        EXPECT_EQ(line.substr(41, 8), " 2-class") << c.title;
        EXPECT_EQ(line.size(), 80u) << c.title;
    }
}

TEST_F(RunLogTest, DegreesOfFreedomKeepThreeColumnsDownToMinusNine) {
    const std::pair<double, const char*> cases[] = {
        {0, "  0"}, {1, "  1"}, {-3, " -3"}, {-9, " -9"}};
    for (const auto& [df, shown] : cases) {
        run.fit.statistics.degreesOfFreedom = df;
        const std::string line = runLogLine(DATE, TIME, title, run);
        EXPECT_EQ(line.substr(57, 3), shown) << df;
        EXPECT_EQ(line.size(), 80u) << df;
    }
}

TEST_F(RunLogTest, FiguresTooWideForTheirPicturesMakeTheLineLonger) {
    run.fit.statistics.lrChiSquare = 123456.7;
    run.criteria.aic = 12345678.9;
    const std::string line = runLogLine(DATE, TIME, title, run);
    // Each figure has one digit too many for its field; that digit and the % mark add two columns
    // apiece, so 80 becomes 84.
    EXPECT_EQ(line.substr(41), " 2-class %123456.7  1 %12345678.9     328.7");
    EXPECT_EQ(line.size(), 84u);
}

// A fresh directory: the first line creates the log, the second is added
// after it; each line ends in CR LF.
TEST_F(RunLogTest, AppendCreatesTheLogAndAddsOneLinePerRun) {
    // mkdtemp overwrites the X characters in place, so this must be a writable array.
    char pattern[] = "/tmp/talven_run_log_XXXXXX";
    const char* dir = mkdtemp(pattern);
    ASSERT_NE(dir, nullptr);
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir), 0);

    appendRunLogLine(title, run);
    const std::string first = readBytes(RUN_LOG_NAME);
    // Built before the title changes, because it must match the first record.
    const std::string firstLine = runLogLine(DATE, TIME, title, run);
    title = "Second run";
    appendRunLogLine(title, run);
    const std::string both = readBytes(RUN_LOG_NAME);
    // Going back before the size checks means a failed one cannot leave later tests in the
    // temporary directory.
    ASSERT_EQ(chdir(previous), 0);

    ASSERT_EQ(first.size(), 82u);
    EXPECT_EQ(first.substr(14), firstLine.substr(14) + "\r\n");
    ASSERT_EQ(both.size(), 164u);
    EXPECT_EQ(both.substr(0, 82), first);
    // The second record starts at offset 82, after 80 columns and CR LF, and its title 15 further
    // on.
    EXPECT_EQ(both.substr(97, 11), "Second run ");
    EXPECT_EQ(both.substr(162), "\r\n");
}

}  // namespace

#include "report/results_report.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/program_driver.h"
#include "console/keyboard.h"
#include "console/screen_grid.h"
#include "estimation/model_setup.h"
#include "report/run_log.h"
#include "support/example_report.h"
#include "support/report_lines.h"

namespace {

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The lines of a file whose every line ends in CR LF; a last line without
// its line end is returned with a "<open>" mark.
Lines fileLines(const std::string& path) {
    return crLfLines(readBytes(path));
}

// The lines of a file from the first line of section on, as many as it has.
Lines sectionIn(const Lines& lines, const Lines& section) {
    return linesFrom(lines, section[0], section.size());
}

// The example run's final records (N = 4, C = 2, 42 passes), set directly,
// in a fresh working directory that receives res.txt and talven.log.
class ResultsReportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/talven_report_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        ASSERT_EQ(chdir(directory.c_str()), 0);
        resetConsole();
    }

    void TearDown() override { EXPECT_EQ(chdir(previous), 0); }

    static ScoreTable exampleTable() {
        ScoreTable table;
        table.trials = 4;
        table.totalCases = 100;
        const double observed[] = {0.30, 0.20, 0.15, 0.20, 0.15};
        for (int k = 0; k <= 4; ++k) {
            table.count[k] = observed[k] * 100;
            table.observedProportion[k] = observed[k];
        }
        return table;
    }

    static FitRecord exampleRun() {
        FitRecord run;
        run.design = unconstrainedDesign(2);
        run.status = ModelStatus::CONVERGED;
        const double expected[] = {0.2988, 0.2028, 0.1450, 0.2064, 0.1470};
        const double classOne[] = {0.9931, 0.8815, 0.2785, 0.0196, 0.0010};
        for (int k = 0; k <= 4; ++k) {
            run.fit.probabilities.expectedProportion[k] = expected[k];
            run.classification.probability[k][1] = classOne[k];
            run.classification.probability[k][2] = 1 - classOne[k];
        }
        run.fit.passes = 42;
        run.fit.estimates.prevalence[1] = 0.5201;
        run.fit.estimates.prevalence[2] = 0.4799;
        run.fit.estimates.positiveProbability[1] = 0.1309;
        run.fit.estimates.positiveProbability[2] = 0.7437;
        run.errors.prevalence[1] = 0.0812;
        run.errors.prevalence[2] = 0.0812;
        run.errors.probability[1] = 0.0451;
        run.errors.probability[2] = 0.0563;
        run.fit.statistics.pearsonChiSquare = 0.048;
        run.fit.statistics.lrChiSquare = 0.048;
        run.fit.statistics.degreesOfFreedom = 1;
        run.null.nullLrChiSquare = 66.007f;
        run.null.normedFitIndex = 0.99927;
        run.fit.statistics.logLikelihood = -157.434;
        run.criteria = informationCriteria(-157.434, 3, 100);
        return run;
    }

    void writeReportTo(SequentialFile& file, const char* name, bool append) {
        // As the dialogue opens it: the report reaches the disk at the close.
        openSequentialFile(file, name, append ? FileMode::APPEND : FileMode::WRITE);
        keepWholeUntilClose(file);
        writeResultsReport(file, title, table, run);
    }

    Lines writeReport(bool append = false) {
        writeReportTo(results, "res.txt", append);
        return fileLines("res.txt");
    }

    SequentialFile results;
    std::string title = "Four raters, clinic sample";
    ScoreTable table = exampleTable();
    FitRecord run = exampleRun();

    std::string directory;
    char previous[4096] = {};
};

TEST_F(ResultsReportTest, ExampleReportMatchesWriteForWrite) {
    const Lines lines = writeReport();
    const Lines& titleBlock = EXAMPLE_REPORT_TITLE;
    ASSERT_EQ(lines.size(), titleBlock.size() + 4 + EXAMPLE_REPORT_SECTION_1.size() +
                                EXAMPLE_REPORT_SECTION_2_HEADING.size() + 4 +
                                EXAMPLE_REPORT_SECTION_3.size() + EXAMPLE_REPORT_SECTION_4.size());
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 7), titleBlock);
    EXPECT_EQ(lines[7].substr(0, 7), "Date:  ");
    EXPECT_EQ(lines[7].size(), 17u);
    EXPECT_EQ(lines[8].substr(0, 7), "Time:  ");
    EXPECT_EQ(lines[8].size(), 15u);
    EXPECT_EQ(sectionIn(lines, EXAMPLE_REPORT_SECTION_1), EXAMPLE_REPORT_SECTION_1);
    Lines section2 = EXAMPLE_REPORT_SECTION_2_HEADING;
    section2.push_back("        1     0.5201   0.0812     0.8691   0.0451     0.1309   0.0451");
    section2.push_back("        2     0.4799   0.0812     0.2563   0.0563     0.7437   0.0563");
    section2.push_back("");
    section2.push_back("");
    EXPECT_EQ(linesFrom(lines, EXAMPLE_REPORT_SECTION_2_HEADING[0], section2.size()), section2);
    EXPECT_EQ(sectionIn(lines, EXAMPLE_REPORT_SECTION_3), EXAMPLE_REPORT_SECTION_3);
    EXPECT_EQ(sectionIn(lines, EXAMPLE_REPORT_SECTION_4), EXAMPLE_REPORT_SECTION_4);
    EXPECT_EQ(lines.back(), "") << "the file ends with its line end";

    EXPECT_EQ(screenRowText(24).substr(0, 50), "Writing to Output file..." + std::string(25, ' '));
    EXPECT_FALSE(console.cursorVisible);
    EXPECT_EQ(results.descriptor, -1) << "closed at the end";
    const Lines log = fileLines(RUN_LOG_NAME);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].substr(14), runLogLine("03-07-1994", "14:03:27", title, run).substr(14));
}

// The whole example run in-process: the estimation's own figures give the
// printed sections 1, 3 and 4 and the log line's figures.
TEST_F(ResultsReportTest, EstimatedExampleGivesThePrintedSections) {
    setKeyScript("");
    RunSetup setup;
    setup.title = title;
    const double counts[] = {30, 20, 15, 20, 15};
    setup.table = makeScoreTable(4, counts);
    table = setup.table;
    setup.design = unconstrainedDesign(2);
    run = runEstimation(setup);
    ASSERT_EQ(run.fit.passes, 42);

    const Lines lines = writeReport();
    EXPECT_EQ(sectionIn(lines, EXAMPLE_REPORT_SECTION_1), EXAMPLE_REPORT_SECTION_1);
    EXPECT_EQ(sectionIn(lines, EXAMPLE_REPORT_SECTION_3), EXAMPLE_REPORT_SECTION_3);
    EXPECT_EQ(sectionIn(lines, EXAMPLE_REPORT_SECTION_4), EXAMPLE_REPORT_SECTION_4);
    EXPECT_EQ(runLogLine("03-07-1994", "14:03:27", title, run),
              "03-07-94 14:03 Four raters, clinic sampl  2-class     0.0  1     320.9     328.7");
}

// The rows of section 2 and the empty lines before section 3 for the layout
// variants: a class line stays open after " fixed" in the last column or
// when no standard errors are shown.
TEST_F(ResultsReportTest, EstimateLinesFollowTheOpenLineRules) {
    struct Case {
        const char* name;
        bool stdErrorFailed;
        int fixedPrevalence;   // class whose prevalence is fixed, 0 for none
        int fixedProbability;  // class whose probability is fixed, 0 for none
        Lines rows;            // from the first class line to section 3's heading
    };
    const Case cases[] = {
        {"standard errors failed",
         true,
         0,
         0,
         {"        1     0.5201              0.8691              0.1309",
          "        2     0.4799              0.2563              0.7437", "",
          "3.  Model Fit Information"}},
        {"last probability fixed",
         false,
         0,
         2,
         {"        1     0.5201   0.0812     0.8691   0.0451     0.1309   0.0451",
          "        2     0.4799   0.0812     0.2563    fixed     0.7437    fixed", "",
          "3.  Model Fit Information"}},
        {"first probability fixed",
         false,
         0,
         1,
         {"        1     0.5201   0.0812     0.8691    fixed     0.1309    fixed",
          "        2     0.4799   0.0812     0.2563   0.0563     0.7437   0.0563", "", "",
          "3.  Model Fit Information"}},
        {"prevalence fixed",
         false,
         1,
         0,
         {"        1     0.5201    fixed     0.8691   0.0451     0.1309   0.0451",
          "        2     0.4799   0.0812     0.2563   0.0563     0.7437   0.0563", "", "",
          "3.  Model Fit Information"}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(chdir(directory.c_str()), 0);
        run = exampleRun();
        run.errors.failed = c.stdErrorFailed;
        if (c.fixedPrevalence) {
            run.design.prevalenceFixed[c.fixedPrevalence] = true;
        }
        if (c.fixedProbability) {
            run.design.probabilityFixed[c.fixedProbability] = true;
        }
        const Lines lines = writeReport();
        EXPECT_EQ(linesFrom(lines, c.rows[0], c.rows.size()), c.rows) << c.name;
    }
}

TEST_F(ResultsReportTest, FailedStandardErrorsAddTheMessageAfterTheIterations) {
    run.errors.failed = true;
    const Lines expected = {
        "     Iterations =   42",
        "",
        "Numerical error estimating standard errors of parameter ",
        "estimates -- values suppressed.  Try more iterations.",
        "",
        "",
        "2.  Parameter Estimates and Standard Errors",
    };
    EXPECT_EQ(linesFrom(writeReport(), expected[0], expected.size()), expected);
}

TEST_F(ResultsReportTest, NoTailProbabilitiesWithoutDegreesOfFreedom) {
    for (double df : {0.0, -2.0}) {
        run = exampleRun();
        run.fit.statistics.degreesOfFreedom = df;
        const Lines lines = writeReport();
        const Lines expected = {
            "     Pearson chi-square:                       0.048",
            "     LR chi-square:                            0.048",
        };
        EXPECT_EQ(linesFrom(lines, expected[0], 2), expected) << df;
    }
}

TEST_F(ResultsReportTest, AppendModeAddsAReportAfterTheExistingText) {
    const Lines first = writeReport();
    title = "Second run";
    const Lines both = writeReport(true);
    ASSERT_EQ(both.size(), 2 * first.size());
    EXPECT_EQ(Lines(both.begin(), both.begin() + first.size()), first);
    EXPECT_EQ(both[first.size() + 3], "Run title:  Second run");
    EXPECT_EQ(fileLines(RUN_LOG_NAME).size(), 2u);

    // Write mode replaces the old reports with the new one.
    EXPECT_EQ(writeReport(false).size(), first.size());
}

// The run is logged only once the whole report is on disk: a log that
// cannot be opened stops the run after it.
TEST_F(ResultsReportTest, LogFailureComesAfterTheWholeReport) {
    ASSERT_EQ(mkdir(RUN_LOG_NAME, 0755), 0);
    EXPECT_EXIT(writeReport(), ::testing::ExitedWithCode(1), "in talven.log");
    const Lines lines = fileLines("res.txt");
    EXPECT_EQ(sectionIn(lines, EXAMPLE_REPORT_SECTION_3), EXAMPLE_REPORT_SECTION_3);
    EXPECT_EQ(sectionIn(lines, EXAMPLE_REPORT_SECTION_4), EXAMPLE_REPORT_SECTION_4);
}

// A results file that cannot take the report stops the run before the log
// line is written, so the run is not logged as complete.
TEST_F(ResultsReportTest, ReportWriteFailureStopsBeforeTheLogLine) {
    EXPECT_EXIT({ writeReportTo(results, "/dev/full", false); }, ::testing::ExitedWithCode(1),
                "Disk full");
    EXPECT_NE(access(RUN_LOG_NAME, F_OK), 0);
}

}  // namespace

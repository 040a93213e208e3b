// Designs whose arithmetic once went wrong, run end to end from a file of
// answers: fixed prevalences beside free ones (the model must still sum to
// 1), samples so large that the log likelihood cannot change by less than
// the stop criterion (the run must end), and estimates at 0 or 1 (no
// standard error can be formed there: " bound" stands in its place).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/report_lines.h"

namespace {

/// A run that does not end within this time has hung.
constexpr int RUN_TIMEOUT_SECONDS = 30;

struct Design {
    const char* name;        ///< test name
    const char* counts;      ///< the data file after its title line
    int trials;              ///< N
    int classes;             ///< C
    const char* constraint;  ///< the constraint file; nullptr when none is asked
};

/// The report of a finished run: its lines after the date and time lines
/// (and the two empty lines below them), without their CR LF; empty when
/// the run failed.
struct Outcome {
    int exitStatus = -1;  ///< the program's exit status
    Lines report;         ///< from section 1 to the end
    std::string log;      ///< talven.log
};

Outcome runDesign(const Design& design) {
    const std::string dir = e2e::makeTempDir("arithmetic");
    e2e::writeFile(dir + "/d.dat", std::string("Designs once wrong\r\n") + design.counts + "\r\n");
    std::string answers = "\nd.dat\nres.txt\nn\n" + std::to_string(design.trials) + "\n" +
                          std::to_string(design.classes) + "\n";
    if (design.constraint != nullptr) {
        e2e::writeFile(dir + "/c.con", design.constraint);
        answers += "c.con\n";
    }
    const e2e::RunResult run = e2e::runRedirected(answers, dir, {}, RUN_TIMEOUT_SECONDS);
    Outcome outcome;
    outcome.exitStatus = run.exitStatus;
    outcome.log = e2e::readFile(dir + "/talven.log");
    const std::string bytes = e2e::readFile(dir + "/res.txt");
    std::size_t start = bytes.find("\r\nTime:  ");
    if (start == std::string::npos) {
        return outcome;
    }
    start = bytes.find("\r\n", start + 2) + 2 + 4;  // past the two empty lines
    outcome.report = crLfLines(bytes, start);
    return outcome;
}

const std::string SECTION_2_RULE =
    "     ------   ------   ------    -------   ------    -------   ------";

/// Section 2's class lines, up to the empty line after them.
Lines classLines(const Lines& report) {
    Lines lines = linesFrom(report, SECTION_2_RULE, 7);
    if (lines.empty()) {
        return lines;
    }
    lines.erase(lines.begin());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].empty()) {
            lines.resize(i);
            break;
        }
    }
    return lines;
}

// Fixed prevalences beside two or more free ones: the free ones share what
// the fixed ones leave, so the expected proportions sum to 1, the LR
// chi-square is not negative and the fit index not above 1. The standard
// errors are formed on the same proper model; with four free parameters for
// three independent proportions (class 1 at one half) its second derivatives
// are singular and no standard error is reported.
struct WholeReportCase {
    Design design;
    Lines report;  ///< from section 1 to the end
};

class FixedBesideFreePrevalences : public ::testing::TestWithParam<WholeReportCase> {};

TEST_P(FixedBesideFreePrevalences, GiveAProperModelAndTheWholeReport) {
    const WholeReportCase& c = GetParam();
    const Outcome outcome = runDesign(c.design);
    ASSERT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.report, c.report);
}

const WholeReportCase WHOLE_REPORTS[] = {
    {{"FiveClassesOnePrevalenceFourProbabilitiesFixed", "2 5 7 9 5 7 7 7 1", 8, 5,
      "-1 -1 -1 0.39 -1\r\n0.704 0.685 0.556 0.109 -1\r\n"},
     {
         "1.  Observed and Expected Frequencies and Proportions",
         "",
         "     Number",
         "     of pos      Obs       Obs        Exp        Exp ",
         "    outcomes     freq      prop       freq       prop",
         "    --------    -----     -----     --------    -----",
         "      ( 0)          2     .0400         7.78    .1556",
         "      ( 1)          5     .1000         7.91    .1582",
         "      ( 2)          7     .1400         4.70    .0940",
         "      ( 3)          9     .1800         4.49    .0898",
         "      ( 4)          5     .1000         6.19    .1237",
         "      ( 5)          7     .1400         6.97    .1394",
         "      ( 6)          7     .1400         6.12    .1224",
         "      ( 7)          7     .1400         4.19    .0838",
         "      ( 8)          1     .0200         1.65    .0330",
         "",
         "     Cases =        50",
         "     Iterations =  702",
         "",
         "",
         "2.  Parameter Estimates and Standard Errors",
         "",
         "     Latent    Preva     Std      Prob -     Std      Prob +     Std ",
         "      class    lence    error    outcome    error    outcome    error",
         "     ------   ------   ------    -------   ------    -------   ------",
         "        1     0.0000    bound     0.2960    fixed     0.7040    fixed",
         "        2     0.0000    bound     0.3150    fixed     0.6850    fixed",
         "        3     0.4355   0.0996     0.4440    fixed     0.5560    fixed",
         "        4     0.3900    fixed     0.8910    fixed     0.1090    fixed",
         "        5     0.1745   0.0996     0.2007   0.0790     0.7993   0.0790",
         "",
         "",
         "3.  Model Fit Information",
         "",
         "     Total number of model parameters:         9",
         "     Number of independent, free parameters:   4",
         "",
         "     Degrees of freedom:                       4",
         "     Pearson chi-square:                      13.510 (0.009)",
         "     LR chi-square:                           14.058 (0.007)",
         "",
         "     Null model LR chi-square:                32.293",
         "     Normed fit index:                         0.565",
         "",
         "     Log likelihood:                        -110.889",
         "     -2 * Log likelihood:                    221.8",
         "     AIC:                                    229.8",
         "     SBC:                                    237.4",
         "",
         "",
         "4.  Classification Probabilities",
         "",
         "                                   Probability case belongs to ",
         "     Number of positive                   latent class:        ",
         "         outcomes                  1        2        3        4        5",
         "     ------------------         ------   ------   ------   ------   ------  ",
         "             0                  0.0000   0.0000   0.0042   0.9958   0.0000",
         "             1                  0.0000   0.0000   0.0416   0.9583   0.0001",
         "             2                  0.0000   0.0000   0.3072   0.6906   0.0022",
         "             3                  0.0000   0.0000   0.8051   0.1768   0.0181",
         "             4                  0.0000   0.0000   0.9150   0.0196   0.0654",
         "             5                  0.0000   0.0000   0.8135   0.0017   0.1848",
         "             6                  0.0000   0.0000   0.5804   0.0001   0.4194",
         "             7                  0.0000   0.0000   0.3032   0.0000   0.6968",
         "             8                  0.0000   0.0000   0.1204   0.0000   0.8796",
         "",
         "",
     }},
    {{"ClassOneFixedAtOneHalf", "40 20 20 40", 3, 3, "0.5 -1 -1\r\n-1 -1 -1\r\n"},
     {
         "1.  Observed and Expected Frequencies and Proportions",
         "",
         "     Number",
         "     of pos      Obs       Obs        Exp        Exp ",
         "    outcomes     freq      prop       freq       prop",
         "    --------    -----     -----     --------    -----",
         "      ( 0)         40     .3333        40.01    .3334",
         "      ( 1)         20     .1667        20.01    .1668",
         "      ( 2)         20     .1667        19.99    .1666",
         "      ( 3)         40     .3333        39.99    .3332",
         "",
         "     Cases =       120",
         "     Iterations = 1845",
         "",
         "Numerical error estimating standard errors of parameter ",
         "estimates -- values suppressed.  Try more iterations.",
         "",
         "",
         "2.  Parameter Estimates and Standard Errors",
         "",
         "     Latent    Preva     Std      Prob -     Std      Prob +     Std ",
         "      class    lence    error    outcome    error    outcome    error",
         "     ------   ------   ------    -------   ------    -------   ------",
         "        1     0.5000              0.8727              0.1273",
         "        2     0.1409              0.1430              0.8570",
         "        3     0.3591              0.1214              0.8786",
         "",
         "3.  Model Fit Information",
         "",
         "     Total number of model parameters:         5",
         "     Number of independent, free parameters:   4",
         "",
         "     Degrees of freedom:                      -1",
         "     Pearson chi-square:                       0.000",
         "     LR chi-square:                            0.000",
         "",
         "     Null model LR chi-square:                92.058",
         "     Normed fit index:                         1.000",
         "",
         "     Log likelihood:                        -159.559",
         "     -2 * Log likelihood:                    319.1",
         "     AIC:                                    327.1",
         "     SBC:                                    338.3",
         "",
         "",
         "4.  Classification Probabilities",
         "",
         "                                   Probability case belongs to ",
         "     Number of positive                   latent class:        ",
         "         outcomes                  1        2        3",
         "     ------------------         ------   ------   ------  ",
         "             0                  0.9968   0.0012   0.0019",
         "             1                  0.8719   0.0444   0.0837",
         "             2                  0.1273   0.2665   0.6062",
         "             3                  0.0031   0.2661   0.7309",
         "",
         "",
     }},
};

INSTANTIATE_TEST_SUITE_P(Designs, FixedBesideFreePrevalences, ::testing::ValuesIn(WHOLE_REPORTS),
                         [](const auto& info) { return std::string(info.param.design.name); });

// Counts in the tens of millions: one step of rounding in log L is larger
// than the stop criterion, and the run ends when the change is within the
// resolution of log L instead (FIDELITY 13).
struct LargeSampleCase {
    Design design;
    const char* iterations;  ///< the report's iterations line
    const char* classLine;   ///< the one class line of section 2
};

class LargeSamples : public ::testing::TestWithParam<LargeSampleCase> {};

TEST_P(LargeSamples, EndWithACompleteReport) {
    const LargeSampleCase& c = GetParam();
    const Outcome outcome = runDesign(c.design);
    ASSERT_NE(outcome.exitStatus, -1) << "the run never ended";
    ASSERT_EQ(outcome.exitStatus, 0);
    const Lines& report = outcome.report;
    EXPECT_EQ(linesFrom(report, c.iterations, 1), Lines{c.iterations});
    EXPECT_EQ(classLines(report), Lines{c.classLine});
    // Sections 3 and 4 are there whole, the classification rows of every score.
    EXPECT_EQ(linesFrom(report, "3.  Model Fit Information", 1).size(), 1u);
    const Lines section4 = linesFrom(report, "4.  Classification Probabilities", 100);
    ASSERT_EQ(section4.size(), 6u + c.design.trials + 1 + 2);
    for (int k = 0; k <= c.design.trials; ++k) {
        const std::string score = std::to_string(k);
        EXPECT_EQ(section4[6 + k],
                  std::string(14 - score.size(), ' ') + score + std::string(18, ' ') + "1.0000");
    }
    EXPECT_EQ(section4.back(), "");
    // One whole log line; its figures overflow their pictures and make it
    // longer than 80 characters.
    ASSERT_GE(outcome.log.size(), 82u) << outcome.log;
    EXPECT_EQ(outcome.log.find("\r\n"), outcome.log.size() - 2) << outcome.log;
    EXPECT_EQ(outcome.log.substr(15, 26), "Designs once wrong        ") << outcome.log;
}

const LargeSampleCase LARGE_SAMPLES[] = {
    {{"FourTrials592MillionCases", "39321093 41109991 203922931 64092533 243829305", 4, 1, nullptr},
     "     Iterations =    2",
     "        1     1.0000   0.0000     0.3177   0.0000     0.6823   0.0000"},
    {{"TenTrials74MillionCases",
      "366303 1279456 5881759 12059455 10401364 17815598 16128394 7438831 2434778 301373 392683",
      10, 1, nullptr},
     "     Iterations =    2",
     "        1     1.0000   0.0000     0.5237   0.0000     0.4763   0.0000"},
};

INSTANTIATE_TEST_SUITE_P(Designs, LargeSamples, ::testing::ValuesIn(LARGE_SAMPLES),
                         [](const auto& info) { return std::string(info.param.design.name); });

// Estimates at 0 or 1 have no standard error: " bound" in its field, for a
// probability in both columns. The other standard errors stay (FIDELITY 25).
struct BoundaryCase {
    Design design;
    Lines classLines;  ///< section 2's class lines
};

class BoundaryEstimates : public ::testing::TestWithParam<BoundaryCase> {};

TEST_P(BoundaryEstimates, ShowBoundForTheirStandardErrors) {
    const BoundaryCase& c = GetParam();
    const Outcome outcome = runDesign(c.design);
    ASSERT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(classLines(outcome.report), c.classLines);
    // Section 3 follows after two empty lines, as after a standard error.
    EXPECT_EQ(linesFrom(outcome.report, c.classLines.back(), 4),
              (Lines{c.classLines.back(), "", "", "3.  Model Fit Information"}));
}

const BoundaryCase BOUNDARY_DESIGNS[] = {
    {{"CasesAtScoresZeroAndNOnly", "24 0 0 0 0 0 0 0 0 20", 9, 2, nullptr},
     {"        1     0.5455   0.0751     1.0000    bound     0.0000    bound",
      "        2     0.4545   0.0751     0.0000    bound     1.0000    bound"}},
    {{"AClassEmpties", "24 0 0 0 0 0 0 0 0 20", 9, 3, nullptr},
     {"        1     0.5455   0.0751     1.0000    bound     0.0000    bound",
      "        2     0.0000    bound     0.0000    bound     1.0000    bound",
      "        3     0.4545   0.0751     0.0000    bound     1.0000    bound"}},
    {{"OneClassAtScoreN", "0 0 0 0 0 0 0 0 0 0 0 0 3", 12, 1, nullptr},
     {"        1     1.0000   0.0000     0.0000    bound     1.0000    bound"}},
};

INSTANTIATE_TEST_SUITE_P(Designs, BoundaryEstimates, ::testing::ValuesIn(BOUNDARY_DESIGNS),
                         [](const auto& info) { return std::string(info.param.design.name); });

// The standard errors beside the estimates on the boundary are those of the
// same design with those estimates fixed at 0 and 1 by the constraint file.
TEST(BoundaryEstimates, OtherStandardErrorsAsIfFixedByAConstraintFile) {
    const Design bound = {"bound", "10 0 0 0 10", 4, 3, "-1 -1 -1\r\n-1 -1 0.5\r\n"};
    const Design fixed = {"fixed", "10 0 0 0 10", 4, 3, "-1 -1 0\r\n0 1 0.5\r\n"};
    const Outcome boundRun = runDesign(bound);
    const Outcome fixedRun = runDesign(fixed);
    ASSERT_EQ(boundRun.exitStatus, 0);
    ASSERT_EQ(fixedRun.exitStatus, 0);
    const Lines expected = {
        "        1     0.5000   0.1118     1.0000    bound     0.0000    bound",
        "        2     0.5000   0.1118     0.0000    bound     1.0000    bound",
        "        3     0.0000    bound     0.5000    fixed     0.5000    fixed",
    };
    EXPECT_EQ(classLines(boundRun.report), expected);
    Lines fixedLines = classLines(fixedRun.report);
    ASSERT_EQ(fixedLines.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        std::string line = expected[i];
        for (std::size_t at; (at = line.find(" bound")) != std::string::npos;) {
            line.replace(at, 6, " fixed");
        }
        EXPECT_EQ(fixedLines[i], line);
    }
}

}  // namespace

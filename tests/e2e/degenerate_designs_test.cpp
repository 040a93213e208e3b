// Degenerate data and designs run end to end from a file of answers: each
// ends within seconds with a complete report and one log line, or with a
// clear message on standard error, status 1 and the old results file left as
// it was. No report, screen or log line ever shows a non-number.

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "e2e/e2e_support.h"

namespace {

/// What a results file held before the run; it must survive a refused run.
const std::string EARLIER_REPORT = "an earlier report\r\n";

/// A run that does not end within this time has hung.
constexpr int RUN_TIMEOUT_SECONDS = 10;

struct DesignCase {
    const char* name;        ///< test name
    const char* counts;      ///< the data file after its title line
    int trials;              ///< N
    int classes;             ///< C
    const char* constraint;  ///< the constraint file; nullptr when none is asked
    const char* keysAfter;   ///< bytes typed right after the last answer
    int status;              ///< expected exit status
    const char* error;       ///< expected standard error (exit 1), "" otherwise
    const char* reportLine;  ///< a line the report must hold (exit 0), or nullptr
};

/// A "nan" or "inf" standing alone as a word (any case), as printf and the
/// streams would write a non-number; "Information" does not count.
std::size_t findNonNumber(const std::string& text) {
    std::string lower;
    for (char c : text) {
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (const char* word : {"nan", "inf"}) {
        for (std::size_t at = lower.find(word); at != std::string::npos;
             at = lower.find(word, at + 1)) {
            const bool letterBefore =
                at > 0 && std::isalpha(static_cast<unsigned char>(lower[at - 1]));
            const bool letterAfter = at + 3 < lower.size() &&
                                     std::isalpha(static_cast<unsigned char>(lower[at + 3])) &&
                                     lower.compare(at, 8, "infinity") != 0;
            if (!letterBefore && !letterAfter) {
                return at;
            }
        }
    }
    return std::string::npos;
}

TEST(NonNumberSearch, FindsPrintedNonNumbersOnly) {
    EXPECT_EQ(findNonNumber("3.  Model Fit Information\r\nBINOMIALS"), std::string::npos);
    EXPECT_NE(findNonNumber("Fit index:      %NaN"), std::string::npos);
    EXPECT_NE(findNonNumber("  -nan"), std::string::npos);
    EXPECT_NE(findNonNumber("(inf)"), std::string::npos);
    EXPECT_NE(findNonNumber("-Infinity"), std::string::npos);
}

/// The report's section 4 row of score k: the score right-aligned in column 14.
std::string classificationRow(int score) {
    std::string row = std::to_string(score);
    return "\r\n" + std::string(14 - row.size(), ' ') + row + " ";
}

class DegenerateDesign : public ::testing::TestWithParam<DesignCase> {};

TEST_P(DegenerateDesign, EndsWithACompleteReportOrAClearMessage) {
    const DesignCase& c = GetParam();
    const std::string dir = e2e::makeTempDir("degenerate");
    e2e::writeFile(dir + "/d.dat", std::string("Degenerate design\r\n") + c.counts + "\r\n");
    e2e::writeFile(dir + "/res.txt", EARLIER_REPORT);
    std::string answers = "\nd.dat\nres.txt\nn\n" + std::to_string(c.trials) + "\n" +
                          std::to_string(c.classes) + "\n";
    if (c.constraint != nullptr) {
        e2e::writeFile(dir + "/c.con", c.constraint);
        answers += "c.con\n";
    }
    answers += c.keysAfter;
    const e2e::RunResult run = e2e::runRedirected(answers, dir, {}, RUN_TIMEOUT_SECONDS);
    ASSERT_NE(run.exitStatus, -1) << "the run hung";
    EXPECT_EQ(run.exitStatus, c.status) << run.err;
    EXPECT_EQ(run.err, c.error);
    const std::size_t screenNonNumber = findNonNumber(run.out);
    EXPECT_EQ(screenNonNumber, std::string::npos)
        << run.out.substr(screenNonNumber == std::string::npos ? 0 : screenNonNumber - 60, 120);

    const std::string report = e2e::readFile(dir + "/res.txt");
    const std::string log = e2e::readFile(dir + "/talven.log");
    if (c.status != 0) {
        EXPECT_EQ(report, EARLIER_REPORT) << "a refused run keeps the old results";
        EXPECT_FALSE(e2e::fileExists(dir + "/talven.log"));
        return;
    }
    const std::size_t reportNonNumber = findNonNumber(report);
    EXPECT_EQ(reportNonNumber, std::string::npos) << report;
    EXPECT_EQ(report.find(EARLIER_REPORT), std::string::npos);
    const std::size_t section4 = report.find("4.  Classification Probabilities\r\n");
    ASSERT_NE(section4, std::string::npos) << report;
    for (int k = 0; k <= c.trials; ++k) {
        EXPECT_NE(report.find(classificationRow(k), section4), std::string::npos)
            << "score " << k << "\n"
            << report.substr(section4);
    }
    EXPECT_EQ(report.substr(report.size() - 4), "\r\n\r\n");
    if (c.reportLine != nullptr) {
        EXPECT_NE(report.find(std::string("\r\n") + c.reportLine + "\r\n"), std::string::npos)
            << report;
    }
    // One whole line: figures too wide for their pictures make it longer
    // than 80 characters, never shorter, and nothing follows its CR LF.
    ASSERT_GE(log.size(), 82u) << log;
    EXPECT_EQ(log.find("\r\n"), log.size() - 2) << log;
    EXPECT_EQ(findNonNumber(log), std::string::npos) << log;
    EXPECT_EQ(log.substr(15, 26), "Degenerate design         ");
}

// Counts are written after a title line; every design is N, C as given.
const DesignCase DESIGNS[] = {
    {"AllAtScoreZero", "10 0 0 0 0", 4, 2, nullptr, "", 0, "", nullptr},
    {"AllAtScoreN", "0 0 0 0 10", 4, 2, nullptr, "", 0, "", nullptr},
    {"OneClassAllAtScoreN", "0 0 0 0 0 0 0 0 0 0 0 0 3", 12, 1, nullptr, "", 0, "", nullptr},
    {"OneScoreInTheMiddle", "0 0 7 0 0", 4, 2, nullptr, "", 0, "", nullptr},
    {"CountsOf1e9", "1e9 1e9 1e9 1e9 1e9", 4, 2, nullptr, "", 0, "", nullptr},
    {"CountsOf1e9FiveClasses", "1e9 2e9 1e9 3e9 1e9 1e9 5e9 1e9 1e9 1e9 1e9 1e9 3e9", 12, 5,
     nullptr, "", 0, "", nullptr},
    {"CountsOf1eMinus6", "1e-6 1e-6 1e-6 1e-6 1e-6", 4, 2, nullptr, "", 0, "", nullptr},
    {"FiveClassesThreeTrialsHeavilyConstrained", "5 2 3 9", 3, 5,
     "0.1 0.2 0.3 0.2 -1\r\n0 0.3 -1 0.8 1\r\n", "", 0, "",
     "     Degrees of freedom:                       2"},
    {"FiveClassesThreeTrialsEverythingFixed", "5 2 3 9", 3, 5,
     "0.1 0.2 0.3 0.2 0.2\r\n0 0.3 0.5 0.8 1\r\n", "", 0, "",
     "     Number of independent, free parameters:   0"},
    // Class 3's probability goes to 1 beside class 2's fixed 1: held on the
    // boundary, it leaves two prevalences that only their sum identifies.
    {"ProbabilitiesFixedAtZeroAndOne", "5 0 0 0 5", 4, 3, "-1 -1 -1\r\n0 1 -1\r\n", "", 0, "",
     "Numerical error estimating standard errors of parameter "},
    {"ProbabilitiesZeroAndOneWithAMiddleScore", "5 2 3 1 5", 4, 3, "-1 -1 -1\r\n0 1 -1\r\n", "", 0,
     "", nullptr},
    {"ScoreImpossibleUnderFixedProbabilities", "5 0 3 0 5", 4, 3, "-1 -1 -1\r\n0 1 1\r\n", "", 1,
     "Observed score impossible under the fixed values: \"score 2\"\n", nullptr},
    {"PrevalenceFixedAtZero", "5 2 3 1 5", 4, 3, "0 -1 -1\r\n-1 -1 -1\r\n", "", 0, "", nullptr},
    {"TwoPrevalencesFixedAtZero", "5 2 3 1 5", 4, 3, "0 0 -1\r\n-1 -1 -1\r\n", "", 0, "", nullptr},
    {"FixedPrevalencesSumToExactlyOne", "5 2 3 1 5", 4, 3, "0.25 0.25 0.5\r\n-1 -1 -1\r\n", "", 0,
     "", "     Number of independent, free parameters:   3"},
    {"TwoFixedPrevalencesSumToOne", "5 2 3 1 5", 4, 3, "0.7 0.3 -1\r\n-1 -1 -1\r\n", "", 0, "",
     nullptr},
    // The fixed 1 leaves nothing to the two free prevalences: class 1 alone,
    // at probability 0, cannot give the scores above 0.
    {"PrevalenceFixedAtOneOthersFree", "5 2 3 1 5", 4, 3, "1 -1 -1\r\n0 -1 -1\r\n", "", 1,
     "Observed score impossible under the fixed values: \"score 1\"\n", nullptr},
    {"FixedPrevalencesAboveOne", "5 2 3 1 5", 4, 3, "0.7 0.4 -1\r\n-1 -1 -1\r\n", "", 1,
     "Fixed prevalences sum to more than 1: \"1.1\"\nin c.con\n", nullptr},
    // All three given and summing to 0.3: the expected frequencies would
    // add up to 30 % of the cases.
    {"AllPrevalencesFixedBelowOne", "5 2 3 1 5", 4, 3, "0.1 0.1 0.1\r\n-1 -1 -1\r\n", "", 1,
     "Fixed prevalences sum to less than 1: \"0.3\"\nin c.con\n", nullptr},
    // Two given and the third derived: 0.2 is what they leave, not too little.
    {"TwoFixedPrevalencesBelowOne", "5 2 3 1 5", 4, 3, "0.4 0.4 -1\r\n-1 -1 -1\r\n", "", 0, "",
     "     Number of independent, free parameters:   3"},
    {"NegativeDegreesOfFreedom", "5 2 3 9", 3, 5, "-1 -1 -1 -1 -1\r\n-1 -1 -1 -1 0.5\r\n", "", 0,
     "", "     Degrees of freedom:                      -5"},
    {"NegativeDegreesOfFreedomFixedProbabilities", "5 3 2 9", 3, 5,
     "-1 -1 -1 -1 -1\r\n0 0.25 0.5 0.75 1\r\n", "", 0, "",
     "     Degrees of freedom:                      -1"},
    // Esc typed ahead is taken by the first pass's poll: the estimates are
    // far from the maximum and the standard errors cannot be computed.
    {"EscAfterTheFirstPass", "30 20 15 20 15 3 9", 6, 3, nullptr, "\x1b", 0, "",
     "Numerical error estimating standard errors of parameter "},
    {"CountsTooLargeForTheNullModel", "1e39 1e39 1e39 1e39 1e39", 4, 2, nullptr, "", 1,
     "Overflow: \"null model LR chi-square\"\n", nullptr},
    {"CountsSummingBeyondTheDoubleRange", "1e308 1e308 1e308 1e308 1e308", 4, 2, nullptr, "", 1,
     "Overflow: \"total of the counts\"\nin d.dat\n", nullptr},
    {"AllCountsZero", "0 0 0 0 0", 4, 2, nullptr, "", 1, "Counts sum to 0: \"0\"\nin d.dat\n",
     nullptr},
};

INSTANTIATE_TEST_SUITE_P(Designs, DegenerateDesign, ::testing::ValuesIn(DESIGNS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DegenerateDesignLog, NegativeDegreesOfFreedomShowTheirSignInTheLog) {
    const std::string dir = e2e::makeTempDir("degenerate-df");
    e2e::writeFile(dir + "/d.dat", "Negative df\r\n5 2 3 9\r\n");
    e2e::writeFile(dir + "/c.con", "-1 -1 -1 -1 -1\r\n-1 -1 -1 -1 0.5\r\n");
    const e2e::RunResult run =
        e2e::runRedirected("\nd.dat\nres.txt\nn\n3\n5\nc.con\n", dir, {}, RUN_TIMEOUT_SECONDS);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const std::string log = e2e::readFile(dir + "/talven.log");
    ASSERT_GE(log.size(), 60u) << log;
    EXPECT_EQ(log.substr(41, 8), " 5-class") << log;
    EXPECT_EQ(log.substr(57, 3), " -5") << log;
}

}  // namespace

// Esc pressed in a real terminal while the estimation runs: the loop stops
// early, the standard errors of estimates far from the maximum fail, and the
// run still ends with its report and log line.

#include <gtest/gtest.h>

#include <string>

#include "e2e/e2e_support.h"

namespace {

using e2e::TmuxSession;

/// Binomial counts for 12 trials: one class fits them, so five classes take
/// tens of thousands of passes to meet the stopping rule.
const char* SLOW_DATA =
    "Slow convergence\r\n"
    "1e9 12e9 66e9 220e9 495e9 792e9 924e9 792e9 495e9 220e9 66e9 12e9 1e9\r\n";

const char* ANSWERS_TO_THE_DESIGN = "slow.dat\nres.txt\nn\n12\n5\n";

/// The pass count of the report's "     Iterations = ####" line (over 9999
/// it overflows the picture and carries the mark "%"); -1 if absent.
long reportedIterations(const std::string& report) {
    const std::string label = "     Iterations =";
    std::size_t at = report.find(label);
    if (at == std::string::npos) {
        return -1;
    }
    at = report.find_first_not_of(" %", at + label.size());
    long passes = 0;
    while (at < report.size() && report[at] >= '0' && report[at] <= '9') {
        passes = passes * 10 + (report[at++] - '0');
    }
    return passes;
}

TEST(EscapeKey, StopsALongEstimationInATerminal) {
    const std::string dir = e2e::makeTempDir("escape");
    e2e::writeFile(dir + "/slow.dat", SLOW_DATA);

    // The same design from a file of answers runs until the stopping rule.
    const e2e::RunResult full =
        e2e::runRedirected(std::string("\n") + ANSWERS_TO_THE_DESIGN, dir, {}, 60);
    ASSERT_EQ(full.exitStatus, 0) << full.err;
    const long fullPasses = reportedIterations(e2e::readFile(dir + "/res.txt"));
    ASSERT_GT(fullPasses, 1000);

    TmuxSession session;
    ASSERT_NO_FATAL_FAILURE(
        e2e::startAndAnswer(session, dir, {"slow.dat", "res.txt", "n", "12", "5"}));
    // Esc typed ahead of the loop, so that it is there at the loop's first
    // poll however fast the machine runs the passes (typed once the screen
    // shows the passes, it came after the last of them on a loaded machine).
    session.sendKeys({"Escape"});
    ASSERT_TRUE(session.waitForText("Iteration:", 5000)) << session.capturePlain();
    ASSERT_TRUE(session.waitForText("Press Enter key to continue...", 5000))
        << session.capturePlain();
    ASSERT_NO_FATAL_FAILURE(e2e::endAtTheClassification(session));

    const std::string report = e2e::readFile(dir + "/res.txt");
    const long passes = reportedIterations(report);
    EXPECT_GT(passes, 0) << report;
    EXPECT_LT(passes, fullPasses) << report;
    EXPECT_NE(report.find("4.  Classification Probabilities"), std::string::npos) << report;
    // One whole line per run (figures of a design with billions of cases
    // overflow their pictures, so the lines are longer than 80 characters).
    const std::string log = e2e::readFile(dir + "/talven.log");
    const std::size_t firstEnd = log.find("\r\n");
    ASSERT_NE(firstEnd, std::string::npos) << log;
    EXPECT_EQ(log.find("\r\n", firstEnd + 2), log.size() - 2) << log;
}

}  // namespace

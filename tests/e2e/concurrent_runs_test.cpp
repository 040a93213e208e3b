// Many runs at once in one directory, each from its own file of answers and
// with its own results file, all appending to the same talven.log: every run
// ends normally and the log holds one whole line per run, none torn apart or
// mixed with another.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_support.h"

namespace {

constexpr int RUNS = 32;
constexpr int RUN_TIMEOUT_SECONDS = 30;

/// The log line of the example after its date and time, with its line end.
const std::string LOG_TAIL =
    "Four raters, clinic sampl  2-class     0.0  1     320.9     328.7\r\n";

/// True for "mm-dd-yy hh:mm " followed by the example's tail.
bool isWholeExampleLine(const std::string& line) {
    if (line.size() != 82 || line.substr(15) != LOG_TAIL) {
        return false;
    }
    const std::string shape = "99-99-99 99:99 ";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(line[i])) != 0;
        if (shape[i] == '9' ? !digit : line[i] != shape[i]) {
            return false;
        }
    }
    return true;
}

TEST(ConcurrentRuns, ThirtyTwoRunsAppendThirtyTwoWholeLines) {
    const std::string dir = e2e::makeTempDir("concurrent");
    e2e::copyExample("example.dat", dir);
    std::vector<e2e::RunResult> results(RUNS);
    std::vector<std::thread> runs;
    for (int i = 0; i < RUNS; ++i) {
        runs.emplace_back([&dir, &results, i] {
            const std::string answers =
                "\nexample.dat\nres" + std::to_string(i) + ".txt\nn\n4\n2\n";
            results[i] = e2e::runRedirected(answers, dir, {}, RUN_TIMEOUT_SECONDS);
        });
    }
    for (std::thread& run : runs) {
        run.join();
    }
    for (int i = 0; i < RUNS; ++i) {
        EXPECT_EQ(results[i].exitStatus, 0) << "run " << i << ": " << results[i].err;
        EXPECT_NE(e2e::readFile(dir + "/res" + std::to_string(i) + ".txt")
                      .find("4.  Classification Probabilities"),
                  std::string::npos)
            << "run " << i;
    }
    const std::string log = e2e::readFile(dir + "/talven.log");
    EXPECT_EQ(log.size(), static_cast<std::size_t>(RUNS) * 82);
    int lines = 0;
    for (std::size_t start = 0; start < log.size(); ++lines) {
        const std::size_t end = log.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "a line without its end: " << log.substr(start);
        const std::string line = log.substr(start, end + 2 - start);
        EXPECT_TRUE(isWholeExampleLine(line)) << "line " << lines + 1 << ": " << line;
        start = end + 2;
    }
    EXPECT_EQ(lines, RUNS);
}

}  // namespace

// The command line's parsing, in process.

#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The ends of each range are taken exactly; leading zeros are only digits.
TEST(CommandLine, WholeNumbersAreTakenExactlyToTheEndsOfTheirRanges) {
    const std::vector<const char*> arguments = {
        "talven",   "fit",     "example.dat", "-n", "012",       "--seed", "18446744073709551615",
        "--starts", "1000000", "--bootstrap", "0",  "--threads", "1024",   "--max-iterations",
        "16777216"};
    const CommandLine line = parseCommandLine(static_cast<int>(arguments.size()), arguments.data());
    ASSERT_EQ(line.action, CommandLine::FIT) << line.error;
    EXPECT_EQ(line.request.trials, 12);
    EXPECT_EQ(line.request.seed, 18446744073709551615u);
    EXPECT_EQ(line.request.randomStarts, 1000000);
    EXPECT_EQ(line.request.bootstrap, 0);
    EXPECT_EQ(line.request.threads, 1024);
    EXPECT_EQ(line.request.maxIterations, 16777216);
    const std::vector<const char*> defaults = {"talven", "fit", "example.dat", "--seed", "0"};
    const CommandLine plain = parseCommandLine(static_cast<int>(defaults.size()), defaults.data());
    ASSERT_EQ(plain.action, CommandLine::FIT) << plain.error;
    EXPECT_EQ(plain.request.seed, 0u);
    EXPECT_EQ(plain.request.trials, 0);
    EXPECT_EQ(plain.request.threads, 0);
    EXPECT_EQ(plain.request.maxIterations, 1000000);
    EXPECT_EQ(plain.request.reportFile, "");
}

}  // namespace

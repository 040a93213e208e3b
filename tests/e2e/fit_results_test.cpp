// `talven fit` end to end on the built program: its figures and its -o
// reports are those of the interactive runs of the same designs.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "e2e/cli_fixture.h"

namespace {

using cli_test::Json;

TEST(FitResults, ExampleJsonHoldsTheFiguresOfTheInteractiveReport) {
    const std::string dir = cli_test::exampleDir("cli-example", {"example.dat"});
    const e2e::RunResult run =
        cli_test::fit(dir, {"example.dat", "-c", "2", "-f", "json", "--classic"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const Json json = cli_test::onlyFile(run.out);
    EXPECT_EQ(json["program"], "talven");
    EXPECT_EQ(json["data"]["title"], "Four raters, clinic sample");
    EXPECT_EQ(json["data"]["counts"], Json::parse("[30, 20, 15, 20, 15]"));
    EXPECT_EQ(json["data"]["cases"], 100);
    ASSERT_EQ(json["models"].size(), 1u);
    const Json& model = json["models"][0];
    EXPECT_EQ(model["status"], "converged");
    EXPECT_EQ(model["iterations"], 42);
    cli_test::expectFiguresInReport(model, cli_test::interactiveReport(dir, "example.dat", 4, 2));
    // The figures the report does not show, from their definitions.
    const double logL = model["log_likelihood"];
    EXPECT_DOUBLE_EQ(model["abic"].get<double>(), -2 * logL + 3 * std::log(102.0 / 24));
    EXPECT_DOUBLE_EQ(model["caic"].get<double>(), -2 * logL + 3 * (std::log(100.0) + 1));
    const double r2 = model["entropy_r2"];
    EXPECT_GT(r2, 0.5);
    EXPECT_LT(r2, 1);
}

TEST(FitResults, TwelveTrialsOneToFiveClassesEqualTheirInteractiveRuns) {
    const std::string dir = cli_test::exampleDir("cli-twelve", {"twelve_items.dat"});
    const e2e::RunResult run =
        cli_test::fit(dir, {"twelve_items.dat", "-c", "1-5", "-f", "json", "-o", "all.txt"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_FALSE(e2e::fileExists(dir + "/talven.log")) << "a log only with --log";
    const Json json = cli_test::onlyFile(run.out);
    EXPECT_EQ(json["data"]["trials"], 12);
    ASSERT_EQ(json["models"].size(), 5u);
    const std::vector<std::string> reports =
        cli_test::splitReports(e2e::readFile(dir + "/all.txt"));
    ASSERT_EQ(reports.size(), 5u);
    for (int c = 1; c <= 5; ++c) {
        const Json& model = json["models"][c - 1];
        EXPECT_EQ(model["classes"], c);
        EXPECT_EQ(model["status"], "converged");
        const std::string interactive = cli_test::interactiveReport(dir, "twelve_items.dat", 12, c);
        cli_test::expectFiguresInReport(model, interactive);
        // -o: the interactive report byte for byte, but for the clock.
        EXPECT_EQ(cli_test::withoutClock(reports[c - 1]), cli_test::withoutClock(interactive))
            << "C = " << c;
    }
}

// -o writes what the interactive program writes to its results file, byte
// for byte, for designs of every kind. The two runs differ only where their
// clocks do: the digits of the Date and Time lines, whose shape both share.
TEST(FitResults, ReportFileIsTheInteractiveReportOfEveryKindOfDesign) {
    struct Case {
        const char* name;
        const char* data;         ///< examples/ file, or the counts of a file of our own
        int trials;               ///< N
        int classes;              ///< C
        const char* constraints;  ///< examples/ constraint file, or ""
        const char* shows;        ///< a line part that says the report is of that kind
    };
    const Case cases[] = {
        {"the example", "example.dat", 4, 2, "", "     Iterations =   42\r\n"},
        {"a constrained design", "example.dat", 4, 3, "example.con", "0.9500    fixed\r\n"},
        {"a probability on the boundary", "0 0 0 0 100", 4, 1, "", "1.0000    bound\r\n"},
        {"standard errors that fail", "50 10 0 0 0 0 0", 6, 2, "",
         "\r\nNumerical error estimating standard errors of parameter \r\n"},
        {"twelve trials, five classes", "twelve_items.dat", 12, 5, "", "\r\n        5     0."},
    };
    static const std::regex clock(
        "\r\nDate:  [0-9]{2}-[0-9]{2}-[0-9]{4}\r\n"
        "Time:  [0-9]{2}:[0-9]{2}:[0-9]{2}\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = cli_test::exampleDir(
            "cli-same-report", {"example.dat", "example.con", "twelve_items.dat"});
        std::string data = c.data;
        if (data.find(".dat") == std::string::npos) {
            data = "own.dat";
            e2e::writeFile(dir + "/" + data, "Own counts\r\n" + std::string(c.data) + "\r\n");
        }
        std::vector<std::string> arguments = {
            data, "-n", std::to_string(c.trials), "-c", std::to_string(c.classes), "-o", "fit.txt"};
        if (*c.constraints != 0) {
            arguments.insert(arguments.end(), {"-k", c.constraints});
        }
        const e2e::RunResult run = cli_test::fit(dir, arguments);
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        const std::string fitted = e2e::readFile(dir + "/fit.txt");
        const std::string interactive =
            cli_test::interactiveReport(dir, data, c.trials, c.classes, c.constraints);
        ASSERT_FALSE(interactive.empty());
        EXPECT_EQ(cli_test::splitReports(fitted).size(), 1u);
        EXPECT_TRUE(std::regex_search(fitted, clock));
        EXPECT_TRUE(std::regex_search(interactive, clock));
        EXPECT_NE(fitted.find(c.shows), std::string::npos) << fitted;
        EXPECT_EQ(cli_test::withoutClock(fitted), cli_test::withoutClock(interactive));
    }
}

TEST(FitResults, ExampleOneToFiveNeedsConstraintsAboveTwoClasses) {
    const std::string dir = cli_test::exampleDir("cli-needs", {"example.dat"});
    const e2e::RunResult run = cli_test::fit(dir, {"example.dat", "-f", "json"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const Json json = cli_test::onlyFile(run.out);
    ASSERT_EQ(json["models"].size(), 5u);
    for (int c = 1; c <= 5; ++c) {
        const Json& model = json["models"][c - 1];
        EXPECT_EQ(model["status"], c <= 2 ? "converged" : "needs constraints") << c;
        EXPECT_EQ(model["log_likelihood"].is_null(), c > 2) << c;
        EXPECT_EQ(model["estimates"].is_null(), c > 2) << c;
    }
}

TEST(FitResults, ConstraintFileForItsNumberOfClasses) {
    const std::string dir = cli_test::exampleDir("cli-constrained", {"example.dat", "example.con"});
    const e2e::RunResult run = cli_test::fit(
        dir, {"example.dat", "-c", "2-3", "-k", "3=example.con", "-f", "json", "-o", "both.txt"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const Json json = cli_test::onlyFile(run.out);
    const Json& model = json["models"][1];
    EXPECT_EQ(model["classes"], 3);
    EXPECT_EQ(model["free_parameters"], 3);
    EXPECT_EQ(model["parameters"], 5);
    // Class 1's and class 3's probabilities are fixed: no standard errors.
    const Json& estimates = model["estimates"];
    EXPECT_EQ(estimates[0]["probability"], 0.05);
    EXPECT_EQ(estimates[0]["probability_fixed"], true);
    EXPECT_TRUE(estimates[0]["probability_se"].is_null());
    EXPECT_EQ(estimates[1]["probability_fixed"], false);
    EXPECT_EQ(estimates[2]["probability"], 0.95);
    const std::string interactive =
        cli_test::interactiveReport(dir, "example.dat", 4, 3, "example.con");
    cli_test::expectFiguresInReport(model, interactive);
    const std::vector<std::string> reports =
        cli_test::splitReports(e2e::readFile(dir + "/both.txt"));
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(cli_test::withoutClock(reports[1]), cli_test::withoutClock(interactive));
}

TEST(FitResults, LogLinesOnlyWithLogAndAsTheInteractiveRunWritesThem) {
    const std::string dir = cli_test::exampleDir("cli-log", {"example.dat"});
    const e2e::RunResult run = cli_test::fit(dir, {"example.dat", "-c", "1-2", "--log"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const std::string log = e2e::readFile(dir + "/talven.log");
    ASSERT_EQ(log.size(), 2 * 82u) << log;
    EXPECT_EQ(log.substr(15, 67),
              "Four raters, clinic sampl  1-class    66.0  3     382.8     385.4\r\n");
    EXPECT_EQ(log.substr(82 + 15),
              "Four raters, clinic sampl  2-class     0.0  1     320.9     328.7\r\n");
}

TEST(FitResults, IterationLimitStopsAFitAndTheOthersGoOn) {
    const std::string dir = cli_test::exampleDir("cli-limit", {"twelve_items.dat"});
    const e2e::RunResult run = cli_test::fit(
        dir,
        {"twelve_items.dat", "-c", "3,5", "--max-iterations", "100", "-f", "json", "--classic"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const Json json = cli_test::onlyFile(run.out);
    EXPECT_EQ(json["models"][0]["status"], "converged");  // 54 passes
    EXPECT_EQ(json["models"][1]["status"], "stopped");
    EXPECT_EQ(json["models"][1]["iterations"], 100);
    EXPECT_TRUE(json["models"][1]["log_likelihood"].is_null());
}

// The example's two-class fit meets the criterion on pass 42: a limit of 42
// passes leaves it converged with every figure of the fit without a limit;
// a limit of 41 stops it.
TEST(FitResults, CriterionMetOnTheLastAllowedPassIsConverged) {
    const std::string dir = cli_test::exampleDir("cli-limit-met", {"example.dat"});
    const Json free = cli_test::onlyFile(
        cli_test::fit(dir, {"example.dat", "-c", "2", "-f", "json", "--classic"}).out)["models"][0];
    // The model of a run with the limit; a run that fails stops the test.
    const auto limited = [&](const char* limit, Json& model) {
        const e2e::RunResult run = cli_test::fit(
            dir, {"example.dat", "-c", "2", "--max-iterations", limit, "-f", "json", "--classic"});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        model = cli_test::onlyFile(run.out)["models"][0];
    };
    Json model;
    ASSERT_NO_FATAL_FAILURE(limited("42", model));
    EXPECT_EQ(model["status"], "converged");
    EXPECT_EQ(model["iterations"], 42);
    EXPECT_EQ(model, free);
    Json stopped;
    ASSERT_NO_FATAL_FAILURE(limited("41", stopped));
    EXPECT_EQ(stopped["status"], "stopped");
    EXPECT_EQ(stopped["iterations"], 41);
    EXPECT_TRUE(stopped["log_likelihood"].is_null());
}

// With a stack size of 1 GB (which every new thread takes as its own) and
// an address space of 900 MB, the program runs but no thread can start: the
// run says so and ends with status 1, not with an uncaught exception; on
// one thread the same run succeeds.
TEST(FitResults, ThreadsThatCannotStartAreAClearMessage) {
    if (e2e::programSanitized()) {
        GTEST_SKIP() << "the sanitizer's shadow memory does not fit the limit";
    }
    const std::string dir = cli_test::exampleDir("cli-threads", {"example.dat"});
    const auto limitedRun = [&](const char* threads) {
        const std::string command =
            "cd '" + dir + "' && ulimit -s 1000000 && ulimit -v 900000 && '" + e2e::talvenBinary() +
            "' fit example.dat -c 1-2 --starts 3 --threads " + threads +
            " -f json >out.txt 2>err.txt";
        return std::system(command.c_str());
    };
    const int refused = limitedRun("4");
    ASSERT_TRUE(WIFEXITED(refused));
    EXPECT_EQ(WEXITSTATUS(refused), 1);
    EXPECT_EQ(e2e::readFile(dir + "/err.txt"), "talven: Threads could not be started: \"4\"\n");
    EXPECT_EQ(e2e::readFile(dir + "/out.txt"), "");
    const int alone = limitedRun("1");
    ASSERT_TRUE(WIFEXITED(alone));
    EXPECT_EQ(WEXITSTATUS(alone), 0) << e2e::readFile(dir + "/err.txt");
    EXPECT_EQ(cli_test::onlyFile(e2e::readFile(dir + "/out.txt"))["models"][1]["status"],
              "converged");
}

// Counts that sum to 0.002 cases: no table of replicates can be drawn. The
// text warns that no bootstrap is possible and JSON says so, with no p
// values; the run itself succeeds.
TEST(FitResults, NoBootstrapIsPossibleOnFewerThanOneCase) {
    const std::string dir = e2e::makeTempDir("cli-no-cases");
    e2e::writeFile(dir + "/tiny.dat", "Tiny\n0.001 0 0.001 0\n");
    const e2e::RunResult text = cli_test::fit(dir, {"tiny.dat", "-c", "1-2", "--bootstrap", "5"});
    ASSERT_EQ(text.exitStatus, 0) << text.err;
    EXPECT_NE(text.out.find("\n! warning: no bootstrap, no p values: the counts sum to 0.002, "
                            "below one case\n"),
              std::string::npos)
        << text.out;
    EXPECT_EQ(text.out.find("tables of 0 cases"), std::string::npos) << text.out;
    const e2e::RunResult json =
        cli_test::fit(dir, {"tiny.dat", "-c", "1-2", "--bootstrap", "5", "-f", "json"});
    ASSERT_EQ(json.exitStatus, 0) << json.err;
    const Json parsed = cli_test::onlyFile(json.out);
    for (const Json& model : parsed["models"]) {
        const Json& bootstrap = model["bootstrap"];
        EXPECT_EQ(bootstrap["possible"], false);
        EXPECT_EQ(bootstrap["cases"], 0);
        EXPECT_TRUE(bootstrap["lr_p"].is_null());
        EXPECT_TRUE(bootstrap["blrt_p"].is_null());
    }
    // Enough cases: the bootstrap is possible and has its p values.
    e2e::copyExample("example.dat", dir);
    const Json drawn = cli_test::onlyFile(
        cli_test::fit(dir, {"example.dat", "-c", "1", "--bootstrap", "5", "-f", "json"}).out);
    EXPECT_EQ(drawn["models"][0]["bootstrap"]["possible"], true);
    EXPECT_FALSE(drawn["models"][0]["bootstrap"]["lr_p"].is_null());
}

TEST(FitResults, AnImpossibleScoreIsThatModelsStatus) {
    // One class whose probability is fixed at 0 cannot give a positive outcome.
    const std::string dir = cli_test::exampleDir("cli-impossible", {"example.dat"});
    e2e::writeFile(dir + "/zero.con", "-1\n0\n");
    const e2e::RunResult run =
        cli_test::fit(dir, {"example.dat", "-c", "1-2", "-k", "1=zero.con", "-f", "json"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const Json json = cli_test::onlyFile(run.out);
    EXPECT_EQ(json["models"][0]["status"],
              "Observed score impossible under the fixed values: \"score 1\"");
    EXPECT_EQ(json["models"][1]["status"], "converged");
}

TEST(FitResults, JsonLinesGoOnPastAFileThatFails) {
    const std::string dir = cli_test::exampleDir("cli-jsonl", {"example.dat", "twelve_items.dat"});
    e2e::writeFile(dir + "/bad.dat", "Broken\n1 2 x3 4 5\n");
    const e2e::RunResult run = cli_test::fit(
        dir, {"example.dat", "bad.dat", "twelve_items.dat", "-c", "1-2", "-f", "jsonl"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "talven: bad.dat:2: Not a number: \"x3\"\n");
    std::vector<Json> lines;
    for (std::size_t at = 0, end; (end = run.out.find('\n', at)) != std::string::npos;
         at = end + 1) {
        lines.push_back(Json::parse(run.out.substr(at, end - at)));
    }
    ASSERT_EQ(lines.size(), 3u) << run.out;
    EXPECT_EQ(lines[0]["data"]["file"], "example.dat");
    EXPECT_EQ(lines[0]["models"].size(), 2u);
    EXPECT_EQ(lines[1]["data"]["file"], "bad.dat");
    EXPECT_EQ(lines[1]["error"], "bad.dat:2: Not a number: \"x3\"");
    EXPECT_EQ(lines[2]["data"]["trials"], 12);
    EXPECT_EQ(lines[2]["models"][1]["status"], "converged");
}

TEST(FitResults, ReportFileInUseByAnotherRunIsLeftAsItWas) {
    const std::string dir = cli_test::exampleDir("cli-locked", {"example.dat"});
    e2e::writeFile(dir + "/report.txt", "an earlier report\n");
    // Another run holds the report file, as an interactive run does from its
    // question to the end of its report.
    const int held = open((dir + "/report.txt").c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const e2e::RunResult run = cli_test::fit(dir, {"example.dat", "-c", "2", "-o", "report.txt"});
    close(held);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find("Results file in use by another run"), std::string::npos) << run.err;
    EXPECT_EQ(e2e::readFile(dir + "/report.txt"), "an earlier report\n");
}

}  // namespace

// talven fit's two methods, run for real: by default the accelerated fits
// from many starts, each model at its maximum and never below the model of
// one class fewer; with --classic (and -o) the interactive program's fit of
// the usual start, figure for figure and byte for byte.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/cli_fixture.h"
#include "support/example_counts.h"

namespace {

using cli_test::Json;

/// The JSON of `talven fit` with the arguments; a run that fails fails the test.
Json fitJson(const std::string& dir, std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), {"-f", "json"});
    const e2e::RunResult run = cli_test::fit(dir, arguments);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");
    return cli_test::onlyFile(run.out);
}

// --classic is the interactive program's fit of the usual start: its JSON
// holds every figure of the interactive report and its pass count, and its
// report (-o, which fits so by itself) is the interactive report byte for
// byte; on four classes of twelve_items.dat, where EM stops short of the
// maximum, the default fit goes on to it and says how it got there (its EM
// passes are those of the usual start's accelerated run, fewer than EM's;
// its standard errors the exact information's, the classic numerical).
TEST(AcceleratedFits, ClassicIsTheInteractiveFitAndTheDefaultGoesOnToTheMaximum) {
    struct Case {
        const char* data;
        int trials;
        int classes;
        const char* constraints;  ///< a file of examples/, or ""
        int passes;               ///< of the interactive run
    };
    const Case cases[] = {
        {"example.dat", 4, 2, "", 42},
        {"example.dat", 4, 3, "example.con", 45},
        {"twelve_items.dat", 12, 4, "", 4706},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.data) + ", C = " + std::to_string(c.classes));
        const std::string dir = cli_test::exampleDir(
            "accelerated-classic", {"example.dat", "example.con", "twelve_items.dat"});
        std::vector<std::string> arguments = {c.data, "-c", std::to_string(c.classes)};
        if (*c.constraints != 0) {
            arguments.insert(arguments.end(), {"-k", c.constraints});
        }
        std::vector<std::string> classic = arguments;
        classic.insert(classic.end(), {"--classic", "-o", "classic.txt"});
        const Json classicJson = fitJson(dir, classic);
        std::vector<std::string> report = arguments;
        report.insert(report.end(), {"-o", "report.txt"});
        const Json reportJson = fitJson(dir, report);
        const std::string interactive =
            cli_test::interactiveReport(dir, c.data, c.trials, c.classes, c.constraints);
        const Json& model = classicJson["models"][0];
        EXPECT_EQ(model["method"], "classic");
        EXPECT_EQ(model["iterations"], c.passes);
        EXPECT_EQ(model["em_passes"], c.passes);
        EXPECT_EQ(model["evaluations"], c.passes);
        EXPECT_EQ(model["fit_end"], "criterion");
        EXPECT_EQ(model["standard_errors_method"], "numerical");
        EXPECT_FALSE(model.contains("starts"));
        cli_test::expectFiguresInReport(model, interactive);
        EXPECT_EQ(reportJson, classicJson);
        EXPECT_EQ(cli_test::withoutClock(e2e::readFile(dir + "/classic.txt")),
                  cli_test::withoutClock(interactive));
        EXPECT_EQ(cli_test::withoutClock(e2e::readFile(dir + "/report.txt")),
                  cli_test::withoutClock(interactive));

        const Json fitted = fitJson(dir, arguments)["models"][0];
        EXPECT_EQ(fitted["method"], "accelerated");
        EXPECT_LT(fitted["em_passes"].get<long>(), c.passes);
        EXPECT_EQ(fitted["fit_end"], "gradient");
        EXPECT_EQ(fitted["standard_errors_method"], "analytic");
        EXPECT_EQ(fitted["iterations"], fitted["evaluations"]);
        EXPECT_LT(fitted["evaluations"].get<long>(), c.passes);
        EXPECT_LT(fitted["largest_gradient"].get<double>(), 1e-8 * 400);
        EXPECT_GE(fitted["log_likelihood"].get<double>(),
                  model["log_likelihood"].get<double>() - 1e-9);
        EXPECT_EQ(fitted["starts"]["random"], 20);
    }
}

// The default analysis of twelve_items.dat: every model at its known
// maximum, none below the model of one class fewer, with its starts from
// that model counted; the text shows the EM passes of the usual start's
// run beside the evaluations, within 80 columns.
TEST(AcceleratedFits, DefaultFitsReachTheMaximaNoneBelowOneClassFewer) {
    const std::string dir = cli_test::exampleDir("accelerated-default", {"twelve_items.dat"});
    const Json json = fitJson(dir, {"twelve_items.dat"});
    const Json& models = json["models"];
    ASSERT_EQ(models.size(), 5u);
    for (std::size_t i = 0; i < models.size(); ++i) {
        const Json& model = models[i];
        SCOPED_TRACE(model["classes"].get<int>());
        EXPECT_EQ(model["status"], "converged");
        EXPECT_EQ(model["method"], "accelerated");
        EXPECT_EQ(model["starts"]["random"], 20);
        EXPECT_EQ(model["starts"]["from_fewer_classes"].get<int>() > 0, i > 0);
        if (i > 0) {
            EXPECT_GE(model["log_likelihood"].get<double>(),
                      models[i - 1]["log_likelihood"].get<double>());
        }
    }
    for (const KnownMaximum& maximum : TWELVE_ITEMS_MAXIMA) {
        EXPECT_NEAR(models[maximum.classes - 1]["log_likelihood"].get<double>(),
                    maximum.logLikelihood, 1e-9);
    }
    const e2e::RunResult text = cli_test::fit(dir, {"twelve_items.dat"});
    ASSERT_EQ(text.exitStatus, 0) << text.err;
    EXPECT_NE(text.out.find(" C     AIC     SBC    aBIC    CAIC  entropy    EM  evals\n"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("  0.7651  1085  "), std::string::npos) << text.out;
    for (std::size_t at = 0, end; at < text.out.size(); at = end + 1) {
        end = text.out.find('\n', at);
        EXPECT_LE(end - at, 80u) << text.out.substr(at, end - at);
    }
}

// The usual four-class start on rugged.dat ends at another maximum, 0.65
// below the best: both taken to their maxima, any distance beyond 1e-6 is
// flagged, and the warning counts the starts made from three classes too.
TEST(AcceleratedFits, UsualStartOnAnotherMaximumIsFlagged) {
    const std::string dir = cli_test::exampleDir("accelerated-local", {"rugged.dat"});
    const Json model = fitJson(dir, {"rugged.dat", "-c", "3-4"})["models"][1];
    const Json& starts = model["starts"];
    EXPECT_NEAR(starts["standard_start_distance"].get<double>(), 0.649137, 5e-7);
    EXPECT_EQ(starts["standard_start_short"], true);
    EXPECT_EQ(starts["standard_start_is_best"], false);
    const int all = 21 + starts["from_fewer_classes"].get<int>();
    const e2e::RunResult text = cli_test::fit(dir, {"rugged.dat", "-c", "3-4"});
    EXPECT_NE(text.out.find("! warning, 4 classes: usual start 0.649137 below the best log L of " +
                            std::to_string(all) +
                            " starts\n    both fits at their maxima: another maximum\n"),
              std::string::npos)
        << text.out;
}

// The accelerated fits stop at --max-iterations evaluations: the model is
// "stopped" by its evaluation limit, and its usual start, which needs
// more, has no pass count.
TEST(AcceleratedFits, EvaluationLimitStopsAFit) {
    const std::string dir = cli_test::exampleDir("accelerated-limit", {"twelve_items.dat"});
    const Json json =
        fitJson(dir, {"twelve_items.dat", "-c", "3,5", "--max-iterations", "100", "--starts", "0"});
    const Json& three = json["models"][0];
    const Json& five = json["models"][1];
    EXPECT_EQ(three["status"], "converged");
    EXPECT_EQ(three["em_passes"], 25);
    EXPECT_EQ(five["status"], "stopped");
    EXPECT_EQ(five["fit_end"], "evaluation limit");
    EXPECT_GE(five["evaluations"].get<long>(), 100);
    EXPECT_TRUE(five["em_passes"].is_null());
    EXPECT_TRUE(five["log_likelihood"].is_null());
}

// The default analysis with a bootstrap draws its random numbers per task:
// one thread and eight give the same JSON, byte for byte.
TEST(AcceleratedFits, SameJsonOnOneAndEightThreads) {
    const std::string dir = cli_test::exampleDir("accelerated-threads", {"twelve_items.dat"});
    std::vector<std::string> arguments = {"twelve_items.dat", "--bootstrap", "10", "-f", "json"};
    std::vector<std::string> one = arguments;
    one.insert(one.end(), {"--threads", "1"});
    std::vector<std::string> eight = arguments;
    eight.insert(eight.end(), {"--threads", "8"});
    const e2e::RunResult first = cli_test::fit(dir, one);
    ASSERT_EQ(first.exitStatus, 0) << first.err;
    EXPECT_EQ(first.out, cli_test::fit(dir, eight).out);
    const Json json = cli_test::onlyFile(first.out);
    for (const Json& model : json["models"]) {
        EXPECT_EQ(model["bootstrap"]["failed_replicates"], 0);
    }
}

}  // namespace

// talven fit with --starts, --bootstrap, --threads and --plot, run for real.

#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/cli_fixture.h"
#include "e2e/e2e_support.h"

namespace {

using Json = nlohmann::json;

/// `talven fit` with the blank-separated arguments, in dir, as a script runs it.
e2e::RunResult fitIn(const std::string& dir, const std::string& arguments) {
    std::vector<std::string> words = {"fit"};
    std::istringstream stream(arguments);
    for (std::string word; stream >> word;) {
        words.push_back(word);
    }
    return e2e::runWithArguments(words, dir);
}

/// A scratch copy of examples/rugged.dat: 329 cases on 12 trials whose
/// four-class fit from the usual start values stops on a local maximum (log L
/// -653.5228); the best is -652.8736.
std::string ruggedDir(const std::string& tag) {
    const std::string dir = e2e::makeTempDir(tag);
    e2e::copyExample("rugged.dat", dir);
    return dir;
}

/// Runs Python's XML parser on dir/fit.svg (the root as r, the SVG
/// namespace as n) and then `lines`, as dir/name.py; what it printed. A
/// picture the parser cannot read fails the test.
std::string readSvgInPython(const std::string& dir, const std::string& name,
                            const std::string& lines) {
    e2e::writeFile(dir + "/" + name + ".py",
                   "import sys, xml.etree.ElementTree as E\n"
                   "r = E.parse(sys.argv[1]).getroot()\n"
                   "n = '{http://www.w3.org/2000/svg}'\n" +
                       lines);
    const std::string command =
        "cd '" + dir + "' && python3 " + name + ".py fit.svg > " + name + ".txt 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << e2e::readFile(dir + "/" + name + ".txt");
    return e2e::readFile(dir + "/" + name + ".txt");
}

// Every random number comes from its task's own seed: one thread and eight
// give byte for byte the same JSON, and nothing reaches standard error when
// it is not a terminal (no progress line). The three-class model has the
// example's fixed values, which the random starts keep.
TEST(RepeatedFitsEndToEnd, SameSeedSameJsonOnOneAndEightThreads) {
    const std::string dir = e2e::makeTempDir("repeat-threads");
    e2e::copyExample("example.dat", dir);
    e2e::copyExample("example.con", dir);
    const std::string arguments =
        "example.dat -c 1-3 -k 3=example.con --starts 4 --bootstrap 12 --seed 7 -f json";
    const e2e::RunResult one = fitIn(dir, arguments + " --threads 1");
    const e2e::RunResult eight = fitIn(dir, arguments + " --threads 8");
    ASSERT_EQ(one.exitStatus, 0) << one.err;
    EXPECT_EQ(one.err, "");
    EXPECT_EQ(eight.err, "");
    EXPECT_EQ(one.out, eight.out);
    const Json json = cli_test::onlyFile(one.out);
    ASSERT_EQ(json["models"].size(), 3u);
    for (const Json& model : json["models"]) {
        EXPECT_EQ(model["starts"]["random"], 4);
        EXPECT_EQ(model["bootstrap"]["replicates"], 12);
        EXPECT_EQ(model["bootstrap"]["failed_replicates"], 0);
        const double p = model["bootstrap"]["lr_p"];
        // (r + 1) / (B + 1) with a whole r.
        EXPECT_NEAR(p * 13, std::round(p * 13), 1e-9);
        // The constrained 3-class design does not hold the free 2-class
        // model: only 2 against 1 class is a BLRT.
        EXPECT_EQ(model["bootstrap"]["blrt_p"].is_null(), model["classes"] != 2);
        EXPECT_EQ(model["bootstrap"]["blrt_note"].is_null(), model["classes"] == 2);
    }
    const Json& three = json["models"][2];
    for (std::size_t j = 0; j < 3; ++j) {
        EXPECT_EQ(three["estimates"][j]["probability_fixed"], j != 1) << j;
    }
    EXPECT_EQ(three["estimates"][0]["probability"], 0.05);
    EXPECT_EQ(three["estimates"][2]["probability"], 0.95);
}

// The usual start values of four classes end below the best maximum; the
// random starts find it, the JSON says so, the text warns, and the classes
// come in ascending order of probability.
TEST(RepeatedFitsEndToEnd, RandomStartsFindTheBetterMaximum) {
    const std::string dir = ruggedDir("repeat-local");
    const e2e::RunResult json = fitIn(dir, "rugged.dat -c 4 --starts 10 -f json");
    ASSERT_EQ(json.exitStatus, 0) << json.err;
    const Json model = cli_test::onlyFile(json.out)["models"][0];
    EXPECT_NEAR(model["starts"]["standard_start_log_likelihood"].get<double>(), -653.5228, 5e-5);
    EXPECT_NEAR(model["starts"]["best_log_likelihood"].get<double>(), -652.8736, 5e-5);
    EXPECT_EQ(model["log_likelihood"], model["starts"]["best_log_likelihood"]);
    EXPECT_EQ(model["starts"]["standard_start_is_best"], false);
    EXPECT_GE(model["starts"]["reached_best"].get<int>(), 1);
    for (std::size_t j = 1; j < 4; ++j) {
        EXPECT_LE(model["estimates"][j - 1]["probability"].get<double>(),
                  model["estimates"][j]["probability"].get<double>());
    }
    for (const Json& estimate : model["estimates"]) {
        EXPECT_TRUE(estimate["prevalence_at_boundary"].is_boolean());
        EXPECT_TRUE(estimate["probability_at_boundary"].is_boolean());
    }
    const e2e::RunResult text = fitIn(dir, "rugged.dat -c 3-4 --starts 10");
    // 11 starts and the 8 made from the three classes' fit.
    EXPECT_NE(text.out.find("! warning, 4 classes: usual start 0.649137 below the best log L "
                            "of 19 starts\n"),
              std::string::npos)
        << text.out;
    EXPECT_EQ(text.out.find("! warning, 3 classes"), std::string::npos);
    const e2e::RunResult csv = fitIn(dir, "rugged.dat -c 4 --starts 10 --bootstrap 3 -f csv");
    EXPECT_NE(csv.out.find(",random_starts,best_log_likelihood,reached_best,"
                           "standard_start_log_likelihood,standard_start_is_best,"
                           "bootstrap_replicates,bootstrap_lr_p,bootstrap_blrt_p\n"),
              std::string::npos)
        << csv.out;
    EXPECT_NE(csv.out.find(",10,-652.87"), std::string::npos) << csv.out;
}

// The picture is XML (read by Python's parser) with one panel per fitted
// model: 13 bars and 13 points and one expected line each, and C class lines.
TEST(RepeatedFitsEndToEnd, PlotIsSvgWithAPanelPerModel) {
    const std::string dir = ruggedDir("repeat-plot");
    const e2e::RunResult run = fitIn(dir, "rugged.dat -c 1-3 --plot fit.svg -f json");
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const std::string counts = readSvgInPython(
        dir, "count",
        "c = lambda tag, cls: sum(1 for e in r.iter(n + tag) if e.get('class') == cls)\n"
        "print(c('g', 'panel'), c('rect', 'observed'), c('circle', 'expected-point'),"
        " c('polyline', 'expected'), c('polyline', 'class-share'))\n");
    EXPECT_EQ(counts, "3 39 39 3 6\n");
}

// Counts of about 1e-48 give a picture an XML parser reads, its axis
// labelled with exponents.
TEST(RepeatedFitsEndToEnd, PlotOfTinyCountsIsXmlWithExactLabels) {
    const std::string dir = e2e::makeTempDir("repeat-plot-tiny");
    e2e::writeFile(dir + "/tiny.dat", "Tiny\n1e-48 2e-48 3e-48 1e-48 1e-48\n");
    const e2e::RunResult run = fitIn(dir, "tiny.dat -c 1-2 --plot fit.svg -f json");
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const std::string labels = readSvgInPython(
        dir, "labels",
        "g = [e for e in r.iter(n + 'g') if e.get('class') == 'tick-labels'][0]\n"
        "print(' '.join(e.text for e in g.iter(n + 'text') if e.get('text-anchor') == 'end'))\n");
    EXPECT_EQ(labels, "0 1e-48 2e-48 3e-48\n");
}

// Out-of-range counts are usage errors (exit 2); a picture that cannot be
// written, or would replace an input file, is a failed file (exit 1) that
// leaves standard output empty and the input as it was.
TEST(RepeatedFitsEndToEnd, BadRepeatArgumentsAndPlotFile) {
    const std::string dir = ruggedDir("repeat-errors");
    struct Case {
        const char* arguments;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"rugged.dat --starts -1", 2,
         "talven: --starts: -1 is not a number of random starts (0 to 1000000)\n"},
        {"rugged.dat --bootstrap -5", 2,
         "talven: --bootstrap: -5 is not a number of replicates (0 to 1000000)\n"},
        {"rugged.dat --threads 0", 2,
         "talven: --threads: 0 is not a number of threads (1 to 1024)\n"},
        {"rugged.dat -c 1 --plot no/such/dir/fit.svg", 1,
         "talven: no/such/dir/fit.svg: cannot be written\n"},
        {"rugged.dat -c 1 --plot rugged.dat", 1,
         "talven: rugged.dat: Results file is an input file\n"},
    };
    const std::string data = e2e::readFile(dir + "/rugged.dat");
    for (const Case& c : cases) {
        const e2e::RunResult run = fitIn(dir, c.arguments);
        EXPECT_EQ(run.exitStatus, c.status) << c.arguments;
        EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << c.arguments << "\n" << run.err;
        EXPECT_EQ(run.out, "") << c.arguments;
    }
    EXPECT_EQ(e2e::readFile(dir + "/rugged.dat"), data);
}

}  // namespace

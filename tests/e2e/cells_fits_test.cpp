// `talven fit` run for real on cases with their own numbers of trials: a
// ratings file with missing ratings gives the answer of the table it
// aggregates to; large designs (40 and 1000 trials, eight classes on 20)
// have numbers throughout; the designs that need fixed values are judged by
// the largest number of trials; the same answer on any number of threads;
// the classic method's note; and what -o still refuses.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/cli_fixture.h"

namespace {

using cli_test::Json;

/// A ratings file (a header, an identifier column, then 0, 1 or an empty
/// cell, NA, . or ? per rater) aggregated by hand into the rows of a trials
/// table "n k cases", one per (n, k); rows without a rating are left out.
std::string tableOfRatings(const std::string& ratings) {
    std::map<std::pair<int, int>, int> cells;
    std::istringstream lines(ratings);
    std::string line;
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) {
        int trials = 0;
        int positives = 0;
        std::istringstream fields(line + ",");
        std::string field;
        std::getline(fields, field, ',');  // the identifier
        while (std::getline(fields, field, ',')) {
            trials += field == "0" || field == "1" ? 1 : 0;
            positives += field == "1" ? 1 : 0;
        }
        if (trials > 0) {
            cells[{trials, positives}] += 1;
        }
    }
    std::string table = "trials positives cases\n";
    for (const auto& [cell, cases] : cells) {
        table += std::to_string(cell.first) + " " + std::to_string(cell.second) + " " +
                 std::to_string(cases) + "\n";
    }
    return table;
}

/// Every occurrence of from in text replaced by to; how many there were.
int replaceAll(std::string& text, const std::string& from, const std::string& to) {
    int count = 0;
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
        ++count;
    }
    return count;
}

TEST(CellsFits, RatingsWithMissingCellsGiveTheJsonOfTheirTable) {
    const std::string dir = cli_test::exampleDir("cells-same", {"ratings_missing.csv"});
    e2e::writeFile(dir + "/table.txt", tableOfRatings(e2e::readFile(dir + "/ratings_missing.csv")));
    e2e::writeFile(dir + "/three.con", "-1 -1 -1 -1 -1 1\n");
    const std::vector<std::string> options = {
        "-c", "1-3",    "-k", "3=three.con", "-f", "json",    "--starts",
        "3",  "--seed", "5",  "--bootstrap", "4",  "--title", "Ratings"};
    auto run = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.end(), options.begin(), options.end());
        const e2e::RunResult result = cli_test::fit(dir, arguments);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.err, "");
        return result.out;
    };
    std::string ratings = run({"ratings_missing.csv", "-i", "ratings", "--id", "case"});
    const std::string table = run({"table.txt", "-i", "table"});
    // The file's name, the one row without a rating and the likelihood of
    // the rating patterns are all that differ.
    EXPECT_EQ(replaceAll(ratings, "\"file\": \"ratings_missing.csv\"", "\"file\": \"table.txt\""),
              1);
    EXPECT_EQ(
        replaceAll(ratings, "\"cases_without_rating\": 1,", "\"cases_without_rating\": null,"), 3);
    EXPECT_EQ(cli_test::withScoreLikelihoods(ratings, table), table);
    // And the answer is of the cells: each n's counts, the models over them.
    const Json data = cli_test::onlyFile(table);
    EXPECT_EQ(data["data"]["trials"], 5);
    EXPECT_FALSE(data["data"].contains("counts"));
    const Json& groups = data["data"]["groups"];
    ASSERT_EQ(groups.size(), 4u);
    double cases = 0;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        EXPECT_EQ(groups[g]["trials"], g + 2);
        EXPECT_EQ(groups[g]["counts"].size(), g + 3);
        cases += groups[g]["cases"].get<double>();
    }
    EXPECT_EQ(cases, data["data"]["cases"].get<double>());
    for (const Json& model : data["models"]) {
        SCOPED_TRACE(model["classes"].dump());
        EXPECT_EQ(model["status"], "converged");
        EXPECT_EQ(model["method"], "accelerated");
        // df: 2 + 3 + 4 + 5 numbers of trials, less the free parameters.
        EXPECT_EQ(model["df"], 14 - model["free_parameters"].get<int>());
        ASSERT_EQ(model["expected"].size(), groups.size());
        ASSERT_EQ(model["classification"].size(), groups.size());
        for (std::size_t g = 0; g < groups.size(); ++g) {
            double expected = 0;
            for (const Json& e : model["expected"][g]) {
                expected += e.get<double>();
            }
            EXPECT_NEAR(expected, groups[g]["cases"].get<double>(), 1e-9);
            EXPECT_EQ(model["classification"][g].size(), groups[g]["counts"].size());
            EXPECT_EQ(model["classification"][g][0].size(), model["classes"].get<std::size_t>());
        }
        EXPECT_TRUE(model["bootstrap"]["lr_p"].is_number());
    }
    EXPECT_TRUE(data["models"][1]["bootstrap"]["blrt_p"].is_number());
}

// --posterior: of ratings a row per case in the file's order, with its n and
// k and the classification of its cell (n, k); of the table they aggregate
// to a row per (n, k) of every n, each the same classification.
TEST(CellsFits, PosteriorRowsOfCasesAndOfCells) {
    const std::string dir = cli_test::exampleDir("cells-posterior", {"ratings_missing.csv"});
    const std::string ratings = e2e::readFile(dir + "/ratings_missing.csv");
    e2e::writeFile(dir + "/table.txt", tableOfRatings(ratings));
    const e2e::RunResult byCase = cli_test::fit(
        dir,
        {"ratings_missing.csv", "-i", "ratings", "--id", "case", "-c", "2", "--posterior", "-"});
    const e2e::RunResult byCell =
        cli_test::fit(dir, {"table.txt", "-i", "table", "-c", "2", "--posterior", "-"});
    ASSERT_EQ(byCase.exitStatus, 0) << byCase.err;
    ASSERT_EQ(byCell.exitStatus, 0) << byCell.err;
    const cli_test::CsvTable cases = cli_test::parseCsv(byCase.out);
    const cli_test::CsvTable cells = cli_test::parseCsv(byCell.out);
    ASSERT_FALSE(cases.empty() || cells.empty());
    EXPECT_EQ(cases[0], (std::vector<std::string>{"file", "classes", "case", "trials", "score",
                                                  "class_1", "class_2", "most_likely_class"}));
    EXPECT_EQ(cells[0], (std::vector<std::string>{"file", "classes", "trials", "score", "count",
                                                  "class_1", "class_2", "most_likely_class"}));
    // Every k of n = 2, 3, 4 and 5.
    ASSERT_EQ(cells.size(), 1u + 3 + 4 + 5 + 6);
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> ofCell;
    for (std::size_t r = 1; r < cells.size(); ++r) {
        ofCell[{cells[r][2], cells[r][3]}] = {cells[r].begin() + 5, cells[r].end()};
    }
    std::istringstream lines(ratings);
    std::string line;
    std::getline(lines, line);
    std::size_t row = 1;
    for (; std::getline(lines, line); ++row) {
        ASSERT_LT(row, cases.size());
        const std::vector<std::string>& c = cases[row];
        EXPECT_EQ(c[2], line.substr(0, line.find(',')));
        if (c[3] == "0") {
            // A case without a rating is in no cell.
            EXPECT_EQ(std::vector<std::string>(c.begin() + 5, c.end()),
                      std::vector<std::string>(3, ""));
            continue;
        }
        EXPECT_EQ(std::vector<std::string>(c.begin() + 5, c.end()), (ofCell[{c[3], c[4]}])) << line;
        const double one = std::stod(c[5]);
        const double two = std::stod(c[6]);
        EXPECT_NEAR(one + two, 1, 1e-12);
        EXPECT_EQ(c[7], one > two ? "1" : "2");
    }
    EXPECT_EQ(row, cases.size());
}

/// Cells of a table of n trials: the rounded cases of a two-class mixture
/// (0.6 at P 0.3, 0.4 at P 0.7) of `cases` cases, in log space.
std::string mixtureTable(int trials, double cases) {
    std::string table;
    for (int k = 0; k <= trials; ++k) {
        const double coefficient =
            std::lgamma(trials + 1.0) - std::lgamma(k + 1.0) - std::lgamma(trials - k + 1.0);
        double p = 0;
        for (const auto& [share, q] : {std::pair{0.6, 0.3}, std::pair{0.4, 0.7}}) {
            p += share * std::exp(coefficient + k * std::log(q) + (trials - k) * std::log(1 - q));
        }
        const long count = std::lround(p * cases);
        if (count > 0) {
            table += std::to_string(trials) + " " + std::to_string(k) + " " +
                     std::to_string(count) + "\n";
        }
    }
    return table;
}

/// Every figure of every model a number and every model converged.
void expectNumbersThroughout(const Json& data) {
    for (const Json& model : data["models"]) {
        SCOPED_TRACE(model["classes"].dump());
        EXPECT_EQ(model["status"], "converged");
        for (const char* key :
             {"log_likelihood", "df", "pearson_chi_square", "lr_chi_square", "null_lr_chi_square",
              "aic", "sbc", "abic", "caic", "entropy_r2", "largest_gradient"}) {
            EXPECT_TRUE(model[key].is_number()) << key << " " << model[key].dump();
        }
        for (const Json& estimate : model["estimates"]) {
            EXPECT_TRUE(estimate["prevalence"].is_number());
            EXPECT_TRUE(estimate["probability"].is_number());
        }
        for (const Json& group : model["expected"]) {
            for (const Json& e : group) {
                EXPECT_TRUE(e.is_number());
            }
        }
    }
}

TEST(CellsFits, FortyAndAThousandTrialsAndEightClassesOnTwenty) {
    const std::string dir = cli_test::exampleDir("cells-large", {"twenty_items.dat"});
    e2e::writeFile(dir + "/forty.txt", mixtureTable(40, 400) + mixtureTable(12, 100));
    e2e::writeFile(dir + "/thousand.txt", mixtureTable(1000, 300) + mixtureTable(7, 50));
    const struct {
        std::vector<std::string> arguments;
        int trials;
    } cases[] = {
        {{"forty.txt", "-i", "table", "-c", "1-3"}, 40},
        {{"thousand.txt", "-i", "table", "-c", "1-3"}, 1000},
        {{"twenty_items.dat", "-c", "8"}, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"-f", "json"});
        const e2e::RunResult run = cli_test::fit(dir, arguments);
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        const Json data = cli_test::onlyFile(run.out);
        EXPECT_EQ(data["data"]["trials"], c.trials);
        expectNumbersThroughout(data);
    }
    // The text shows df of a thousand and more whole, within 80 columns.
    const e2e::RunResult text = cli_test::fit(dir, {"thousand.txt", "-i", "table", "-c", "1"});
    ASSERT_EQ(text.exitStatus, 0) << text.err;
    EXPECT_NE(text.out.find("  1006  "), std::string::npos) << text.out;
    std::istringstream lines(text.out);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 80u) << line;
    }
}

TEST(CellsFits, TheSameAnswerOnOneAndEightThreads) {
    const std::string dir = cli_test::exampleDir("cells-threads", {"ratings_missing.csv"});
    for (const char* format : {"json", "csv"}) {
        std::vector<std::string> outputs;
        for (const char* threads : {"1", "8"}) {
            const e2e::RunResult run = cli_test::fit(
                dir, {"ratings_missing.csv", "-i", "ratings", "--id", "case", "-c", "1-3",
                      "--starts", "6", "--bootstrap", "5", "--threads", threads, "-f", format});
            EXPECT_EQ(run.exitStatus, 0) << run.err;
            outputs.push_back(run.out);
        }
        EXPECT_EQ(outputs[0], outputs[1]) << format;
    }
}

// The cells know nothing of more parameters than the trials of their
// largest n: with n of 2 and 3, three classes (five parameters) need fixed
// values even though the cells have 5 degrees of freedom; given two, the
// model is fitted with df 5 - 3.
TEST(CellsFits, DesignsBeyondTheLargestNumberOfTrialsNeedFixedValues) {
    const std::string dir = e2e::makeTempDir("cells-constraints");
    e2e::writeFile(dir + "/t.txt", "3 0 8\n3 1 10\n3 2 5\n3 3 7\n2 0 4\n2 1 6\n2 2 9\n");
    e2e::writeFile(dir + "/three.con", "-1 -1 -1 0.1 -1 0.9\n");
    const e2e::RunResult bare = cli_test::fit(dir, {"t.txt", "-i", "table", "-f", "json"});
    ASSERT_EQ(bare.exitStatus, 0) << bare.err;
    const Json models = cli_test::onlyFile(bare.out)["models"];
    ASSERT_EQ(models.size(), 5u);
    EXPECT_EQ(models[1]["status"], "converged");
    EXPECT_EQ(models[1]["df"], 2);
    for (std::size_t m = 2; m < 5; ++m) {
        EXPECT_EQ(models[m]["status"], "needs constraints") << m;
    }
    const e2e::RunResult fixed =
        cli_test::fit(dir, {"t.txt", "-i", "table", "-c", "3", "-k", "three.con", "-f", "json"});
    ASSERT_EQ(fixed.exitStatus, 0) << fixed.err;
    const Json three = cli_test::onlyFile(fixed.out)["models"][0];
    EXPECT_EQ(three["status"], "converged");
    EXPECT_EQ(three["df"], 2);
    EXPECT_EQ(three["estimates"][0]["probability"], 0.1);
    EXPECT_EQ(three["estimates"][2]["probability"], 0.9);
}

// Ten classes, and a constraint file of seven, on the command line.
TEST(CellsFits, UpToTenClassesWithTheirConstraintFiles) {
    const std::string dir = cli_test::exampleDir("cells-ten", {"twenty_items.dat"});
    e2e::writeFile(dir + "/seven.con", "-1 -1 -1 -1 -1 -1 -1\n0.05 -1 -1 -1 -1 -1 0.95\n");
    const e2e::RunResult run = cli_test::fit(dir, {"twenty_items.dat", "-c", "7,10", "-k",
                                                   "7=seven.con", "--starts", "3", "-f", "json"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const Json models = cli_test::onlyFile(run.out)["models"];
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(models[0]["classes"], 7);
    EXPECT_EQ(models[0]["free_parameters"], 11);
    EXPECT_EQ(models[1]["classes"], 10);
    EXPECT_EQ(models[1]["estimates"].size(), 10u);
    expectNumbersThroughout(cli_test::onlyFile(run.out));
}

TEST(CellsFits, TheClassicMethodIsNotedAndTheAcceleratedOneFits) {
    const std::string dir = cli_test::exampleDir("cells-classic", {"twenty_items.dat"});
    const e2e::RunResult run =
        cli_test::fit(dir, {"twenty_items.dat", "-c", "2", "--classic", "-f", "json"});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err,
              "talven: twenty_items.dat: --classic fits cases that all have the same number of "
              "trials, 3 to 12; these are fitted by the accelerated method\n");
    EXPECT_EQ(cli_test::onlyFile(run.out)["models"][0]["method"], "accelerated");
}

// -o keeps its layout: a refusal naming the data before anything is fitted
// or written.
TEST(CellsFits, TheReportIsRefusedWhereItsLayoutDoesNotHold) {
    const std::string dir = cli_test::exampleDir(
        "cells-report", {"twenty_items.dat", "ratings_missing.csv", "example.dat"});
    const std::string needs =
        ": -o writes the report of cases that all have the same number of trials, 3 to 12, "
        "and of at most 5 classes: ";
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"ratings_missing.csv", "-i", "ratings", "--id", "case"},
         "talven: ratings_missing.csv" + needs + "the cases have from 2 to 5 trials\n"},
        {{"twenty_items.dat"}, "talven: twenty_items.dat" + needs + "every case has 20 trials\n"},
        {{"example.dat", "-c", "6"}, "talven: example.dat" + needs + "6 classes are asked for\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"-o", "report.txt", "--posterior", "post.csv"});
        const e2e::RunResult run = cli_test::fit(dir, arguments);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(e2e::fileExists(dir + "/report.txt"));
        EXPECT_FALSE(e2e::fileExists(dir + "/post.csv"));
    }
}

}  // namespace

// The figures in the users' terms through `talven fit`: the text's rules
// table, the rules' CSV beside the JSON, intervals of the estimates that
// stay in 0..1 (a profile interval at a bound), and the options' refusals.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "e2e/cli_fixture.h"

namespace {

using cli_test::Json;

/// The lines of a text.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The example's two classes: "2 or more of 4" is the best rule, sensitivity
// 0.946 and specificity 0.914 with their intervals, and the kappas; every
// line within 80 columns.
TEST(DecisionRules, TheTextShowsTheRulesOfTheLowestSbc) {
    const std::string dir = cli_test::exampleDir("rules-text", {"example.dat"});
    const e2e::RunResult run = cli_test::fit(dir, {"example.dat", "-c", "1-2"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.out.find("2 classes: decision rules \"k or more of 4 positive\"\n"
                           "  positive: class 2, prevalence 0.480 (0.340, 0.623)\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\n*2  0.946 (0.852, 0.981)  0.914 (0.770, 0.971)  0.911  0.948"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Fleiss' kappa of the data: 0.386 (se 0.055); of 2 classes: 0.384"),
              std::string::npos);
    EXPECT_EQ(run.out.find("1 class: no decision rules"), std::string::npos);
    for (const std::string& line : linesOf(run.out)) {
        EXPECT_LE(line.size(), 80u) << line;
    }
    const e2e::RunResult all = cli_test::fit(dir, {"example.dat", "-c", "1-2", "--rules", "all"});
    EXPECT_NE(all.out.find("1 class: no decision rules: a model of one class has no positive "
                           "class\n"),
              std::string::npos);
}

// The CSV of --rules-csv holds the JSON's rules, a row per model and k, in
// the same digits; with --prevalence the predictive values at it too.
TEST(DecisionRules, TheRulesCsvHoldsTheJsonRules) {
    const std::string dir = cli_test::exampleDir("rules-csv", {"example.dat"});
    const e2e::RunResult run =
        cli_test::fit(dir, {"example.dat", "-c", "1-2", "--prevalence", "0.1", "--rules-csv",
                            "rules.csv", "-f", "json"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const Json model = cli_test::onlyFile(run.out)["models"][1];
    const std::vector<std::string> csv = linesOf(e2e::readFile(dir + "/rules.csv"));
    ASSERT_EQ(csv.size(), 5u);  // the header and k = 1..4 of 2 classes
    EXPECT_EQ(csv[0].rfind("file,classes,positive_classes,trials,at_least,sensitivity,", 0), 0u);
    const Json& rule = model["decision_rules"][1];
    EXPECT_EQ(rule["at_least"], 2);
    EXPECT_EQ(rule["best"], true);
    EXPECT_EQ(csv[2].rfind("example.dat,2,2,4,2," + rule["sensitivity"].dump() + ",", 0), 0u)
        << csv[2];
    EXPECT_NE(csv[2].find("," + rule["ppv_given"].dump() + ","), std::string::npos);
    const double se = rule["sensitivity"];
    const double sp = rule["specificity"];
    EXPECT_NEAR(rule["ppv_given"].get<double>(), 0.1 * se / (0.1 * se + 0.9 * (1 - sp)), 1e-15);
    EXPECT_EQ(model["positive_classes"], Json::array({2}));
    EXPECT_TRUE(cli_test::onlyFile(run.out)["models"][0]["decision_rules"].is_null());
}

// The twelve-item test's four classes: the Wald interval of class 1's
// prevalence, estimate - 1.96 se, is below 0; its logit interval is not, and
// class 1's probability on 0 has the profile likelihood's interval from 0.
TEST(DecisionRules, IntervalsOfTheEstimatesStayInTheUnitInterval) {
    const std::string dir = cli_test::exampleDir("rules-intervals", {"twelve_items.dat"});
    const e2e::RunResult run = cli_test::fit(dir, {"twelve_items.dat", "-c", "3-4", "-f", "json"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const Json file = cli_test::onlyFile(run.out);
    const Json& estimates = file["models"][1]["estimates"];
    const Json& first = estimates[0];
    EXPECT_LT(first["prevalence"].get<double>() - 1.96 * first["prevalence_se"].get<double>(), 0);
    EXPECT_GT(first["prevalence_ci"][0].get<double>(), 0);
    EXPECT_EQ(first["probability_ci_method"], "profile");
    EXPECT_EQ(first["probability_ci"][0], 0.0);
    for (const Json& e : estimates) {
        for (const char* name : {"prevalence_ci", "probability_ci"}) {
            ASSERT_TRUE(e[name].is_array()) << name;
            EXPECT_GE(e[name][0].get<double>(), 0);
            EXPECT_LE(e[name][1].get<double>(), 1);
        }
    }
}

TEST(DecisionRules, BadOptionsAreUsageErrors) {
    const std::string dir = cli_test::exampleDir("rules-refused", {"example.dat"});
    const e2e::RunResult run = cli_test::fit(dir, {"example.dat", "--prevalence", "2"});
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_NE(run.err.find("talven: --prevalence: 2 is not a prevalence (above 0 and below 1)"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.out, "");
}

}  // namespace

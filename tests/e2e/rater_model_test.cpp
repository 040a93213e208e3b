// talven fit --model: the rater-specific model of ratings beside the
// equal-accuracy one, its test of equal accuracy, its fields in every
// format, rater constraint files, the same answer on any number of
// threads, and the refusal of data that hold no raters.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "cli_fixture.h"
#include "e2e_support.h"

namespace {

using cli_test::Json;

// Every run of the ratings example goes through here. The input arguments come first and the
// test's own options after them, so a test states only what it varies. The refusal test calls
// cli_test::fit directly, because its inputs are not ratings.csv.
e2e::RunResult fitRatings(const std::string& dir, std::vector<std::string> extra) {
    std::vector<std::string> arguments = {"ratings.csv", "-i", "ratings", "--id", "case"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return cli_test::fit(dir, arguments);
}

TEST(RaterModel, BothFamiliesSideBySideWithTheTestOfEqualAccuracy) {
    const std::string dir = cli_test::exampleDir("raters-both", {"ratings.csv"});
    const e2e::RunResult run =
        fitRatings(dir, {"--model", "both", "-c", "1-3", "-f", "json", "--starts", "5"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    // Kept as a named object because models, equal, raters and test below are all references into
    // it.
    const Json data = cli_test::onlyFile(run.out);
    const Json& models = data["models"];
    ASSERT_EQ(models.size(), 6u);
    for (std::size_t i = 0; i < models.size(); ++i) {
        // Models come in pairs by number of classes, equal before raters: i = 3 gives 3 / 2 + 1 =
        // 2 classes and an odd index, so the rater-specific one. Indexes 2, 3 and 5 below rely on
        // this order.
        EXPECT_EQ(models[i]["classes"], static_cast<int>(i / 2 + 1));
        EXPECT_EQ(models[i]["model"], i % 2 == 0 ? "equal" : "raters");
    }
    const Json& equal = models[2];
    const Json& raters = models[3];
    // Both log likelihoods are of the rating patterns: the equal model's is
    // its score log L less the cases' ln C(4, k).
    EXPECT_LT(equal["log_likelihood"].get<double>(), equal["score_log_likelihood"].get<double>());
    EXPECT_TRUE(raters["score_log_likelihood"].is_null());
    const Json& test = raters["equal_accuracy_test"];
    // Recomputed from the two reported log likelihoods, which ties the statistic to this pair of
    // models and not only to the known value in the next check.
    EXPECT_NEAR(
        test["lr"].get<double>(),
        2 * (raters["log_likelihood"].get<double>() - equal["log_likelihood"].get<double>()), 1e-6);
    EXPECT_NEAR(test["lr"].get<double>(), 8.8275, 1e-3);
    // The two-class rater model has 1 free prevalence and 2 x 4 probabilities, 9 in all; the equal
    // one has 1 + 2 = 3. The difference is 6.
    EXPECT_EQ(test["df"], 6);
    // The upper tail of chi-square on 6 df: with x = 8.8275 / 2 = 4.414, exp(-x) (1 + x + x^2 / 2)
    // = 0.0121 x 15.15 = 0.1835.
    EXPECT_NEAR(test["p"].get<double>(), 0.1835, 1e-3);
    // Null because this run asks for no bootstrap; the thread test below covers the filled field.
    EXPECT_TRUE(test["bootstrap_p"].is_null());
    EXPECT_FALSE(equal.contains("equal_accuracy_test"));
    EXPECT_FALSE(equal.contains("rater_probabilities"));
    EXPECT_EQ(raters["raters"], Json({"rater_a", "rater_b", "rater_c", "rater_d"}));
    ASSERT_EQ(raters["rater_probabilities"].size(), 2u);
    EXPECT_EQ(raters["rater_probabilities"][1].size(), 4u);
    EXPECT_EQ(raters["rater_standard_errors"][0].size(), 4u);
    // One residual for each pair of raters: 4 x 3 / 2 = 6.
    EXPECT_EQ(raters["bivariate_residuals"].size(), 6u);
    EXPECT_EQ(raters["rater_accuracy"]["positive_class"], 2);
    // Every estimate's interval around it, within 0..1, by the logit.
    const auto expectAround = [](const Json& interval, double estimate) {
        // A failed ASSERT leaves only this lambda, not the test. It guards the indexing below, and
        // the caller goes on to its next estimate.
        ASSERT_EQ(interval.size(), 2u) << interval;
        EXPECT_GT(interval[0].get<double>(), 0);
        EXPECT_LT(interval[0].get<double>(), estimate);
        EXPECT_GT(interval[1].get<double>(), estimate);
        EXPECT_LT(interval[1].get<double>(), 1);
    };
    for (const Json& estimate : raters["estimates"]) {
        expectAround(estimate["prevalence_ci"], estimate["prevalence"].get<double>());
        EXPECT_EQ(estimate["prevalence_ci_method"], "logit");
    }
    for (std::size_t j = 0; j < 2; ++j) {
        for (std::size_t r = 0; r < 4; ++r) {
            expectAround(raters["rater_probabilities_ci"][j][r],
                         raters["rater_probabilities"][j][r].get<double>());
            EXPECT_EQ(raters["rater_probabilities_ci_method"][j][r], "logit");
        }
    }
    for (const Json& rater : raters["rater_accuracy"]["raters"]) {
        expectAround(rater["sensitivity_ci"], rater["sensitivity"].get<double>());
        expectAround(rater["specificity_ci"], rater["specificity"].get<double>());
    }
    double observed = 0;
    double expected = 0;
    for (const Json& pattern : raters["patterns"]) {
        observed += pattern["observed"].get<double>();
        expected += pattern["expected"].get<double>();
    }
    EXPECT_EQ(observed, 100);
    // Only an upper bound: the expected counts reach 100 over all 16 possible patterns of four
    // two-way ratings, so a list that omits some adds up to less. The 1e-9 allows for rounding in
    // the sum.
    EXPECT_LE(expected, 100 + 1e-9);
    EXPECT_EQ(raters["free_parameters"], 9);
    // Three classes of four raters: 14 parameters of rank 13.
    EXPECT_EQ(models[5]["status"], "needs constraints");
    // Counting alone would not show the problem, since 14 parameters are fewer than the 15 free
    // frequencies of 16 patterns. The rank, one short of 14, does.
    EXPECT_EQ(models[5]["information_rank"], 13);
}

TEST(RaterModel, TheTextTableFitsEightyColumnsAndTheCsvHasTheTest) {
    const std::string dir = cli_test::exampleDir("raters-text", {"ratings.csv"});
    const e2e::RunResult text = fitRatings(dir, {"--model", "both", "-c", "1-2", "--starts", "3"});
    ASSERT_EQ(text.exitStatus, 0) << text.err;
    std::istringstream lines(text.out);
    for (std::string line; std::getline(lines, line);) {
        // The length is in bytes and without the newline, which getline removes.
        EXPECT_LE(line.size(), 80u) << line;
    }
    // The same statistic as in the JSON test, 8.8275 and 0.1835, rounded to three decimals.
    EXPECT_NE(text.out.find("equal accuracy: LR = 8.828 on 6 df, p = 0.184"), std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("rater_a   rater_b   rater_c   rater_d"), std::string::npos);
    const e2e::RunResult csv =
        fitRatings(dir, {"--model", "both", "-c", "2", "--starts", "3", "-f", "csv"});
    ASSERT_EQ(csv.exitStatus, 0) << csv.err;
    // The commas at both ends make the match cover whole column names, next to each other and in
    // this order.
    EXPECT_NE(csv.out.find(",equal_accuracy_lr,equal_accuracy_df,equal_accuracy_p,"),
              std::string::npos);
    EXPECT_NE(csv.out.find(",raters,"), std::string::npos);
}

TEST(RaterModel, AConstraintFileFixesARatersProbability) {
    const std::string dir = cli_test::exampleDir("raters-fixed", {"ratings.csv"});
    e2e::writeFile(dir + "/reference.csv", "class,rater,value\n1,rater_d,0\n");
    // The 2= prefix ties the file to the two-class model.
    const e2e::RunResult run = fitRatings(dir, {"--model", "raters", "-c", "2", "-k",
                                                "2=reference.csv", "-f", "json", "--starts", "3"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const Json model = cli_test::onlyFile(run.out)["models"][0];
    EXPECT_EQ(model["model"], "raters");
    // One less than the 9 of the unconstrained two-class model, as the fixed probability is no
    // longer estimated.
    EXPECT_EQ(model["free_parameters"], 8);
    // Class 1 and rater_d in the file become indexes 0 and 3 here: classes count from 1 in the
    // file, and rater_d is the fourth column.
    EXPECT_EQ(model["rater_probabilities"][0][3], 0);
    EXPECT_EQ(model["rater_fixed"][0][3], true);
    // A fixed value has no sampling error, so its standard error and interval are null rather than
    // 0.
    EXPECT_TRUE(model["rater_standard_errors"][0][3].is_null());
    EXPECT_TRUE(model["rater_probabilities_ci"][0][3].is_null());
    EXPECT_FALSE(model.contains("equal_accuracy_test"));
    e2e::writeFile(dir + "/bad.csv", "1,nobody,0\n");
    const e2e::RunResult bad = fitRatings(dir, {"--model", "raters", "-c", "2", "-k", "2=bad.csv"});
    EXPECT_EQ(bad.exitStatus, 1);
    EXPECT_NE(bad.err.find("bad.csv:1: no rater \"nobody\" in the ratings"), std::string::npos)
        << bad.err;
}

TEST(RaterModel, TheSameAnswerOnOneAndFourThreads) {
    const std::string dir = cli_test::exampleDir("raters-threads", {"ratings.csv"});
    const std::vector<std::string> options = {"--model", "both",     "-c", "1-2",         "-f",
                                              "json",    "--starts", "4",  "--bootstrap", "9"};
    std::vector<std::string> one = options;
    one.insert(one.end(), {"--threads", "1"});
    std::vector<std::string> four = options;
    four.insert(four.end(), {"--threads", "4"});
    const e2e::RunResult a = fitRatings(dir, one);
    const e2e::RunResult b = fitRatings(dir, four);
    ASSERT_EQ(a.exitStatus, 0) << a.err;
    // Compares the whole text, so a difference in the order of fields or the last printed digit
    // fails too.
    EXPECT_EQ(a.out, b.out);
    const Json test = cli_test::onlyFile(a.out)["models"][3]["equal_accuracy_test"];
    EXPECT_EQ(test["replicates"], 9);
    // The p-value is (r + 1) / (B + 1), where r replicates reach the observed statistic. With B =
    // 9 the smallest possible value is 1 / 10.
    EXPECT_GE(test["bootstrap_p"].get<double>(), 0.1);
}

TEST(RaterModel, CountsAndTablesAreRefusedBeforeAnyFit) {
    const std::string dir = cli_test::exampleDir("raters-refused", {"example.dat"});
    e2e::writeFile(dir + "/table.txt", "2 1 3\n");
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"example.dat", "--model", "raters"},
                                               {"table.txt", "-i", "table", "--model", "both"}}) {
        const e2e::RunResult run = cli_test::fit(dir, arguments);
        // Status 2 marks a request that cannot apply to this input, unlike the 1 for a faulty
        // constraint file above.
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_NE(run.err.find("the rater-specific model needs ratings, one column per rater"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(run.out, "");
    }
    // The data here hold no raters either, yet the message is about the option's value: an unknown
    // model name is reported ahead of the mismatch with the data.
    const e2e::RunResult unknown = cli_test::fit(dir, {"example.dat", "--model", "free"});
    EXPECT_EQ(unknown.exitStatus, 2);
    EXPECT_NE(unknown.err.find("--model: \"free\" is not equal, raters or both"), std::string::npos)
        << unknown.err;
}

}  // namespace

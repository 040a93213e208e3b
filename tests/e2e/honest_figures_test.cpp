// The figures of `talven fit` that scripts read: exact tail probabilities,
// every statistic in double, degenerate solutions named in every format, a
// usual start flagged only beyond the stop rule's slack, and the BLRT only
// between nested models.

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e/cli_fixture.h"
#include "e2e/e2e_support.h"

namespace {

using Json = nlohmann::json;

Json jsonOf(const e2e::RunResult& run) {
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    return cli_test::onlyFile(run.out);
}

TEST(HonestFigures, TailsAndNullModelToFullPrecision) {
    const std::string dir = cli_test::exampleDir("figures-tails", {"rugged.dat"});
    const Json json = jsonOf(cli_test::fit(dir, {"rugged.dat", "-c", "1-2", "-f", "json"}));
    const Json& one = json["models"][0];
    const Json& two = json["models"][1];
    // The two-class LR chi-square 56.982 on 9 df: about 5.1e-9, not 0.
    EXPECT_NEAR(two["lr_p"].get<double>(), 5.0937e-9, 0.0001e-9);
    EXPECT_GT(two["pearson_p"].get<double>(), 0.0);
    // One class: the tail of 1022.6 on 11 df lies near 1e-212.
    EXPECT_GT(one["lr_p"].get<double>(), 1e-213);
    EXPECT_LT(one["lr_p"].get<double>(), 1e-211);
    // The null model is the one-class model: in double the two agree to
    // the rounding of their sums, not to single precision's 7 digits.
    const double null = two["null_lr_chi_square"];
    EXPECT_NEAR(null, one["lr_chi_square"].get<double>(), 1e-11 * null);
    EXPECT_EQ(null, one["null_lr_chi_square"].get<double>());
    EXPECT_DOUBLE_EQ(two["normed_fit_index"].get<double>(),
                     (null - two["lr_chi_square"].get<double>()) / null);
}

TEST(HonestFigures, RuggedDegenerateSolutionsNamedInEveryFormat) {
    const std::string dir = cli_test::exampleDir("figures-rugged", {"rugged.dat"});
    const Json json =
        jsonOf(cli_test::fit(dir, {"rugged.dat", "-c", "1-5", "-f", "json", "--classic"}));
    const Json& models = json["models"];
    ASSERT_EQ(models.size(), 5u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(models[i]["warnings"], Json::array()) << i + 1;
        EXPECT_EQ(models[i]["warning_codes"], Json::array()) << i + 1;
        EXPECT_EQ(models[i]["standard_errors"], "ok") << i + 1;
        EXPECT_TRUE(models[i]["standard_errors_note"].is_null()) << i + 1;
        EXPECT_LT(models[i]["condition_number"].get<double>(), 1e8) << i + 1;
    }
    const Json& four = models[3];
    EXPECT_EQ(four["status"], "converged");
    EXPECT_EQ(four["warnings"], Json::array({"classes 2 and 3 coincide (P(positive) 0.2189 and "
                                             "0.2195): the fit is no better than 3 classes"}));
    EXPECT_EQ(four["warning_codes"], Json::array({"classes_coincide"}));
    const Json& five = models[4];
    EXPECT_EQ(five["status"], "converged");
    EXPECT_EQ(five["standard_errors"], "failed");
    const std::string note = five["standard_errors_note"];
    EXPECT_EQ(note.rfind("standard errors failed: the variance of ", 0), 0u) << note;
    ASSERT_EQ(five["warnings"].size(), 2u);
    EXPECT_EQ(five["warnings"][1], note);
    // A code beside each warning, in its place.
    ASSERT_EQ(five["warning_codes"].size(), 2u);
    EXPECT_EQ(five["warning_codes"][1].get<std::string>().rfind("errors_variance_", 0), 0u);

    // JSON lines carry the same list; CSV joins it in one cell.
    const e2e::RunResult lines =
        cli_test::fit(dir, {"rugged.dat", "-c", "4", "-f", "jsonl", "--classic"});
    EXPECT_EQ(Json::parse(lines.out)["models"][0]["warnings"], four["warnings"]);
    const e2e::RunResult csv =
        cli_test::fit(dir, {"rugged.dat", "-c", "4-5", "-f", "csv", "--classic"});
    EXPECT_NE(csv.out.find(",classes 2 and 3 coincide (P(positive) 0.2189 and 0.2195): the fit "
                           "is no better than 3 classes,ok\n"),
              std::string::npos)
        << csv.out;
    EXPECT_NE(csv.out.find("no better than 4 classes; standard errors failed: "), std::string::npos)
        << csv.out;

    // The text marks each on its own line, within the text width.
    const e2e::RunResult text = cli_test::fit(dir, {"rugged.dat", "-c", "4-5", "--classic"});
    EXPECT_NE(text.out.find("4 classes: estimates (standard errors)\n! warning: classes 2 and 3 "
                            "coincide"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("5 classes: estimates (standard errors failed)\n! warning: "),
              std::string::npos);
    EXPECT_NE(text.out.find("! warning: standard errors failed: the variance of"),
              std::string::npos);
    std::size_t start = 0;
    while (start < text.out.size()) {
        const std::size_t end = text.out.find('\n', start);
        const std::string shown = text.out.substr(start, end - start);
        if (shown.rfind("! ", 0) == 0 || shown.rfind("    ", 0) == 0) {
            EXPECT_LE(shown.size(), 80u) << shown;
        }
        start = end + 1;
    }
}

// Four classes on eight trials end where two of them nearly coincide: the
// inversion gives variances, but the matrix inverted is not negative
// definite, so the standard errors are printed as unreliable, with why.
TEST(HonestFigures, UnreliableStandardErrorsSaySoInEveryFormat) {
    const std::string dir = e2e::makeTempDir("figures-unreliable");
    e2e::writeFile(dir + "/flat.dat", "Eight trials\n9 13 9 3 20 23 22 28 2\n");
    const std::string reason =
        "standard errors unreliable: the matrix of second derivatives is not negative definite "
        "(no strict maximum)";
    const Json model =
        jsonOf(cli_test::fit(dir, {"flat.dat", "-c", "4", "-f", "json", "--classic"}))["models"][0];
    EXPECT_EQ(model["status"], "converged");
    EXPECT_EQ(model["standard_errors"], "unreliable");
    EXPECT_EQ(model["standard_errors_note"], reason);
    EXPECT_FALSE(model["estimates"][0]["prevalence_se"].is_null());
    ASSERT_FALSE(model["warnings"].empty());
    EXPECT_EQ(model["warnings"].back(), reason);
    const e2e::RunResult csv =
        cli_test::fit(dir, {"flat.dat", "-c", "4", "-f", "csv", "--classic"});
    EXPECT_NE(csv.out.find("," + reason + ","), std::string::npos) << csv.out;
    EXPECT_NE(csv.out.find(",unreliable\n"), std::string::npos) << csv.out;
    const e2e::RunResult text = cli_test::fit(dir, {"flat.dat", "-c", "4", "--classic"});
    EXPECT_NE(text.out.find("4 classes: estimates (standard errors unreliable)\n"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("! warning: standard errors unreliable: the matrix of second"),
              std::string::npos)
        << text.out;
}

// Five classes of the twelve-item test end 2e-6 below the best from the
// usual start: the stop rule's slow rise, not another maximum. The distance
// is reported, the flag and the warning are not.
TEST(HonestFigures, UsualStartWithinTheSlackIsNoAlarm) {
    const std::string dir = cli_test::exampleDir("figures-starts", {"twelve_items.dat"});
    const std::vector<std::string> arguments = {"twelve_items.dat", "-c", "5",
                                                "--starts",         "20", "--classic"};
    std::vector<std::string> asJson = arguments;
    asJson.insert(asJson.end(), {"-f", "json", "--classic"});
    const Json model = jsonOf(cli_test::fit(dir, asJson))["models"][0];
    const Json& starts = model["starts"];
    const double distance = starts["standard_start_distance"];
    EXPECT_GT(distance, 0.0);
    EXPECT_LT(distance, 1e-5);
    EXPECT_EQ(starts["standard_start_short"], false);
    const e2e::RunResult text = cli_test::fit(dir, arguments);
    EXPECT_EQ(text.out.find("! warning, 5 classes"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("below best"), std::string::npos) << text.out;
}

// The usual four-class start on rugged.dat ends 0.65 below the best: that is
// another maximum, flagged with what the stop rule explains.
TEST(HonestFigures, UsualStartOnAnotherMaximumIsFlagged) {
    const std::string dir = cli_test::exampleDir("figures-local", {"rugged.dat"});
    const Json model = jsonOf(cli_test::fit(
        dir, {"rugged.dat", "-c", "4", "--starts", "10", "-f", "json", "--classic"}))["models"][0];
    EXPECT_NEAR(model["starts"]["standard_start_distance"].get<double>(), 0.649137, 5e-7);
    EXPECT_EQ(model["starts"]["standard_start_short"], true);
    const e2e::RunResult text =
        cli_test::fit(dir, {"rugged.dat", "-c", "4", "--starts", "10", "--classic"});
    EXPECT_NE(text.out.find("    more than the stop criterion explains ("), std::string::npos)
        << text.out;
}

// Two against three classes of rugged.dat: with nothing fixed, or with the
// two-class model's fixed probability carried over, the smaller model is
// nested and the BLRT is given. A three-class model with other fixed values
// (as many free parameters as the two-class one) is not: no p, a note.
TEST(HonestFigures, BlrtOnlyBetweenNestedModels) {
    const std::string dir = cli_test::exampleDir("figures-blrt", {"rugged.dat"});
    e2e::writeFile(dir + "/two.con", "-1 -1\n0.05 -1\n");
    e2e::writeFile(dir + "/three.con", "-1 -1 -1\n0.05 -1 -1\n");
    e2e::writeFile(dir + "/other.con", "-1 -1 -1\n0.05 -1 0.95\n");
    struct Case {
        const char* name;
        std::vector<std::string> constraints;
        bool nested;
    };
    const Case cases[] = {
        {"both free", {}, true},
        {"fixed value carried over", {"-k", "2=two.con", "-k", "3=three.con"}, true},
        {"other fixed values", {"-k", "3=other.con"}, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"rugged.dat", "-c", "2-3", "--bootstrap",
                                              "4",          "-f", "json"};
        arguments.insert(arguments.end(), c.constraints.begin(), c.constraints.end());
        const Json models = jsonOf(cli_test::fit(dir, arguments))["models"];
        const Json& bootstrap = models[1]["bootstrap"];
        EXPECT_EQ(bootstrap["blrt_p"].is_null(), !c.nested) << c.name;
        if (c.nested) {
            EXPECT_TRUE(bootstrap["blrt_note"].is_null()) << c.name;
        } else {
            EXPECT_EQ(bootstrap["blrt_note"],
                      "the model of 2 classes is not nested in this one (their fixed values "
                      "differ)");
        }
        EXPECT_EQ(models[0]["bootstrap"]["blrt_note"], "no converged model of 1 class") << c.name;
    }
    const e2e::RunResult text =
        cli_test::fit(dir, {"rugged.dat", "-c", "2-3", "--bootstrap", "4", "-k", "3=other.con"});
    EXPECT_NE(text.out.find("  3 classes: no BLRT p: the model of 2 classes is not nested"),
              std::string::npos)
        << text.out;
}

}  // namespace

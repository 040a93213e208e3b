// The formats of `talven fit` read back as their readers would: CSV by an
// RFC 4180 parser, JSON numbers exactly, the text within 100 columns.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/cli_fixture.h"

namespace {

using cli_test::Json;
using cli_test::parseCsv;
using Table = cli_test::CsvTable;

TEST(OutputFormats, CsvReadsBackAsTheJsonFields) {
    // A file name with a comma and a quote, and an error status with quotes:
    // both must come back whole.
    const std::string dir = e2e::makeTempDir("cli-csv");
    e2e::copyExample("example.dat", dir);
    e2e::writeFile(dir + "/a,\"b\".dat", e2e::readFile(dir + "/example.dat"));
    e2e::writeFile(dir + "/zero.con", "-1\n0\n");
    const std::vector<std::string> arguments = {"example.dat", "a,\"b\".dat", "-c",       "1-3",
                                                "-k",          "1=zero.con",  "--starts", "0"};
    std::vector<std::string> csvArguments = arguments;
    csvArguments.insert(csvArguments.end(), {"-f", "csv"});
    const e2e::RunResult csv = cli_test::fit(dir, csvArguments);
    ASSERT_EQ(csv.exitStatus, 0) << csv.err;
    std::vector<std::string> jsonArguments = arguments;
    jsonArguments.insert(jsonArguments.end(), {"-f", "json"});
    const Json json = Json::parse(cli_test::fit(dir, jsonArguments).out);

    const Table table = parseCsv(csv.out);
    ASSERT_EQ(table.size(), 1u + 2 * 3);
    const std::vector<std::string>& header = table[0];
    EXPECT_EQ(header.front(), "file");
    EXPECT_EQ(header[1], "classes");
    EXPECT_EQ(header.back(), "standard_errors");
    for (std::size_t row = 1; row < table.size(); ++row) {
        ASSERT_EQ(table[row].size(), header.size());
        const Json& file = json[(row - 1) / 3];
        const Json& model = file["models"][(row - 1) % 3];
        EXPECT_EQ(table[row][0], file["data"]["file"]);
        for (std::size_t column = 1; column < header.size(); ++column) {
            const Json& value = model[header[column]];
            const std::string& cell = table[row][column];
            if (value.is_null()) {
                EXPECT_EQ(cell, "") << header[column];
            } else if (value.is_string()) {
                EXPECT_EQ(cell, value.get<std::string>()) << header[column];
            } else if (value.is_array()) {
                // A list of words (the warnings) joined in one cell.
                std::string joined;
                for (const Json& item : value) {
                    joined += (joined.empty() ? "" : "; ") + item.get<std::string>();
                }
                EXPECT_EQ(cell, joined) << header[column];
            } else {
                // The same double, in both formats read back exactly.
                EXPECT_EQ(std::stod(cell), value.get<double>()) << header[column];
            }
        }
    }
    EXPECT_EQ(table[1][2], "Observed score impossible under the fixed values: \"score 1\"");
    EXPECT_EQ(table[6][0], "a,\"b\".dat");
    EXPECT_EQ(table[6][2], "needs constraints");
}

TEST(OutputFormats, PosteriorRowsPerModelAndScore) {
    const std::string dir = cli_test::exampleDir("cli-posterior", {"example.dat"});
    const e2e::RunResult run =
        cli_test::fit(dir, {"example.dat", "--posterior", "post.csv", "-f", "json"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const Json json = cli_test::onlyFile(run.out);
    const Table table = parseCsv(e2e::readFile(dir + "/post.csv"));
    // A class column for each class of the largest model fitted (C = 2: the
    // others need constraints), and the file on every row.
    const std::vector<std::string> header = {
        "file", "classes", "score", "count", "class_1", "class_2", "most_likely_class"};
    ASSERT_FALSE(table.empty());
    EXPECT_EQ(table[0], header);
    ASSERT_EQ(table.size(), 1u + 2 * 5);  // C = 1 and 2 are fitted, scores 0..4
    for (std::size_t row = 1; row < table.size(); ++row) {
        ASSERT_EQ(table[row].size(), header.size());
        EXPECT_EQ(table[row][0], "example.dat");
        const int classes = std::stoi(table[row][1]);
        const int score = std::stoi(table[row][2]);
        EXPECT_EQ(classes, row <= 5 ? 1 : 2);
        EXPECT_EQ(score, static_cast<int>((row - 1) % 5));
        EXPECT_EQ(std::stod(table[row][3]), json["data"]["counts"][score].get<double>());
        const Json& probabilities = json["models"][classes - 1]["classification"][score];
        double sum = 0;
        for (int j = 1; j <= 2; ++j) {
            const std::string& cell = table[row][3 + j];
            if (j > classes) {
                EXPECT_EQ(cell, "");
                continue;
            }
            EXPECT_EQ(std::stod(cell), probabilities[j - 1].get<double>());
            sum += std::stod(cell);
        }
        EXPECT_NEAR(sum, 1, 1e-12);
    }
    // The low scores belong to the class of the low probability, the high
    // ones to the other (the classification screen shows the same).
    EXPECT_EQ(table[6].back(), "1");
    EXPECT_EQ(table[10].back(), "2");
}

TEST(OutputFormats, JsonNullWherePValuesDoNotExist) {
    // C = 2 on three trials leaves df = 0: no p values.
    const std::string dir = cli_test::exampleDir("cli-null", {"example.dat"});
    const e2e::RunResult run =
        cli_test::fit(dir, {"example.dat", "-n", "3", "-c", "2", "-f", "json"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const Json model = cli_test::onlyFile(run.out)["models"][0];
    EXPECT_EQ(model["df"], 0);
    EXPECT_TRUE(model["pearson_p"].is_null());
    EXPECT_TRUE(model["lr_p"].is_null());
    EXPECT_EQ(cli_test::onlyFile(run.out)["data"]["counts"].size(), 4u);
}

/// The lines of a text, without their LF.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        lines.push_back(text.substr(at, end - at));
    }
    return lines;
}

TEST(OutputFormats, TextFitsEightyColumnsAndMarksTheLowestSbc) {
    const std::string dir = cli_test::exampleDir("cli-text", {"twelve_items.dat"});
    const e2e::RunResult run = cli_test::fit(dir, {"twelve_items.dat"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const Json json =
        cli_test::onlyFile(cli_test::fit(dir, {"twelve_items.dat", "-f", "json"}).out);
    int lowest = 0;
    for (int c = 1; c < 5; ++c) {
        if (json["models"][c]["sbc"] < json["models"][lowest]["sbc"]) {
            lowest = c;
        }
    }
    const std::vector<std::string> lines = linesOf(run.out);
    ASSERT_GT(lines.size(), 16u);
    for (const std::string& line : lines) {
        EXPECT_LE(line.size(), 80u) << line;
    }
    EXPECT_EQ(lines[0],
              "twelve_items.dat  \"Twelve-item screening test, 400 pupils\"  N = 12  cases = 400");
    // The fit table, then below it the table of the criteria: both mark the
    // lowest SBC.
    EXPECT_EQ(lines[2].substr(0, 11), " C  status ");
    EXPECT_NE(lines[2].find("LR chi2"), std::string::npos) << lines[2];
    EXPECT_NE(lines[2].find("Pearson"), std::string::npos) << lines[2];
    EXPECT_EQ(lines[10].substr(0, 7), " C     ");
    EXPECT_NE(lines[10].find("SBC"), std::string::npos) << lines[10];
    for (int c = 1; c <= 5; ++c) {
        const std::string& row = lines[2 + c];
        const std::string& criteria = lines[10 + c];
        EXPECT_EQ(row[0], c - 1 == lowest ? '*' : ' ') << row;
        EXPECT_EQ(criteria[0], row[0]) << criteria;
        EXPECT_EQ(row[1], static_cast<char>('0' + c)) << row;
        EXPECT_EQ(criteria[1], row[1]) << criteria;
        EXPECT_NE(row.find("converged"), std::string::npos) << row;
        // The row's SBC, as one decimal.
        char sbc[32];
        std::snprintf(sbc, sizeof sbc, " %.1f ", json["models"][c - 1]["sbc"].get<double>());
        EXPECT_NE(criteria.find(sbc), std::string::npos) << criteria;
    }
    // p values too small for three decimals say so; the one class's
    // prevalence is 1 by definition.
    EXPECT_NE(lines[3].find("<0.001"), std::string::npos) << lines[3];
    EXPECT_NE(run.out.find("\n      1  1.0000 fixed       0.3990 (0.0071)\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\n3 classes: estimates (standard errors)\n"), std::string::npos);
}

TEST(OutputFormats, WideFiguresKeepTheTextWithinEightyColumnsAndAligned) {
    // Billions of cases: log L, the chi-squares and the criteria have ten
    // and more digits before the point.
    const std::string dir = e2e::makeTempDir("cli-wide");
    e2e::writeFile(dir + "/huge.dat",
                   "A census of billions with a title long enough to reach past the last column\n"
                   "3000000000 2000000000 1500000000 2000000000 1500000000\n");
    const e2e::RunResult run = cli_test::fit(dir, {"huge.dat", "-c", "1-2", "--starts", "2"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const std::vector<std::string> lines = linesOf(run.out);
    for (const std::string& line : lines) {
        EXPECT_LE(line.size(), 80u) << line;
    }
    // Every row of the two tables as long as its heading: each right-aligned
    // figure ends under the end of its heading's column.
    std::vector<std::size_t> headings;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind(" C  ", 0) == 0) {
            headings.push_back(i);
        }
    }
    ASSERT_EQ(headings.size(), 3u) << run.out;  // the fit, the criteria, the starts
    for (const std::size_t heading : headings) {
        ASSERT_GT(lines.size(), heading + 2) << run.out;
        for (std::size_t row = heading + 1; row <= heading + 2; ++row) {
            EXPECT_EQ(lines[row].size(), lines[heading].size()) << lines[heading] << "\n"
                                                                << lines[row];
        }
    }
}

// A title with terminal controls is shown with them escaped: nothing of it
// changes the colours or the screen of the terminal the text is read on.
TEST(OutputFormats, TextShowsControlBytesOfTheTitleEscaped) {
    const std::string dir = e2e::makeTempDir("cli-text-escape");
    e2e::writeFile(dir + "/red.dat", "\x1b[31mRed\x1b[2J\x07 title\r\n30 20 15 20 15\r\n");
    const e2e::RunResult run = cli_test::fit(dir, {"red.dat", "-c", "1", "-f", "text"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')),
              "red.dat  \"\\x1b[31mRed\\x1b[2J\\x07 title\"  N = 4  cases = 100");
    for (const char c : run.out) {
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte != 0x7f)) << int{byte};
    }
}

}  // namespace

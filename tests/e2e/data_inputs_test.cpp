// The forms of data of `talven fit` run for real: a ratings file and a
// trials table with one number of trials give the answer of the counts they
// aggregate to; the rows without a rating in every output; the posterior of
// each case; what is read of a counts file other than it looks; and every
// refusal of the data with its whole message, nothing written.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "e2e/cli_fixture.h"

namespace {

using cli_test::Json;

/// The title of example.dat, given to the other forms so that every answer
/// carries it.
constexpr const char* EXAMPLE_TITLE = "Four raters, clinic sample";

/// example.dat's 100 cases as a trials table, one score split over two rows
/// (they add up) and a header.
constexpr const char* EXAMPLE_TABLE =
    "trials,positives,cases\n4,0,30\n4,1,12\n4,2,15\n4,1,8\n4,3,20\n4,4,15\n";

/// Every occurrence of from in text replaced by to; how many there were.
int replaceAll(std::string& text, const std::string& from, const std::string& to) {
    // Counting the replacements lets a caller assert that a text occurred exactly as often as it
    // expects; a caller that doesn't care may ignore the result.
    int count = 0;
    // The search goes on behind the text just put in, so a replacement that itself contains from
    // is not replaced again and the loop ends even when from and to are equal. from must not be
    // empty: an empty string is found at any position.
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
        ++count;
    }
    return count;
}

/// The JSON of a data file with the file's name as example.dat's and, for
/// ratings, the rows without a rating (0 here) as the null of a counts file:
/// the only places where the answers may differ.
std::string asCountsJson(std::string json, const std::string& file, int modelsWithoutRating) {
    // Exactly one occurrence is demanded, so an answer that names its file twice, or not at all,
    // fails here. The check is not fatal: the text is still returned and the caller's comparison
    // shows the difference.
    EXPECT_EQ(replaceAll(json, "\"file\": \"" + file + "\"", "\"file\": \"example.dat\""), 1);
    // The number replaced is checked as well. Ratings fitted with 1 to 3 classes have the 0 once
    // per model, so 3 is expected; for a table 0 is expected, which means that its answer has to
    // carry the null already.
    EXPECT_EQ(replaceAll(json, "\"cases_without_rating\": 0,", "\"cases_without_rating\": null,"),
              modelsWithoutRating);
    return json;
}

// The counts file's answer is the baseline, and the other forms have to match it as text, digit
// for digit, once the file name and the null are aligned. Comparing strings rather than parsed
// values also catches a change in the order of keys or in the way numbers are written.
TEST(DataInputs, RatingsAndTablesOfOneNumberOfTrialsGiveTheJsonOfTheirCounts) {
    // example.con has to be copied too, because the options below name it.
    const std::string dir =
        cli_test::exampleDir("inputs-same", {"example.dat", "example.con", "ratings.csv"});
    e2e::writeFile(dir + "/table.csv", EXAMPLE_TABLE);
    // One list serves every run of this test, since any option that differed could change the
    // JSON. The seed is fixed because the answers, bootstrap included, are compared as equal text.
    const std::vector<std::string> options = {
        "-c", "1-3",    "-k", "3=example.con", "-f", "json",    "--starts",
        "2",  "--seed", "9",  "--bootstrap",   "3",  "--title", EXAMPLE_TITLE};
    // The arguments are taken by value, so the shared options are appended to a copy. The data
    // file and its form come first and the options follow.
    auto run = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.end(), options.begin(), options.end());
        const e2e::RunResult result = cli_test::fit(dir, arguments);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.err, "");
        return result.out;
    };
    const std::string counts = run({"example.dat"});
    // A fatal check, because asCountsJson rewrites the other answers to this very spelling. Were
    // the counts' answer to write it otherwise, the comparisons below would fail with a far less
    // telling difference.
    ASSERT_NE(counts.find("\"cases_without_rating\": null,"), std::string::npos) << counts;
    // The ratings' answer goes through two adjustments before it is compared: first the file name
    // and the three nulls, then withScoreLikelihoods, which is also given the counts' JSON. The
    // table's answer below gets the first one alone and must otherwise match as it stands.
    EXPECT_EQ(
        cli_test::withScoreLikelihoods(
            asCountsJson(run({"ratings.csv", "-i", "ratings", "--id", "case"}), "ratings.csv", 3),
            counts),
        counts);
    EXPECT_EQ(asCountsJson(run({"table.csv", "-i", "table"}), "table.csv", 0), counts);
    // The same read from standard input, named "-".
    std::vector<std::string> fromInput = {"-", "-i", "ratings", "--id", "case"};
    // The run helper above passes no standard input, so the options are appended by hand here.
    fromInput.insert(fromInput.end(), options.begin(), options.end());
    // The bytes of ratings.csv are fed in unchanged, so the file's name in the JSON, "-", is what
    // asCountsJson has to replace this time.
    const e2e::RunResult input =
        cli_test::fitWithInput(dir, fromInput, e2e::readFile(dir + "/ratings.csv"));
    ASSERT_EQ(input.exitStatus, 0) << input.err;
    EXPECT_EQ(cli_test::withScoreLikelihoods(asCountsJson(input.out, "-", 3), counts), counts);
}

/// The ratings of text (a header, then rows of a case's id and 0s and 1s,
/// comma separated) written again: header as given, cells separated by sep,
/// each 0 as zero and each 1 as one, every line ended by end.
std::string respelled(const std::string& text, const std::string& sep, const std::string& header,
                      const std::string& zero, const std::string& one, const std::string& end) {
    // The first line of text is dropped and header takes its place, already in the separator and
    // quoting wanted, because nothing below converts it.
    std::string out = header + end;
    std::size_t at = text.find('\n') + 1;
    while (at < text.size()) {
        const std::size_t stop = text.find('\n', at);
        // On a last line without a line feed stop is npos; substr then takes what is left, and
        // that line gets its end like the others.
        const std::string line = text.substr(at, stop - at);
        std::size_t comma = line.find(',');
        // The id is copied as it is, up to the first comma, so text must not have ids that contain
        // commas themselves.
        out += line.substr(0, comma);
        // A cell is judged by the one character behind its comma: '1' becomes one, and anything
        // else, an empty cell included, becomes zero. With sep ";", zero "0,0" and one "1,0", the
        // row "c001,1,0" turns into "c001;1,0;0,0".
        for (; comma != std::string::npos; comma = line.find(',', comma + 1)) {
            out += sep + (line[comma + 1] == '1' ? one : zero);
        }
        out += end;
        // Setting at to the size of the text ends the loop after an unterminated last line; stop +
        // 1 would wrap round to 0 there and start again from the header.
        at = stop == std::string::npos ? text.size() : stop + 1;
    }
    return out;
}

// Ratings as spreadsheets and data tools write them give the fit of the
// plain file: a European spreadsheet's semicolons, decimal commas, byte
// order mark and CR LF; pandas' floats; R's quoted names and logicals; tabs.
TEST(DataInputs, RatingsAsSpreadsheetsWriteThemGiveTheFitOfThePlainFile) {
    const std::string dir = cli_test::exampleDir("inputs-sheets", {"ratings.csv"});
    const std::string plain = e2e::readFile(dir + "/ratings.csv");
    const std::string names = "case,rater_a,rater_b,rater_c,rater_d";
    // more holds arguments for one file alone. It is empty for the first four, whose separator the
    // program has to find by itself; the last one names its delimiter.
    const struct {
        const char* file;
        std::string text;
        std::vector<std::string> more;
    } sheets[] = {
        {"excel.csv",
         "\xEF\xBB\xBF" +
             respelled(plain, ";", "case;rater_a;rater_b;rater_c;rater_d", "0,0", "1,0", "\r\n"),
         {}},
        {"pandas.csv", respelled(plain, ",", names, "0.0", "1.0", "\n"), {}},
        {"r.csv",
         respelled(plain, ",", "\"case\",\"rater_a\",\"rater_b\",\"rater_c\",\"rater_d\"", "FALSE",
                   "TRUE", "\n"),
         {}},
        {"tabs.tsv",
         respelled(plain, "\t", "case\trater_a\trater_b\trater_c\trater_d", "0", "1", "\n"),
         {}},
        {"forced.csv",
         respelled(plain, ";", "case;rater_a;rater_b;rater_c;rater_d", "0", "1", "\n"),
         {"--delimiter", "semicolon"}},
    };
    // Fits one file with two classes and gives back its JSON with the name changed to ratings.csv.
    // The fixed title "T" keeps the file's name from making a difference there, so what is left to
    // differ is the fit and the data read.
    auto fitted = [&](const std::string& file, const std::vector<std::string>& more) {
        std::vector<std::string> arguments = {file, "-i", "ratings", "--id",    "case", "-c",
                                              "2",  "-f", "json",    "--title", "T"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        const e2e::RunResult run = cli_test::fit(dir, arguments);
        EXPECT_EQ(run.exitStatus, 0) << file << ": " << run.err;
        std::string json = run.out;
        // The count is not checked: were the name missing, the text would stay as it is and the
        // comparison with the plain file would tell. For ratings.csv itself the name is replaced
        // by the same name.
        replaceAll(json, "\"file\": \"" + file + "\"", "\"file\": \"ratings.csv\"");
        return json;
    };
    const std::string expected = fitted("ratings.csv", {});
    for (const auto& sheet : sheets) {
        e2e::writeFile(dir + "/" + sheet.file, sheet.text);
        EXPECT_EQ(fitted(sheet.file, sheet.more), expected) << sheet.file;
    }
}

// One file with two unrated cases is fitted in three formats. Such cases are reported beside the
// data and do not enter it: the number of cases stays 100 although the file has 102 rows.
TEST(DataInputs, RowsWithoutARatingAreCountedInEveryOutput) {
    const std::string dir = cli_test::exampleDir("inputs-unrated", {"example.dat", "ratings.csv"});
    // Two cases that no rater saw, among the example's hundred.
    std::string ratings = e2e::readFile(dir + "/ratings.csv");
    // The line feed in the search ties the match to the start of a line, and + 1 steps over it, so
    // the new row stands right before c010's. Its four cells are all empty.
    ratings.insert(ratings.find("\nc010,") + 1, "x1,,,,\n");
    // The second row ends the file and covers other spellings of a missing rating, NA, "." and
    // "?", besides an empty last cell. Its id is quoted because it contains a comma, which must
    // not be taken for a separator.
    ratings += "\"x2, late\",NA,.,?,\n";
    e2e::writeFile(dir + "/unrated.csv", ratings);
    const std::vector<std::string> read = {"unrated.csv", "-i", "ratings", "-c", "1-2"};
    auto fit = [&](std::vector<std::string> more) {
        // The common arguments go in front, so that the data file comes first and the options of
        // the single run follow.
        more.insert(more.begin(), read.begin(), read.end());
        const e2e::RunResult run = cli_test::fit(dir, more);
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        return run.out;
    };
    const std::string text = fit({"--id", "case"});
    // The heading is all that stands before the first blank line. Comparing it whole shows that
    // the line on unrated cases follows the title line directly and that nothing else is in
    // between.
    EXPECT_EQ(text.substr(0, text.find("\n\n")),
              "unrated.csv  \"unrated.csv\"  N = 4  cases = 100\ncases without a rating: 2");
    const Json json = cli_test::onlyFile(fit({"--id", "case", "-f", "json"}));
    EXPECT_EQ(json["data"]["cases"], 100);
    // The number stands in each model and not once for the file, so it is checked for one class
    // and for two.
    for (const Json& model : json["models"]) {
        EXPECT_EQ(model["cases_without_rating"], 2);
    }
    const cli_test::CsvTable csv = cli_test::parseCsv(fit({"--id", "case", "-f", "csv"}));
    // A header and one row for each of the models of 1 and 2 classes. The check is fatal because
    // the header row is searched next.
    ASSERT_EQ(csv.size(), 3u);
    // The column is looked up by its name, so columns added before it do not disturb the test.
    const auto column = std::find(csv[0].begin(), csv[0].end(), "cases_without_rating");
    ASSERT_NE(column, csv[0].end());
    for (std::size_t row = 1; row < csv.size(); ++row) {
        EXPECT_EQ(csv[row][static_cast<std::size_t>(column - csv[0].begin())], "2");
    }
    // A counts file has none: its text has no such line.
    const e2e::RunResult counts = cli_test::fit(dir, {"example.dat", "-c", "1"});
    EXPECT_EQ(counts.out.find("without a rating"), std::string::npos) << counts.out;
}

/// The posterior of example.dat: the class cells and the most likely class
/// of each (classes, score).
std::map<std::pair<std::string, std::string>, std::vector<std::string>> countsPosterior(
    const std::string& dir) {
    // The fit must use the same classes, 1-2, as the posteriors compared with it: the callers look
    // rows up by number of classes and score.
    const e2e::RunResult run =
        cli_test::fit(dir, {"example.dat", "-c", "1-2", "--posterior", "counts.csv"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const cli_test::CsvTable table = cli_test::parseCsv(e2e::readFile(dir + "/counts.csv"));
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> rows;
    // Row 0 is the header. Cells 1 and 2 make the key and the value starts at cell 4, so cell 3 is
    // left out; it has no counterpart in the posterior of ratings. With two classes the value has
    // three cells.
    for (std::size_t row = 1; row < table.size(); ++row) {
        rows[{table[row][1], table[row][2]}] = {table[row].begin() + 4, table[row].end()};
    }
    return rows;
}

// The file is read with its id column and without it, and each row is compared with the posterior
// that the counts file gives for the same classes and score. An unrated case keeps its place in
// the output, so rows and cases stay in step.
TEST(DataInputs, PosteriorOfRatingsHasARowPerCaseInTheFilesOrder) {
    const std::string dir =
        cli_test::exampleDir("inputs-posterior", {"example.dat", "ratings.csv"});
    // The example's ratings with a case no rater saw as the third, with its
    // id column and without it.
    std::string ratings = e2e::readFile(dir + "/ratings.csv");
    // Standing before c003, the new row becomes the third case, index 2 below, and moves the cases
    // from c003 on down by one. The comma in its id tests the quoting both on reading and in the
    // posterior file.
    ratings.insert(ratings.find("\nc003,") + 1, "\"no, one\",,,NA,\n");
    e2e::writeFile(dir + "/unrated.csv", ratings);
    std::string withoutIds;
    // Goes through the lines that end in a line feed and cuts the first cell off each, the
    // header's included.
    for (std::size_t at = 0, end; (end = ratings.find('\n', at)) != std::string::npos;
         at = end + 1) {
        // A line that starts with a quote is cut behind the closing quote and its comma, because
        // the id has a comma of its own: "no, one",,,NA, leaves ,,NA, with its four cells. Other
        // lines are cut behind their first comma.
        const std::string line = ratings.substr(at, end - at);
        withoutIds +=
            line.substr(line[0] == '"' ? line.find("\",") + 2 : line.find(',') + 1) + "\n";
    }
    e2e::writeFile(dir + "/unrated-rows.csv", withoutIds);
    // The reference comes from a separate run on example.dat and is the same for both ways of
    // reading the ratings.
    const auto ofScore = countsPosterior(dir);
    const std::vector<std::string> header = {"file",  "classes", "case",    "trials",
                                             "score", "class_1", "class_2", "most_likely_class"};
    for (const bool ids : {true, false}) {
        std::vector<std::string> arguments = {ids ? "unrated.csv" : "unrated-rows.csv",
                                              "-i",
                                              "ratings",
                                              "-c",
                                              "1-2",
                                              "--posterior",
                                              "post.csv"};
        if (ids) {
            arguments.insert(arguments.end(), {"--id", "case"});
        }
        const e2e::RunResult run = cli_test::fit(dir, arguments);
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        const cli_test::CsvTable table = cli_test::parseCsv(e2e::readFile(dir + "/post.csv"));
        // A header, then 101 cases, the unrated one among them, for each of the two models. The
        // check is fatal since the rows below are told apart by their position.
        ASSERT_EQ(table.size(), 1u + 2 * 101);
        EXPECT_EQ(table[0], header);
        for (std::size_t row = 1; row < table.size(); ++row) {
            const std::vector<std::string>& cells = table[row];
            ASSERT_EQ(cells.size(), header.size());
            // The rows of one class come first, 1 to 101, then those of two classes, 102 to 202.
            // Row 102 thus gives (102 - 1) % 101 = 0, the first case again.
            const std::size_t index = (row - 1) % 101;  // the case's place in the file
            EXPECT_EQ(cells[0], arguments[0]);
            EXPECT_EQ(cells[1], row <= 101 ? "1" : "2");
            if (!ids) {
                // Without an id column a case is named by its place, counted from 1, and the
                // unrated case uses up its number: the one after it is 4.
                EXPECT_EQ(cells[2], std::to_string(index + 1));
            }
            if (index == 2) {
                // The case no rater saw: no trials, no classification.
                EXPECT_EQ(std::vector<std::string>(cells.begin() + 2, cells.end()),
                          (std::vector<std::string>{ids ? "no, one" : "3", "0", "0", "", "", ""}));
                // An unrated case has no score to look up in ofScore, so the checks below do not
                // apply to it.
                continue;
            }
            if (ids) {
                char id[16];
                // The inserted row shifts the ids by one against the index: index 1 is c002, index
                // 3 is c003 and index 100 is c100.
                std::snprintf(id, sizeof id, "c%03zu", index < 2 ? index + 1 : index);
                EXPECT_EQ(cells[2], id);
            }
            EXPECT_EQ(cells[3], "4");
            // Its score's classification, as the counts' posterior has it.
            EXPECT_EQ(std::vector<std::string>(cells.begin() + 5, cells.end()),
                      ofScore.at({cells[1], cells[4]}))
                << row;
        }
    }
}

// A table's posterior has a row per score rather than per case, with the number of trials as a
// column of its own. The class cells have to equal those of the counts file.
TEST(DataInputs, PosteriorOfATableHasItsTrials) {
    const std::string dir = cli_test::exampleDir("inputs-table-posterior", {"example.dat"});
    e2e::writeFile(dir + "/table.csv", EXAMPLE_TABLE);
    const auto ofScore = countsPosterior(dir);
    const e2e::RunResult run =
        cli_test::fit(dir, {"table.csv", "-i", "table", "-c", "1-2", "--posterior", "post.csv"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const cli_test::CsvTable table = cli_test::parseCsv(e2e::readFile(dir + "/post.csv"));
    // Five scores, 0 to 4, for each of two models, although the table has six rows: the two rows
    // of score 1 are merged into one.
    ASSERT_EQ(table.size(), 1u + 2 * 5);
    EXPECT_EQ(table[0], (std::vector<std::string>{"file", "classes", "trials", "score", "count",
                                                  "class_1", "class_2", "most_likely_class"}));
    // The cases by score; the second is the sum of the split rows, 12 + 8 = 20.
    const std::string counts[] = {"30", "20", "15", "20", "15"};
    for (std::size_t row = 1; row < table.size(); ++row) {
        EXPECT_EQ(table[row][2], "4");
        // The scores start again with the second model: row 6 gives (6 - 1) % 5 = 0.
        EXPECT_EQ(table[row][3], std::to_string((row - 1) % 5));
        EXPECT_EQ(table[row][4], counts[(row - 1) % 5]);
        // The class cells start at 5 here and at 4 in the counts' posterior, because of the extra
        // column trials.
        EXPECT_EQ(std::vector<std::string>(table[row].begin() + 5, table[row].end()),
                  ofScore.at({table[row][1], table[row][3]}));
    }
}

// Surplus counts are a remark on standard error and no failure: the run ends with 0 and its answer
// rests on the counts that were asked for.
TEST(DataInputs, MoreCountsThanNPlusOneAreAnalysedAsAskedAndSaidSo) {
    const std::string dir = e2e::makeTempDir("inputs-more-counts");
    std::string counts = "Twenty trials\n";
    // Writes 21 counts in three lines of seven, each line running from 10 to 16, so the counts to
    // be read end in the middle of the second line.
    for (int k = 0; k <= 20; ++k) {
        counts += std::to_string(10 + k % 7) + (k % 7 == 6 ? "\n" : " ");
    }
    e2e::writeFile(dir + "/twenty.dat", counts + "\n");
    const e2e::RunResult run =
        cli_test::fit(dir, {"twenty.dat", "-n", "12", "-c", "1", "-f", "json"});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, "talven: twenty.dat: 21 counts; N = 12 reads the first 13\n");
    const Json json = cli_test::onlyFile(run.out);
    EXPECT_EQ(json["data"]["trials"], 12);
    // N = 12 needs the scores 0 to 12, hence 13 counts. They sum to 91 for the first line and 10 +
    // 11 + 12 + 13 + 14 + 15 = 75 for the rest, the 166 cases in the text's heading below.
    EXPECT_EQ(json["data"]["counts"].size(), 13u);
    // The text says the same; exactly N + 1 counts leave nothing to say.
    const e2e::RunResult text = cli_test::fit(dir, {"twenty.dat", "-n", "12", "-c", "1"});
    EXPECT_EQ(text.err, "talven: twenty.dat: 21 counts; N = 12 reads the first 13\n");
    EXPECT_EQ(text.out.substr(0, text.out.find('\n')),
              "twenty.dat  \"Twenty trials\"  N = 12  cases = 166");
    // The boundary case: 13 counts for N = 12, after which standard error has to be empty.
    e2e::writeFile(dir + "/thirteen.dat", "T\n1 2 3 4 5 6 7 8 9 10 11 12 13\n");
    EXPECT_EQ(cli_test::fit(dir, {"thirteen.dat", "-n", "12", "-c", "1"}).err, "");
}

// One run writes every output that carries a title, so a place that still took the title from the
// file would show up.
TEST(DataInputs, TitleGivenStandsForACountsFilesFirstLineEverywhere) {
    const std::string dir = cli_test::exampleDir("inputs-title", {"example.dat"});
    const e2e::RunResult run =
        cli_test::fit(dir, {"example.dat", "-c", "2", "--title", "Ward 7, spring", "-f", "json",
                            "-o", "report.txt", "--log", "--plot", "fit.svg"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(cli_test::onlyFile(run.out)["data"]["title"], "Ward 7, spring");
    const std::string report = e2e::readFile(dir + "/report.txt");
    // The line ends are part of the search: the report is written with CR LF, and the title has to
    // fill the rest of its line.
    EXPECT_NE(report.find("\r\nRun title:  Ward 7, spring\r\n"), std::string::npos) << report;
    EXPECT_NE(e2e::readFile(dir + "/talven.log").find(" Ward 7, spring "), std::string::npos);
    EXPECT_NE(e2e::readFile(dir + "/fit.svg").find("Ward 7, spring"), std::string::npos);
    // The old title is searched for by its first words alone, because the log cuts a long title
    // short and a search for the whole of it would miss it there.
    for (const std::string& output :
         {report, e2e::readFile(dir + "/talven.log"), e2e::readFile(dir + "/fit.svg"), run.out}) {
        EXPECT_EQ(output.find("Four raters"), std::string::npos);
    }
}

// One refusal: what is run, on what content, and the exact message expected.
struct BadInputCase {
    // Becomes part of the test's name, so it has to be unique in the table and made of letters and
    // digits.
    const char* name;
    std::vector<std::string> arguments;  ///< after "fit": the data file and its form
    std::optional<std::string> file;     ///< written as the data file, in.dat; none: no file
    const char* message;                 ///< all of standard error
};

/// piece, times times over.
std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// Needs no state of its own; it exists to tie the test below to its table of cases.
class BadInput : public ::testing::TestWithParam<BadInputCase> {};

// Runs one case with several outputs requested at once. A refusal must come before any of them is
// created, and standard output must stay empty as well.
TEST_P(BadInput, ExitsWithOneAndWritesNothing) {
    const BadInputCase& c = GetParam();
    const std::string dir = e2e::makeTempDir("inputs-bad");
    // Without content nothing is written, and the run meets either a missing in.dat or the path
    // that the case names itself.
    if (c.file) {
        e2e::writeFile(dir + "/in.dat", *c.file);
    }
    std::vector<std::string> arguments = c.arguments;
    // Added to every case, so that each refusal is tested with files it could have left behind.
    arguments.insert(arguments.end(),
                     {"--posterior", "post.csv", "--estimates", "est.csv", "--log"});
    const e2e::RunResult run = cli_test::fit(dir, arguments);
    // Status 1 is for data that are refused; a bad option ends with 2 instead.
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(run.out, "");
    // report.txt is asked for by those cases that pass -o themselves; for the others its absence
    // holds anyway.
    for (const char* output : {"post.csv", "est.csv", "talven.log", "report.txt"}) {
        EXPECT_FALSE(e2e::fileExists(dir + "/" + output)) << output;
    }
}

const BadInputCase BAD_INPUT_CASES[] = {
    {"RatingNotZeroOrOne",
     {"in.dat", "-i", "ratings"},
     "a,b,c\n1,0,1\n1,2,0\n",
     "talven: in.dat:3: column b: \"2\" is no rating: a rating is 0 or 1 (also 0.0, 1.0, TRUE, "
     "FALSE), "
     "or missing: an empty cell, NA, N/A, #N/A, NaN, NULL, . or ?\n"},
    {"RatingOfAColumnWithoutAName",
     {"in.dat", "-i", "ratings"},
     "1,0,1\n1,0,yes\n",
     "talven: in.dat:2: column 3: \"yes\" is no rating: a rating is 0 or 1 (also 0.0, 1.0, TRUE, "
     "FALSE), "
     "or missing: an empty cell, NA, N/A, #N/A, NaN, NULL, . or ?\n"},
    {"RatingsRowOfAnotherLength",
     {"in.dat", "-i", "ratings"},
     "1,0,1\n1,0\n",
     "talven: in.dat:2: 2 cells where the first line has 3\n"},
    {"RatingsQuoteLeftOpen",
     {"in.dat", "-i", "ratings"},
     "1,0,1\n1,\"0,1\n",
     "talven: in.dat:2: a quote is not closed where its field ends\n"},
    {"IdColumnNotInTheHeader",
     {"in.dat", "-i", "ratings", "--id", "patient"},
     "case,a,b,c\nx,1,0,1\n",
     "talven: in.dat:1: no column named \"patient\" in the header\n"},
    {"IdColumnBeyondTheLines",
     {"in.dat", "-i", "ratings", "--id", "5"},
     "1,0,1\n",
     "talven: in.dat:1: no column 5: the lines have 3\n"},
    {"IdColumnAlone",
     {"in.dat", "-i", "ratings", "--id", "id"},
     "id\nx\n",
     "talven: in.dat:1: no rating columns\n"},
    {"RatingsWithoutCases", {"in.dat", "-i", "ratings"}, "a,b,c\n", "talven: in.dat: no cases\n"},
    {"RatingsWithoutARating",
     {"in.dat", "-i", "ratings"},
     ",,\nNA,.,?\n",
     "talven: in.dat: no case has a rating (2 cases without one)\n"},
    {"RatingsFileMissing",
     {"in.dat", "-i", "ratings"},
     std::nullopt,
     "talven: in.dat: File not found\n"},
    {"TablePositivesBeyondTrials",
     {"in.dat", "-i", "table"},
     "4 1 10\n4 5 2\n",
     "talven: in.dat:2: column positives: \"5\" is not a whole number from 0 to 4\n"},
    {"TableNegativeCases",
     {"in.dat", "-i", "table"},
     "n,k,m\n4,1,-1\n",
     "talven: in.dat:2: column m: \"-1\" is not a number of at least 0\n"},
    {"TableRowOfTwo",
     {"in.dat", "-i", "table"},
     "4 1\n",
     "talven: in.dat:1: 2 cells where a row has 3: trials positives cases\n"},
    {"TableOfNoCases",
     {"in.dat", "-i", "table"},
     "4 1 0\n",
     "talven: in.dat: the cases sum to 0\n"},
    {"TableFileMissing",
     {"in.dat", "-i", "table"},
     std::nullopt,
     "talven: in.dat: File not found\n"},
    {"CountsThatAreAMatrix",
     {"in.dat"},
     "r1 r2 r3 r4\n0 1 1 0\n1 1 1 1\n0 0 0 1\n1 0 0 0\n",
     "talven: in.dat: 4 lines of 4 cells, each 0 or 1: a matrix of ratings, not counts; read it "
     "with --input ratings\n"},
    {"CountsThatAreAMatrixWithN",
     {"in.dat", "-n", "4"},
     "T\n0,1,1\n1,1,1\n0,0,0\n",
     "talven: in.dat: 3 lines of 3 cells, each 0 or 1: a matrix of ratings, not counts; read it "
     "with --input ratings\n"},
    {"MoreCountsThanTheLargestN",
     {"in.dat"},
     "T\n" + repeated("1\n", 1002),
     "talven: in.dat: more than 1001 counts: N is at most 1000\n"},
    // The report's layout is checked before anything else of the cells.
    {"ReportOfRatingsWithMissingCells",
     {"in.dat", "-i", "ratings", "-o", "report.txt"},
     "1,0,1,1\n1,,0,1\n",
     "talven: in.dat: -o writes the report of cases that all have the same number of trials, 3 "
     "to 12, and of at most 5 classes: the cases have from 3 to 4 trials\n"},
    // A read that the system fails (reading /proc/self/mem from its start
    // fails with EIO) is refused in every form.
    {"ReadErrorOfRatings",
     {"/proc/self/mem", "-i", "ratings"},
     std::nullopt,
     "talven: /proc/self/mem: cannot be read: Input/output error\n"},
    {"ReadErrorOfATable",
     {"/proc/self/mem", "-i", "table"},
     std::nullopt,
     "talven: /proc/self/mem: cannot be read: Input/output error\n"},
    {"ReadErrorOfCounts",
     {"/proc/self/mem"},
     std::nullopt,
     "talven: /proc/self/mem: cannot be read: Input/output error\n"},
    // A first row of numbers with one cell mistyped is refused, not taken
    // for a header.
    {"TableFirstRowMistyped",
     {"in.dat", "-i", "table"},
     "4,0,3O\n4,1,20\n4,2,7\n",
     "talven: in.dat:1: column cases: \"3O\" is not a number of at least 0\n"},
    {"RatingsFirstRowMistyped",
     {"in.dat", "-i", "ratings"},
     "0,1,2\n1,1,0\n",
     "talven: in.dat:1: column 3: \"2\" is no rating: a rating is 0 or 1 (also 0.0, 1.0, TRUE, "
     "FALSE), or missing: an empty cell, NA, N/A, #N/A, NaN, NULL, . or ?\n"},
    // One limit of trials for every form.
    {"TableOfMoreTrialsThanTheLimit",
     {"in.dat", "-i", "table"},
     "4 1 10\n1001 0 1\n",
     "talven: in.dat:2: column trials: 1001 trials: a case has at most 1000 trials\n"},
    {"RatingsOfMoreColumnsThanTheLimit",
     {"in.dat", "-i", "ratings"},
     repeated("1,", 1000) + "0\n",
     "talven: in.dat:1: 1001 trial columns: a case has at most 1000 trials\n"},
    // Files that are no text are named for what they are.
    {"RatingsInAWorkbook",
     {"in.dat", "-i", "ratings"},
     std::string("PK\x03\x04\x14\0\x06\0", 8) + "[Content_Types].xml",
     "talven: in.dat: this is an Excel workbook (or another zip archive), not text: save it as "
     "CSV\n"},
    {"CountsInUtf16",
     {"in.dat"},
     std::string("\xFF\xFET\0\n\0"
                 "1\0 \0"
                 "2\0",
                 12),
     "talven: in.dat: this file is UTF-16: save it as UTF-8\n"},
    // Ratings given as counts: the refusal says how to read them.
    {"RatingsReadAsCounts",
     {"in.dat"},
     "case,r1,r2\nc001,1,0\nc002,1,1\n",
     "talven: in.dat:2: Not a number: \"c001\"; a file of one row per case (a header, an id "
     "column, empty cells) is read with --input ratings\n"},
    {"ReportOfTwentyTrials",
     {"in.dat", "-o", "report.txt"},
     "T\n1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21\n",
     "talven: in.dat: -o writes the report of cases that all have the same number of trials, 3 "
     "to 12, and of at most 5 classes: every case has 20 trials\n"},
};

// Names the tests by their case instead of by an index, so a failure points to its entry in the
// table.
INSTANTIATE_TEST_SUITE_P(Data, BadInput, ::testing::ValuesIn(BAD_INPUT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Cases of several numbers of trials, of two, and of more than twelve are
// fitted in every form, from a file and from standard input.
TEST(DataInputs, CasesOfAnyNumbersOfTrialsAreFitted) {
    const std::string dir = e2e::makeTempDir("inputs-cells");
    // trials is the largest number of trials of any case, and groups the number of different ones.
    // The second entry's rows have 4, 3 and 2 ratings once the missing cells are left out, so it
    // expects 4 and 3; the fourth has 4 and 3 trials and expects 4 and 2.
    const struct {
        std::vector<std::string> arguments;
        const char* input;
        int trials;
        std::size_t groups;
    } cases[] = {
        {{"-c", "1-2"}, "T\n1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21\n", 20, 1},
        {{"-i", "ratings", "-c", "1"}, "1,0,1,1\n1,,0,1\n.,NA,1,1\n", 4, 3},
        {{"-i", "ratings", "-c", "1"}, "1,0\n1,1\n", 2, 1},
        {{"-i", "table", "-c", "1"}, "4 1 10\n3 0 2\n", 4, 2},
        {{"-i", "table", "-c", "1-3"}, "13 4 10\n13 9 3\n", 13, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        e2e::writeFile(dir + "/in.dat", c.input);
        // The same content is read once from the file and once from standard input. It is supplied
        // as input in both runs, and the name "-" decides that it is used.
        for (const char* data : {"in.dat", "-"}) {
            std::vector<std::string> arguments = {data, "-f", "json"};
            arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
            const e2e::RunResult run = cli_test::fitWithInput(dir, arguments, c.input);
            ASSERT_EQ(run.exitStatus, 0) << run.err;
            EXPECT_EQ(run.err, "");
            const Json answer = cli_test::onlyFile(run.out);
            EXPECT_EQ(answer["data"]["trials"], c.trials);
            EXPECT_EQ(answer["data"]["groups"].size(), c.groups);
            // The first model is the one of one class in every entry; models of more classes are
            // fitted in some, but their status is not checked here.
            EXPECT_EQ(answer["models"][0]["status"], "converged");
        }
    }
}

// Standard input has no file name to show, so messages say "standard input" where a file's name
// would stand, with the line number behind it where there is one.
TEST(DataInputs, StandardInputOfEachFormIsNamedInItsMessages) {
    const std::string dir = e2e::makeTempDir("inputs-stdin");
    // One entry for each form: ratings, a table and counts.
    const struct {
        std::vector<std::string> arguments;
        const char* input;
        const char* message;
    } cases[] = {
        {{"-", "-i", "ratings"},
         "a,b,c\n1,1,0\n0,x,1\n",
         "talven: standard input:3: column b: \"x\" is no rating: a rating is 0 or 1 (also 0.0, "
         "1.0, TRUE, FALSE), "
         "or missing: an empty cell, NA, N/A, #N/A, NaN, NULL, . or ?\n"},
        {{"-", "-i", "table"},
         "3 1 4\n3 4 1\n",
         "talven: standard input:2: column positives: \"4\" is not a whole number from 0 to 3\n"},
        {{"-"},
         "T\n0 1 1\n1 1 0\n0 0 1\n",
         "talven: standard input: 3 lines of 3 cells, each 0 or 1: a matrix of ratings, not "
         "counts; read it with --input ratings\n"},
    };
    for (const auto& c : cases) {
        const e2e::RunResult run = cli_test::fitWithInput(dir, c.arguments, c.input);
        EXPECT_EQ(run.exitStatus, 1) << c.input;
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(run.out, "");
    }
    // Read whole, a table's title is standard input's name.
    const e2e::RunResult table =
        cli_test::fitWithInput(dir, {"-", "-i", "table", "-c", "1"}, "3 0 4\n3 2 1\n3 3 5\n");
    ASSERT_EQ(table.exitStatus, 0) << table.err;
    // No --title is given, so the title falls back to the name of the input, while the file itself
    // is still shown as "-". The cases are 4 + 1 + 5 = 10; score 1 has no row in the table and
    // adds none.
    EXPECT_EQ(table.out.substr(0, table.out.find('\n')),
              "-  \"standard input\"  N = 3  cases = 10");
}

}  // namespace

// The outputs of `talven fit` as a script reads them: one JSON shape for any
// number of data files, checked against the documented schema; the
// estimates CSV read back; "-" for standard input and output; a data file
// that fails shown in its place in every format while the others go on.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/cli_fixture.h"

namespace {

using cli_test::Json;
using Table = std::vector<std::vector<std::string>>;

/// A CSV text without quoted fields (none of these tests writes one) into
/// rows of cells.
Table cellsOf(const std::string& text) {
    Table table;
    // Only text up to a newline makes a row, so a last line without one is dropped: "a,b\nc" gives
    // the single row a, b.
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        std::vector<std::string> row;
        const std::string line = text.substr(at, end - at);
        // The loop has no condition because the last cell has no comma after it: the cell is
        // stored first and the end tested afterwards. An empty line therefore gives one empty
        // cell, and "x,," gives three.
        for (std::size_t from = 0;;) {
            const std::size_t comma = line.find(',', from);
            // Without a further comma the length is npos - from, more than is left, and substr
            // cuts it to the rest of the line.
            row.push_back(line.substr(from, comma - from));
            if (comma == std::string::npos) {
                break;
            }
            from = comma + 1;
        }
        table.push_back(row);
    }
    return table;
}

/// What a member of the schema may hold.
enum class Kind { STRING, INTEGER, NUMBER, BOOLEAN, ARRAY, OBJECT };

/// One row of the schema: the member of an object, what it holds, and
/// whether it may be null (a model without figures, a p value without df).
struct SchemaMember {
    const char* key;
    Kind kind;
    // When true, null passes in place of the kind; the key itself must still be there.
    bool nullable;
};

// NUMBER takes whole numbers and fractions alike, while INTEGER refuses a value written with a
// fraction or exponent: 4 holds as both, 4.0 only as NUMBER.
bool holds(const Json& value, Kind kind) {
    switch (kind) {
        case Kind::STRING:
            return value.is_string();
        case Kind::INTEGER:
            return value.is_number_integer();
        case Kind::NUMBER:
            return value.is_number();
        case Kind::BOOLEAN:
            return value.is_boolean();
        case Kind::ARRAY:
            return value.is_array();
        case Kind::OBJECT:
            return value.is_object();
    }
    // Each enumerator returns above; this line answers for a value outside the enumeration.
    return false;
}

// The schema table of the manual page, as the test checks it.
const SchemaMember FILE_MEMBERS[] = {{"program", Kind::STRING, false},
                                     {"version", Kind::STRING, false},
                                     {"data", Kind::OBJECT, false},
                                     {"models", Kind::ARRAY, false}};
// The number of cases is a NUMBER, not an INTEGER, so that a total of fractional counts passes
// too.
const SchemaMember DATA_MEMBERS[] = {{"file", Kind::STRING, false},
                                     {"title", Kind::STRING, false},
                                     {"trials", Kind::INTEGER, false},
                                     {"counts", Kind::ARRAY, false},
                                     {"cases", Kind::NUMBER, false}};
// Only the number of classes and the status must have a value. A model without figures still
// carries every other key, with null, so that a script can look a key up without testing for it
// first.
const SchemaMember MODEL_MEMBERS[] = {{"classes", Kind::INTEGER, false},
                                      {"status", Kind::STRING, false},
                                      {"iterations", Kind::INTEGER, true},
                                      {"log_likelihood", Kind::NUMBER, true},
                                      {"parameters", Kind::INTEGER, true},
                                      {"free_parameters", Kind::INTEGER, true},
                                      {"df", Kind::NUMBER, true},
                                      {"pearson_chi_square", Kind::NUMBER, true},
                                      {"pearson_p", Kind::NUMBER, true},
                                      {"lr_chi_square", Kind::NUMBER, true},
                                      {"lr_p", Kind::NUMBER, true},
                                      {"null_lr_chi_square", Kind::NUMBER, true},
                                      {"normed_fit_index", Kind::NUMBER, true},
                                      {"aic", Kind::NUMBER, true},
                                      {"sbc", Kind::NUMBER, true},
                                      {"abic", Kind::NUMBER, true},
                                      {"caic", Kind::NUMBER, true},
                                      {"entropy_r2", Kind::NUMBER, true},
                                      {"standard_errors", Kind::STRING, true},
                                      {"estimates", Kind::ARRAY, true},
                                      {"expected", Kind::ARRAY, true},
                                      {"classification", Kind::ARRAY, true}};
// A standard error may be null, as for a fixed parameter; the estimates CSV then has an empty cell
// in its place.
const SchemaMember ESTIMATE_MEMBERS[] = {{"class", Kind::INTEGER, false},
                                         {"prevalence", Kind::NUMBER, false},
                                         {"prevalence_se", Kind::NUMBER, true},
                                         {"prevalence_fixed", Kind::BOOLEAN, false},
                                         {"probability", Kind::NUMBER, false},
                                         {"probability_se", Kind::NUMBER, true},
                                         {"probability_fixed", Kind::BOOLEAN, false},
                                         {"prevalence_at_boundary", Kind::BOOLEAN, false},
                                         {"probability_at_boundary", Kind::BOOLEAN, false}};

// Checks one object against a table whose length n is deduced from the array, so a new row needs
// no count. Members that the table does not name go unnoticed. A failed ASSERT leaves only this
// function; the caller goes on with its next check.
template <std::size_t n>
void expectMembers(const Json& object, const SchemaMember (&members)[n], const std::string& where) {
    ASSERT_TRUE(object.is_object()) << where;
    for (const SchemaMember& member : members) {
        // This has to come before the lookup: operator[] on a const object requires that the key
        // exists.
        ASSERT_TRUE(object.contains(member.key)) << where << ": no " << member.key;
        const Json& value = object[member.key];
        // A null counts only where the row allows it, so a missing figure in a required member
        // fails here with its path and value.
        EXPECT_TRUE(holds(value, member.kind) || (member.nullable && value.is_null()))
            << where << "." << member.key << " = " << value.dump();
    }
}

/// A data file's object, by the schema; one that failed has an error and
/// its file instead of figures.
void expectFileObject(const Json& file, const std::string& where) {
    // A failed file is checked apart and returns early, since it need not have the title, trials,
    // counts and cases that the schema asks of a fitted one. Its models must be an empty array,
    // neither null nor absent, so that a loop over them still works.
    if (file.contains("error")) {
        EXPECT_TRUE(file["error"].is_string()) << where;
        EXPECT_TRUE(file["data"]["file"].is_string()) << where;
        EXPECT_EQ(file["models"], Json::array()) << where;
        return;
    }
    expectMembers(file, FILE_MEMBERS, where);
    expectMembers(file["data"], DATA_MEMBERS, where + ".data");
    for (std::size_t m = 0; m < file["models"].size(); ++m) {
        const Json& model = file["models"][m];
        const std::string at = where + ".models[" + std::to_string(m) + "]";
        expectMembers(model, MODEL_MEMBERS, at);
        // The estimates may be null for a model without figures, so only an array is walked; a
        // wrong type has already been reported by expectMembers.
        if (model["estimates"].is_array()) {
            for (const Json& estimate : model["estimates"]) {
                expectMembers(estimate, ESTIMATE_MEMBERS, at + ".estimates");
            }
        }
    }
}

// Runs the same checks on one file and on three with an unreadable one in the middle, first as
// json and then as jsonl, to show that neither the number of files nor a failure changes the outer
// shape.
TEST(ScriptOutputs, JsonIsAnArrayOfFileObjectsForOneFileAndForThree) {
    const std::string dir = cli_test::exampleDir("cli-schema", {"example.dat", "twelve_items.dat"});
    e2e::writeFile(dir + "/bad.dat", "Broken\n1 2 x3 4 5\n");
    const struct {
        std::vector<std::string> files;
        int exitStatus;
    } cases[] = {{{"example.dat"}, 0}, {{"example.dat", "bad.dat", "twelve_items.dat"}, 1}};
    for (const auto& c : cases) {
        std::vector<std::string> arguments = c.files;
        // The format has to stay the last argument, because the second run replaces
        // arguments.back() with "jsonl".
        arguments.insert(arguments.end(), {"-c", "1-3", "-f", "json"});
        const e2e::RunResult run = cli_test::fit(dir, arguments);
        EXPECT_EQ(run.exitStatus, c.exitStatus) << run.err;
        const Json json = Json::parse(run.out);
        ASSERT_TRUE(json.is_array()) << run.out;
        // Stops the test on a wrong count, so that c.files[i] below stays within its bounds.
        ASSERT_EQ(json.size(), c.files.size());
        for (std::size_t i = 0; i < json.size(); ++i) {
            // The elements follow the order of the command line, the failed file included: bad.dat
            // is element 1 of the three.
            EXPECT_EQ(json[i]["data"]["file"], c.files[i]);
            expectFileObject(json[i], c.files[i]);
        }
        // Each element is the JSON line of its file.
        arguments.back() = "jsonl";
        const e2e::RunResult lines = cli_test::fit(dir, arguments);
        std::string joined;
        for (const Json& file : json) {
            // Both sides are dumped from parsed values, so spacing and line breaks in the two
            // outputs do not matter, only their content and order.
            joined += file.dump() + "\n";
        }
        std::string reparsed;
        for (std::size_t at = 0, end; (end = lines.out.find('\n', at)) != std::string::npos;
             at = end + 1) {
            // Lines are cut at newlines as in cellsOf. A last JSON line without its newline would
            // be left out here and the comparison would fail.
            reparsed += Json::parse(lines.out.substr(at, end - at)).dump() + "\n";
        }
        EXPECT_EQ(reparsed, joined);
    }
}

TEST(ScriptOutputs, EstimatesCsvReadsBackAsTheJsonEstimates) {
    const std::string dir = cli_test::exampleDir("cli-estimates", {"example.dat", "example.con"});
    // One run writes the CSV file and prints the JSON, so both describe the same fit and can be
    // compared without a tolerance.
    const e2e::RunResult run =
        cli_test::fit(dir, {"example.dat", "-c", "1-3", "-k", "3=example.con", "--estimates",
                            "est.csv", "-f", "json"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const Json json = cli_test::onlyFile(run.out);
    const Table table = cellsOf(e2e::readFile(dir + "/est.csv"));
    const std::vector<std::string> header = {"file",     "classes",        "class", "parameter",
                                             "estimate", "standard_error", "fixed", "at_boundary"};
    ASSERT_FALSE(table.empty());
    EXPECT_EQ(table[0], header);
    // 2 x (1 + 2 + 3) parameters, each class's prevalence then probability.
    ASSERT_EQ(table.size(), 1u + 12);
    // Starts past the header and runs on across models and classes without a reset, so the CSV
    // must list the parameters in exactly the order of the JSON.
    std::size_t row = 1;
    for (const Json& model : json["models"]) {
        for (const Json& estimate : model["estimates"]) {
            // The name serves both as the expected cell and as the stem of the JSON keys:
            // "prevalence" leads to "prevalence_se", "prevalence_fixed" and
            // "prevalence_at_boundary".
            for (const char* parameter : {"prevalence", "probability"}) {
                const std::vector<std::string>& cells = table[row++];
                const std::string name = parameter;
                // Guards the fixed indexes below, which go up to cells[7].
                ASSERT_EQ(cells.size(), header.size());
                EXPECT_EQ(cells[0], "example.dat");
                EXPECT_EQ(std::stoi(cells[1]), model["classes"].get<int>());
                EXPECT_EQ(std::stoi(cells[2]), estimate["class"].get<int>());
                EXPECT_EQ(cells[3], name);
                // Compared exactly, not with EXPECT_NEAR: the CSV must carry enough digits to read
                // back as the same double as the JSON number.
                EXPECT_EQ(std::stod(cells[4]), estimate[name].get<double>());
                const Json& se = estimate[name + "_se"];
                // The null case has to be split off first, since std::stod throws on an empty
                // cell.
                if (se.is_null()) {
                    EXPECT_EQ(cells[5], "");
                } else {
                    EXPECT_EQ(std::stod(cells[5]), se.get<double>());
                }
                EXPECT_EQ(cells[6], estimate[name + "_fixed"].get<bool>() ? "true" : "false");
                EXPECT_EQ(cells[7], estimate[name + "_at_boundary"].get<bool>() ? "true" : "false");
            }
        }
    }
    // The constraint file fixes the probabilities of classes 1 and 3.
    EXPECT_EQ(table[8][3], "probability");
    // The one-class model takes rows 1 and 2 and the two-class model rows 3 to 6, so rows 7 and 8
    // are the prevalence and the probability of class 1 in the three-class model.
    EXPECT_EQ(table[8][6], "true");
    // A fixed parameter is not estimated and has no standard error, which the CSV shows as an
    // empty cell, not as 0.
    EXPECT_EQ(table[8][5], "");
}

TEST(ScriptOutputs, DashReadsStandardInputAndWritesStandardOutput) {
    const std::string dir = cli_test::exampleDir("cli-dash", {"example.dat"});
    const std::string data = e2e::readFile(dir + "/example.dat");
    // "-" as DATA: the same fit as of the file, named "-".
    const e2e::RunResult fromFile = cli_test::fit(dir, {"example.dat", "-c", "2", "-f", "csv"});
    const e2e::RunResult fromInput =
        cli_test::fitWithInput(dir, {"-", "-c", "2", "-f", "csv"}, data);
    ASSERT_EQ(fromInput.exitStatus, 0) << fromInput.err;
    const Table file = cellsOf(fromFile.out);
    const Table input = cellsOf(fromInput.out);
    // The header and one row for the one model asked for; input[1] below relies on it.
    ASSERT_EQ(input.size(), 2u);
    EXPECT_EQ(input[1][0], "-");
    // The first cell is the file name and differs by design, "example.dat" against "-". All the
    // others must agree as text.
    EXPECT_EQ(std::vector<std::string>(input[1].begin() + 1, input[1].end()),
              std::vector<std::string>(file[1].begin() + 1, file[1].end()));
    // A refusal of the data read names standard input.
    const e2e::RunResult bad =
        cli_test::fitWithInput(dir, {"-", "-c", "2"}, "Broken\n1 2 x3 4 5\n");
    EXPECT_EQ(bad.exitStatus, 1);
    // The message says "standard input" although the results name the same source "-". The 2 is
    // the line of the input on which x3 stands.
    EXPECT_EQ(bad.err, "talven: standard input:2: Not a number: \"x3\"\n");

    // "-" as an output: standard output holds it in place of the results,
    // byte for byte what the file would hold.
    for (const char* option : {"--estimates", "--posterior", "--plot"}) {
        // The three options share out.txt, so each pass depends on this run replacing what the
        // previous option left there.
        const e2e::RunResult toFile = cli_test::fitWithInput(dir, {"-", option, "out.txt"}, data);
        ASSERT_EQ(toFile.exitStatus, 0) << toFile.err;
        const e2e::RunResult toOutput = cli_test::fitWithInput(dir, {"-", option, "-"}, data);
        EXPECT_EQ(toOutput.exitStatus, 0) << toOutput.err;
        EXPECT_EQ(toOutput.out, e2e::readFile(dir + "/out.txt")) << option;
    }
}

// Puts the unreadable file between two good ones, so that the position of its error shows whether
// the order of the command line is kept.
TEST(ScriptOutputs, AFileThatFailsIsShownInItsPlaceInEveryFormat) {
    const std::string dir =
        cli_test::exampleDir("cli-one-fails", {"example.dat", "twelve_items.dat"});
    e2e::writeFile(dir + "/bad.dat", "Broken\n1 2 x3 4 5\n");
    // The plain wording of the error. The text format and standard error show it as it is; JSON
    // escapes its quotes with a backslash, and CSV doubles them inside a quoted field.
    const std::string error = "bad.dat:2: Not a number: \"x3\"";
    const struct {
        const char* format;
        // CSV needs two entries, as it has a row for each of the two models; the other formats are
        // recognised by one.
        std::vector<std::string> before;  ///< what stands before the error (example.dat's)
        std::string failure;              ///< the error as the format shows it
        std::string after;                ///< what follows it (twelve_items.dat's)
    } cases[] = {
        {"text", {"example.dat  \"Four raters"}, "\n" + error + "\n", "\ntwelve_items.dat  \""},
        {"json",
         {"\"file\": \"example.dat\""},
         "\"error\": \"bad.dat:2: Not a number: \\\"x3\\\"\"",
         "\"file\": \"twelve_items.dat\""},
        {"jsonl",
         {"\"file\": \"example.dat\""},
         "\"error\": \"bad.dat:2: Not a number: \\\"x3\\\"\"",
         "\"file\": \"twelve_items.dat\""},
        {"csv",
         {"\nexample.dat,1,", "\nexample.dat,2,"},
         "\nbad.dat,,\"" + std::string("bad.dat:2: Not a number: \"\"x3\"\"\"") + ",",
         "\ntwelve_items.dat,1,"},
    };
    for (const auto& c : cases) {
        const e2e::RunResult run =
            cli_test::fit(dir, {"example.dat", "bad.dat", "twelve_items.dat", "-c", "1-2", "-f",
                                c.format, "--estimates", "est.csv"});
        EXPECT_EQ(run.exitStatus, 1) << c.format;
        // The whole of standard error is compared, so the message must come exactly once in each
        // format, even though the results show it as well.
        EXPECT_EQ(run.err, "talven: " + error + "\n") << c.format;
        const std::size_t failure = run.out.find(c.failure);
        ASSERT_NE(failure, std::string::npos) << c.format << "\n" << run.out;
        for (const std::string& before : c.before) {
            // This also catches a missing text: find then returns npos, the largest value, which
            // is not below the failure's position.
            EXPECT_LT(run.out.find(before), failure) << c.format << ": " << before;
        }
        const std::size_t after = run.out.find(c.after);
        // Needed beside the order check that follows, which a missing text would pass, npos being
        // greater than any position.
        EXPECT_NE(after, std::string::npos) << c.format << "\n" << run.out;
        EXPECT_GT(after, failure) << c.format;
        // The files get the results of the files that were read.
        const Table estimates = cellsOf(e2e::readFile(dir + "/est.csv"));
        // Two files of two models, two parameters per class.
        ASSERT_EQ(estimates.size(), 1u + 2 * 2 * (1 + 2)) << c.format;
        // With 1 + 2 * 2 * 3 = 13 rows there is no room for one from bad.dat; the first and last
        // rows show that the good files on both sides of it are there.
        EXPECT_EQ(estimates[1][0], "example.dat");
        EXPECT_EQ(estimates.back()[0], "twelve_items.dat");
    }
}

}  // namespace

#include "cli/json_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/csv_output.h"
#include "cli/data_input.h"
#include "cli/fit_command.h"
#include "support/scratch_directory.h"

namespace {

class StreamedOutputs : public ScratchDirectoryTest {
  protected:
    void SetUp() override { enterScratchDirectory("/tmp/talven-json-output-XXXXXX"); }
    void TearDown() override { leaveScratchDirectory(); }

    /// The file read and its models fitted as talven fit fits them, with
    /// random starts and a bootstrap (so the starts and bootstrap objects).
    static DataFileResult fitted(const std::string& file, InputForm input,
                                 ModelFamily family = ModelFamily::EQUAL) {
        FitRequest request;
        request.input = input;
        request.family = family;
        if (input == InputForm::RATINGS) {
            request.idColumn = "case";
        }
        request.classes = {1, 2};
        request.randomStarts = 2;
        request.bootstrap = 3;
        request.threads = 1;
        DataFileResult result;
        result.file = file;
        EXPECT_TRUE(readDataFile(file, request, result).ok());
        // As talven fit hands a data file to the analysis and keeps its record.
        AnalysisRequest analysis = analysisRequestOf(request);
        analysis.data.cells = result.cells;
        if (input == InputForm::RATINGS) {
            analysis.data.form = DataForm::RATINGS;
            analysis.data.cases = result.cases;
            analysis.data.casesWithoutRating = result.casesWithoutRating;
            analysis.data.ratings = result.ratings;
            analysis.data.raters = result.raters;
            analysis.data.raterNames = result.raterNames;
        }
        AnalysisOutcome outcome = analyse(analysis);
        EXPECT_TRUE(outcome.ok()) << outcomeMessage(outcome);
        result.trials = std::move(outcome.value.trials);
        result.kappa = outcome.value.kappa;
        result.models = std::move(outcome.value.models);
        result.patterns = std::move(outcome.value.patterns);
        result.patternLogOffset = outcome.value.patternLogOffset;
        result.raterNames = std::move(outcome.value.raterNames);
        return result;
    }

    /// What the source writes, gathered.
    template <class Write>
    static std::string gathered(const Write& write) {
        std::string text;
        EXPECT_TRUE(write([&](std::string_view piece) {
            text += piece;
            return true;
        }));
        return text;
    }
};

// Written piece by piece, a model field by field, the cells' fields
// (expected, classification) cell by cell from the record and the decision
// rules a number of trials at a time, the JSON is byte
// for byte the text of the whole objects: of cells of several numbers of
// trials, of a table of scores, of ratings fitted by both families (the
// raters' fields and the test of equal accuracy), and of a file that could
// not be read, as an
// array and as lines; a piece that cannot be written stops the writing.
TEST_F(StreamedOutputs, JsonPieceByPieceIsTheTextOfTheWholeObjects) {
    put("cells.txt", "2 0 5\n2 1 7\n2 2 4\n5 0 3\n5 2 6\n5 4 2\n5 5 4\n9 3 5\n9 8 2\n");
    put("counts.dat", "Clinic\n30 20 15 20 15\n");
    std::vector<DataFileResult> results = {
        fitted("cells.txt", InputForm::TABLE), fitted("counts.dat", InputForm::COUNTS),
        fitted(TALVEN_EXAMPLES_DIR "/ratings.csv", InputForm::RATINGS, ModelFamily::BOTH)};
    ASSERT_TRUE(results[0].trials.has_value());
    ASSERT_FALSE(results[1].trials.has_value());
    DataFileResult unread;
    unread.file = "missing.dat";
    unread.error.reading.message = "missing.dat: File not found";
    results.push_back(unread);
    std::string array = "[";
    std::string lines;
    for (std::size_t i = 0; i < results.size(); ++i) {
        const std::string object = jsonText(dataResultJson(results[i]));
        array += (i > 0 ? ", " : "") + object;
        lines += object + "\n";
    }
    array += "]\n";
    EXPECT_EQ(gathered([&](const TextPiece& put) { return writeResultsJson(results, false, put); }),
              array);
    EXPECT_EQ(gathered([&](const TextPiece& put) { return writeResultsJson(results, true, put); }),
              lines);
    EXPECT_NE(array.find("\"classification\": [[["), std::string::npos);
    EXPECT_NE(array.find("\"bootstrap\": {"), std::string::npos);
    EXPECT_NE(array.find("\"equal_accuracy_test\": {"), std::string::npos);
    EXPECT_NE(array.find("\"rater_probabilities\": "), std::string::npos);
    // The rules of cells, written a number of trials at a time.
    EXPECT_NE(array.find("\"decision_rules\": [{\"trials\": 2"), std::string::npos);
    EXPECT_NE(array.find("}, {\"trials\": 9"), std::string::npos);
    int pieces = 0;
    EXPECT_FALSE(writeResultsJson(results, false, [&](std::string_view) { return ++pieces < 5; }));
    EXPECT_EQ(pieces, 5);
}

// The posterior CSV and the model table, row by row: a row per fitted
// model and cell k = 0..n of every n, then per score; the table's header
// and a row per model and file.
TEST_F(StreamedOutputs, CsvPieceByPieceHasItsRowsInOrder) {
    put("cells.txt", "2 0 5\n2 1 7\n2 2 4\n5 0 3\n5 2 6\n5 4 2\n5 5 4\n");
    const std::vector<DataFileResult> results = {fitted("cells.txt", InputForm::TABLE)};
    std::vector<std::string> rows;
    ASSERT_TRUE(writePosteriorCsv(results, [&](std::string_view piece) {
        rows.emplace_back(piece);
        return true;
    }));
    ASSERT_EQ(rows.size(), 1u + 2 * (3 + 6));
    EXPECT_EQ(rows[0], "file,classes,trials,score,count,class_1,class_2,most_likely_class\n");
    EXPECT_EQ(rows[1].rfind("cells.txt,1,2,0,5,1,,1\n", 0), 0u) << rows[1];
    EXPECT_EQ(rows[10].rfind("cells.txt,2,2,0,5,", 0), 0u) << rows[10];
    const std::string table =
        gathered([&](const TextPiece& put) { return writeModelTableCsv(results, put); });
    EXPECT_EQ(modelTableCsv(results), table);
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 3);
    EXPECT_EQ(table.rfind("file,classes,status,", 0), 0u) << table.substr(0, 80);
}

}  // namespace

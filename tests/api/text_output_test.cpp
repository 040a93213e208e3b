// The text of one model: the lines the whole text of its data set gives for
// it, and none of another model's.

#include "api/text_output.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "api/data_set_record.h"

namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Four raters' counts, C = 1..3 (3 needs fixed values, so it has no
// figures), with random starts and a bootstrap: every table of the text.
DataFileRecord exampleResult() {
    AnalysisRequest request;
    const std::vector<double> counts = {30, 20, 15, 20, 15};
    for (int k = 0; k <= 4; ++k) {
        request.data.cells.push_back(CasesCell{4, k, counts[static_cast<std::size_t>(k)]});
    }
    request.classes = {1, 2, 3};
    request.randomStarts = 3;
    request.bootstrap = 5;
    request.threads = 1;
    const AnalysisOutcome outcome = analyse(request);
    EXPECT_TRUE(outcome.ok()) << outcomeMessage(outcome);
    DataFileRecord result;
    static_cast<DataSetRecord&>(result) = outcome.value;
    result.file = "example.dat";
    result.title = "Four raters";
    return result;
}

TEST(ModelText, IsTheWholeTextsLinesOfThatModel) {
    const DataFileRecord result = exampleResult();
    const std::vector<std::string> whole =
        linesOf(resultsText(std::vector<DataFileRecord>{result}));
    const std::set<std::string> wholeLines(whole.begin(), whole.end());
    const char* headings[] = {"1 class: estimates", "2 classes: estimates",
                              "3 classes need fixed values"};
    for (std::size_t m = 0; m < result.models.size(); ++m) {
        SCOPED_TRACE(m);
        const std::string text = modelText(result, m);
        for (const std::string& line : linesOf(text)) {
            EXPECT_TRUE(wholeLines.count(line) == 1) << "not in the whole text: " << line;
        }
        for (std::size_t other = 0; other < result.models.size(); ++other) {
            EXPECT_EQ(text.find(headings[other]) != std::string::npos, other == m)
                << headings[other];
        }
        // The model's row of the fit table, under its headings.
        const std::vector<std::string> lines = linesOf(text);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], whole[2]);
        EXPECT_EQ(lines[1], whole[3 + m]);
    }
    // The lowest SBC (2 classes) keeps its mark.
    EXPECT_EQ(linesOf(modelText(result, 1))[1].front(), '*');
    // A model without figures has no rows of the criteria or the starts.
    EXPECT_EQ(modelText(result, 2).find("AIC"), std::string::npos);
}

}  // namespace

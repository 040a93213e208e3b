// The example run from start to end, driven once by a file of answers and
// once by keys in a real terminal: the report and the run log line must come
// out as the golden texts (the report's sections are shared with the report
// unit's tests), which were checked by hand (the standard errors against an
// independent computation of the observed information).

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/example_report.h"

namespace {

/// Joins lines with CR LF, the line end of every file the program writes.
std::string crlf(const ReportLines& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

/// The report of the example with its date and time lines as DATE and TIME.
std::string goldenReport() {
    ReportLines lines = EXAMPLE_REPORT_TITLE;
    lines.insert(lines.end(), {"Date:  DATE", "Time:  TIME", "", ""});
    lines.insert(lines.end(), EXAMPLE_REPORT_SECTION_1.begin(), EXAMPLE_REPORT_SECTION_1.end());
    lines.insert(lines.end(), EXAMPLE_REPORT_SECTION_2_HEADING.begin(),
                 EXAMPLE_REPORT_SECTION_2_HEADING.end());
    lines.insert(lines.end(),
                 {
                     "        1     0.5201   0.0741     0.8691   0.0390     0.1309   0.0390",
                     "        2     0.4799   0.0741     0.2563   0.0497     0.7437   0.0497",
                     "",
                     "",
                 });
    lines.insert(lines.end(), EXAMPLE_REPORT_SECTION_3.begin(), EXAMPLE_REPORT_SECTION_3.end());
    lines.insert(lines.end(), EXAMPLE_REPORT_SECTION_4.begin(), EXAMPLE_REPORT_SECTION_4.end());
    return crlf(lines);
}

/// The log line after its date and time (columns 16 to 80) and its line end.
const char* GOLDEN_LOG_TAIL =
    "Four raters, clinic sampl  2-class     0.0  1     320.9     328.7\r\n";

/// Checks the results file and talven.log of a finished example run in dir.
/// True when text holds, at position, the shape of pattern: '9' stands for
/// any digit, every other character for itself.
bool matchesShape(const std::string& text, std::size_t position, std::string_view pattern) {
    if (position + pattern.size() > text.size()) {
        return false;
    }
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[position + i]);
        if (pattern[i] == '9' ? !std::isdigit(c) : c != static_cast<unsigned char>(pattern[i])) {
            return false;
        }
    }
    return true;
}

void expectExampleResults(const std::string& dir) {
    std::string report = e2e::readFile(dir + "/res.txt");
    constexpr std::string_view DATE_AND_TIME = "\r\nDate:  99-99-9999\r\nTime:  99:99:99\r\n";
    const std::size_t at = report.find("\r\nDate:  ");
    ASSERT_TRUE(at != std::string::npos && matchesShape(report, at, DATE_AND_TIME)) << report;
    const std::string dateText = report.substr(at + 9, 10);
    const std::string logDate = dateText.substr(0, 6) + dateText.substr(8, 2);
    const std::string logTime = report.substr(at + 28, 5);
    report.replace(at, DATE_AND_TIME.size(), "\r\nDate:  DATE\r\nTime:  TIME\r\n");
    EXPECT_EQ(report, goldenReport());

    const std::string log = e2e::readFile(dir + "/talven.log");
    // The run may cross a minute between the report's time and the log line.
    ASSERT_EQ(log.size(), 82u) << log;
    EXPECT_EQ(log.substr(0, 9), logDate + " ");
    EXPECT_TRUE(matchesShape(log, 9, "99:99 "));
    EXPECT_LE(log.substr(9, 5), "24:00");
    EXPECT_GE(log.substr(9, 5), logTime.substr(0, 2) == "23" ? "00:00" : logTime);
    EXPECT_EQ(log.substr(15), GOLDEN_LOG_TAIL);
}

/// The screens of a redirected run: the texts between the form feed lines.
std::vector<std::string> screensOf(const std::string& out) {
    std::vector<std::string> screens;
    std::size_t start = 0;
    for (std::size_t end; (end = out.find("\f\n", start)) != std::string::npos; start = end + 2) {
        screens.push_back(out.substr(start, end - start));
    }
    return screens;
}

TEST(Acceptance, ExampleRunFromAFileOfAnswers) {
    const std::string dir = e2e::makeTempDir("acceptance-redirected");
    e2e::copyExample("example.dat", dir);
    const e2e::RunResult run = e2e::runRedirected("\nexample.dat\nres.txt\nn\n4\n2\n", dir);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Every key wait shows its screen: the title, the Enter wait, the
    // classification screen.
    EXPECT_NE(run.out.find("TALVEN -- ESTIMATE A MIXTURE OF BINOMIALS"), std::string::npos);
    EXPECT_NE(run.out.find("Press Enter key to continue..."), std::string::npos);
    EXPECT_NE(run.out.find("Probability case belongs to"), std::string::npos);
    // Row 25 is never written, so an 80 x 24 window shows every screen whole.
    const std::vector<std::string> screens = screensOf(run.out);
    EXPECT_GE(screens.size(), 4u);
    for (const std::string& screen : screens) {
        EXPECT_LE(std::count(screen.begin(), screen.end(), '\n'), 24) << screen;
    }
    expectExampleResults(dir);
}

/// The whole run by keys in a window of 80 columns and this many rows.
class ExampleRunInATerminal : public ::testing::TestWithParam<int> {};

TEST_P(ExampleRunInATerminal, GivesTheGoldenReport) {
    const int rows = GetParam();
    const std::string dir = e2e::makeTempDir("acceptance-tmux");
    e2e::copyExample("example.dat", dir);
    e2e::TmuxSession session;
    ASSERT_TRUE(session.start(dir, 80, rows));
    ASSERT_TRUE(session.waitForText("Press any key to continue...")) << session.capturePlain();
    // The title box stands in the normal colours, bright white on blue.
    const e2e::PaneGrid title = session.captureCells();
    EXPECT_EQ(title.cell(5, 30).foreground, 15);
    EXPECT_EQ(title.cell(5, 30).background, 1);
    EXPECT_EQ(title.cell(3, 10).text, "\u250C");
    session.sendKeys({"Space"});
    ASSERT_TRUE(session.waitForText("Name of file with data")) << session.capturePlain();
    for (const char* answer : {"example.dat", "res.txt", "n", "4", "2"}) {
        session.sendText(answer);
        session.sendKeys({"Enter"});
    }
    ASSERT_TRUE(session.waitForText("Press Enter key to continue...", 30000))
        << session.capturePlain();
    // The key prompts stand on row 24, the last row of the smaller window.
    EXPECT_EQ(session.captureCells().rowText(24).substr(48, 30), "Press Enter key to continue...");
    session.sendKeys({"Enter"});
    ASSERT_TRUE(session.waitForText("Press any key to continue...")) << session.capturePlain();
    EXPECT_NE(session.capturePlain().find("Probability case belongs to"), std::string::npos);
    session.sendKeys({"Enter"});
    EXPECT_EQ(session.waitForExit(), 0);
    EXPECT_EQ(session.sttyAfter(), session.sttyBefore());
    session.kill();
    expectExampleResults(dir);
}

INSTANTIATE_TEST_SUITE_P(Rows, ExampleRunInATerminal, ::testing::Values(25, 24),
                         [](const auto& info) { return "80x" + std::to_string(info.param); });

}  // namespace

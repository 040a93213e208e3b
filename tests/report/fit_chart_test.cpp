#include "report/fit_chart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>

namespace {

/// A chart of C = 1..3 on N = 4: binomial class shares of 100 cases.
FitChart threeModels(const std::string& title) {
    FitChart chart;
    chart.title = title;
    chart.sections.emplace_back();
    const std::vector<double> observed = {30, 20, 15, 20, 15};
    for (int classes = 1; classes <= 3; ++classes) {
        FitPanel panel;
        panel.classes = classes;
        panel.trials = 4;
        panel.caption = "C = " + std::to_string(classes);
        panel.observed = observed;
        panel.expected.assign(5, 0.0);
        for (int j = 0; j < classes; ++j) {
            const double p = (j + 1.0) / (classes + 1);
            std::vector<double> share(5);
            for (int k = 0; k <= 4; ++k) {
                const double coefficient[] = {1, 4, 6, 4, 1};
                share[k] =
                    100.0 / classes * coefficient[k] * std::pow(p, k) * std::pow(1 - p, 4 - k);
                panel.expected[k] += share[k];
            }
            panel.classShares.push_back(share);
        }
        chart.sections.front().panels.push_back(panel);
    }
    return chart;
}

/// Parses the SVG with an XML parser of its own (Python's) and prints what
/// the chart holds; "" when python3 is not there.
std::string parsedSummary(const std::string& svg) {
    const std::string path = testing::TempDir() + "fit_chart_test.svg";
    std::ofstream(path, std::ios::binary) << svg;
    const std::string script =
        "import sys, xml.etree.ElementTree as E\n"
        "r = E.parse(sys.argv[1]).getroot()\n"
        "n = '{http://www.w3.org/2000/svg}'\n"
        "c = lambda tag, cls: sum(1 for e in r.iter(n + tag) if e.get('class') == cls)\n"
        "t = [e for e in r.iter(n + 'text') if e.get('class') == 'title'][0].text\n"
        "print(c('rect', 'observed'), c('polyline', 'expected'), c('circle', 'expected-point'),"
        " c('polyline', 'class-share'), c('g', 'panel'), t.encode('utf-8'))\n";
    const std::string command =
        "python3 -c \"$(cat <<'PY'\n" + script + "PY\n)\" " + path + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return "";
    }
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        output += buffer;
    }
    return pclose(pipe) == 0 ? output : "failed: " + output;
}

// Three panels: N + 1 bars and points and one expected line each, and
// 1 + 2 + 3 class lines; the title's markup characters, a control character
// and a byte that is not UTF-8 still give a document an XML parser reads.
TEST(FitChart, IsStandaloneSvgWithItsBarsAndLines) {
    const std::string svg = fitChartSvg(threeModels("Raters <A&B> \"x\"\x01 caf\xe9"));
    EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=", 0), 0u);
    const std::string summary = parsedSummary(svg);
    if (summary.empty()) {
        GTEST_SKIP() << "python3 is not available";
    }
    EXPECT_EQ(summary, "15 3 15 6 3 b'Raters <A&B> \"x\"\\xef\\xbf\\xbd caf\\xef\\xbf\\xbd'\n");
}

/// The picture of one panel of one class, 3 trials, whose largest observed
/// frequency (at score 0) is `largest` and expected one half of it.
std::string onePanelSvg(double largest) {
    FitChart chart;
    FitPanel panel;
    panel.classes = 1;
    panel.trials = 3;
    panel.observed = {largest, 0, 0, 0};
    panel.expected = {largest / 2, 0, 0, 0};
    panel.classShares = {panel.expected};
    chart.sections = {FitSection{"", {panel}, 1, std::nullopt}};
    return fitChartSvg(chart);
}

// The frequency axis is common to the panels, in steps of 1, 2 or 5 times a
// power of ten up to the largest frequency drawn, labelled exactly.
TEST(FitChart, FrequencyTicksAreRoundAndExact) {
    struct Case {
        double largest;
        const char* topLabel;
    };
    const Case cases[] = {
        {47, ">50</text>"}, {0.3, ">0.3</text>"}, {1234, ">1500</text>"}, {0, ">1.0</text>"}};
    for (const Case& c : cases) {
        const std::string svg = onePanelSvg(c.largest);
        EXPECT_NE(svg.find(c.topLabel), std::string::npos) << c.largest;
        EXPECT_EQ(svg.find("nan"), std::string::npos) << c.largest;
    }
}

/// The frequency-axis labels of the first panel, bottom to top, joined by blanks.
std::string tickLabels(const std::string& svg) {
    const std::string opening = "text-anchor=\"end\">";
    std::string labels;
    const std::size_t panelEnd = svg.find("</g>\n<g class=\"axis-labels\"");
    for (std::size_t at = svg.find(opening); at < panelEnd; at = svg.find(opening, at)) {
        at += opening.size();
        labels += (labels.empty() ? "" : " ") + svg.substr(at, svg.find('<', at) - at);
    }
    return labels;
}

// Counts far below or above 1 still get exact labels of plain characters:
// beyond what the fixed form can hold they are written with an exponent,
// the text a reader of the picture would write.
TEST(FitPicture, TinyAndHugeFrequenciesAreLabelledExactly) {
    struct Case {
        double largest;
        const char* labels;
    };
    const Case cases[] = {
        {47, "0 10 20 30 40 50"},
        {3e-46,
         "0.0000000000000000000000000000000000000000000000 "
         "0.0000000000000000000000000000000000000000000001 "
         "0.0000000000000000000000000000000000000000000002 "
         "0.0000000000000000000000000000000000000000000003"},
        {3e-47, "0 1e-47 2e-47 3e-47"},
        {1e-48, "0 2e-49 4e-49 6e-49 8e-49 1e-48"},
        {7e-300, "0 2e-300 4e-300 6e-300 8e-300"},
        {2.5e60, "0 5e+59 1e+60 1.5e+60 2e+60 2.5e+60"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tickLabels(onePanelSvg(c.largest)), c.labels) << c.largest;
    }
}

// A text is cut at a whole character, never inside the bytes of one, to the
// longest start that fits with its ellipsis; what fits stays as it is.
// Widths: a capital 0.9 em, a blank or "i" 0.45 em, a small letter or digit
// 0.75 em, m 1.15 em, any other character (the ellipsis too) 1.2 em.
TEST(FitChart, TextsAreCutToTheirRoom) {
    struct Case {
        const char* text;
        double size;
        double width;
        const char* shown;
    };
    const Case cases[] = {
        {"C = 2", 10, 100, "C = 2"},
        {"", 10, 0, ""},
        {"abcd", 10, 30, "abcd"},             // exactly 30
        {"abcde", 10, 30, "ab\xE2\x80\xA6"},  // 15 + 12 fits, 22.5 + 12 does not
        {"mmmm", 20, 70, "mm\xE2\x80\xA6"},   // 46 + 24 fits exactly
        {"\xE6\xBC\xA2\xE5\xAD\x97\xE6\xBC\xA2\xE5\xAD\x97", 10, 40,  // 4 x 12 > 40
         "\xE6\xBC\xA2\xE5\xAD\x97\xE2\x80\xA6"},
        {"\xFF\xFE\xFD\xFC", 10, 40, "\xFF\xFE\xE2\x80\xA6"},  // a stray byte is one character
    };
    for (const Case& c : cases) {
        const std::string shown = textFittedTo(c.text, c.size, c.width);
        EXPECT_EQ(shown, c.shown) << c.text;
        if (!shown.empty()) {
            EXPECT_LE(textWidthBound(shown, c.size), c.width) << c.text;
        }
    }
    EXPECT_DOUBLE_EQ(textWidthBound("Ai m\xC3\xBC", 10), 9 + 4.5 + 4.5 + 11.5 + 12);
}

}  // namespace

namespace {

/// Occurrences of `text` in `svg`.
std::size_t occurrences(const std::string& svg, const std::string& text) {
    std::size_t count = 0;
    for (std::size_t at = svg.find(text); at != std::string::npos; at = svg.find(text, at + 1)) {
        ++count;
    }
    return count;
}

// The rules panel follows the model panels: a curve per number of trials,
// a point per rule, the best one marked, and a name per curve when there are
// several; a section without rules has none.
TEST(FitChart, TheRulesPanelHasAPointPerRuleAndMarksTheBest) {
    FitChart chart;
    FitPanel panel;
    panel.classes = 2;
    panel.trials = 4;
    panel.observed = {30, 20, 15, 20, 15};
    panel.expected = panel.observed;
    panel.classShares = {panel.expected, panel.expected};
    RulesPanel rules;
    rules.classes = 2;
    rules.caption = "Rules of C = 2: k or more positive";
    rules.curves = {{4, {0.43, 0.09, 0.01, 0.0}, {0.996, 0.946, 0.728, 0.306}, 2},
                    {2, {0.16, 0.01}, {0.97, 0.70}, 1}};
    chart.sections = {FitSection{"", {panel}, 1, rules}};
    const std::string svg = fitChartSvg(chart);
    EXPECT_EQ(occurrences(svg, "<g class=\"rules-panel\" data-classes=\"2\""), 1u);
    EXPECT_EQ(occurrences(svg, "class=\"rules-curve\""), 2u);
    EXPECT_EQ(occurrences(svg, "class=\"rule-point\""), 6u);
    EXPECT_EQ(occurrences(svg, "data-best=\"1\""), 2u);
    EXPECT_NE(svg.find("data-trials=\"4\" data-at-least=\"2\" data-best=\"1\""), std::string::npos);
    EXPECT_NE(svg.find(">n = 2</text>"), std::string::npos);
    chart.sections.front().rules.reset();
    EXPECT_EQ(fitChartSvg(chart).find("rules-panel"), std::string::npos);
}

}  // namespace

// talven fit --plot, run for real and looked at as a reader would: the
// picture parses, its texts stay inside it and apart, drawn with real fonts
// nothing falls outside it, its panels say what they show, and with nothing
// to draw no picture is written.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/svg_checks.h"

namespace {

/// A scratch directory with the three examples and the data files of the
/// extreme pictures: a title far wider than any panel, in letters of
/// several bytes, and counts so small that the axis labels are long.
std::string plotDir(const std::string& tag) {
    const std::string dir = e2e::makeTempDir(tag);
    for (const char* name : {"example.dat", "rugged.dat", "twelve_items.dat", "twenty_items.dat",
                             "ratings_missing.csv"}) {
        e2e::copyExample(name, dir);
    }
    // Cases of five numbers of trials, and of a thousand.
    e2e::writeFile(dir + "/five_n.txt",
                   "1 0 5\n1 1 4\n2 1 6\n3 0 2\n3 3 5\n5 2 4\n5 5 3\n8 1 2\n8 7 6\n");
    std::string thousand;
    for (int k = 250; k <= 750; k += 25) {
        thousand += "1000 " + std::to_string(k) + " " + std::to_string(1 + k % 7) + "\n";
    }
    e2e::writeFile(dir + "/thousand.txt", thousand);
    std::string title = "Wide title:";
    for (int i = 0; i < 30; ++i) {
        title +=
            " M\xC3\xBC"
            "ller W\xC3\xA9"
            "ber \xE6\xBC\xA2\xE5\xAD\x97";
    }
    e2e::writeFile(dir + "/wide.dat", title + "\n30 20 15 20 15\n");
    e2e::writeFile(dir + "/tiny.dat", "Tiny\n1e-46 2e-46 3e-46 1e-46 2e-46\n");
    return dir;
}

e2e::RunResult fitIn(const std::string& dir, const std::vector<std::string>& arguments) {
    std::vector<std::string> words = {"fit"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return e2e::runWithArguments(words, dir);
}

// Pictures of one model and of many, of one data file and of several (each
// its own section), of five classes, of a title too wide for the picture
// and of labels too long for the usual room: every text inside the picture
// and its panel, no two captions over each other; drawn by rsvg-convert on a
// wider canvas, no ink outside the picture. The PNG files stay beside the
// SVG ones to be looked at.
TEST(PlotPicture, EveryTextInsideThePictureAndNoCaptionsOverlap) {
    if (!svg_checks::haveCommand("python3")) {
        GTEST_SKIP() << "python3 is not available to read the SVG";
    }
    const bool render = svg_checks::haveCommand("rsvg-convert");
    const std::string dir = plotDir("plot-picture");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"one model", {"example.dat", "-c", "2"}},
        {"five classes", {"rugged.dat", "-c", "1-5"}},
        {"several files", {"rugged.dat", "example.dat", "twelve_items.dat", "-c", "1-3"}},
        {"a wide title", {"wide.dat", "-c", "1-2"}},
        {"a wide title among others", {"example.dat", "wide.dat", "-c", "1-2"}},
        {"long axis labels", {"tiny.dat", "example.dat", "-c", "1-2"}},
        {"a panel per number of trials",
         {"ratings_missing.csv", "-i", "ratings", "--id", "case", "-c", "1-2"}},
        {"five numbers of trials pooled", {"five_n.txt", "-i", "table", "-c", "1-2"}},
        {"a thousand trials", {"thousand.txt", "-i", "table", "-c", "2"}},
        {"ten classes on twenty trials", {"twenty_items.dat", "-c", "10", "--starts", "2"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string svg = dir + "/plot" + std::to_string(++n) + ".svg";
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--plot", svg, "-f", "json"});
        const e2e::RunResult run = fitIn(dir, arguments);
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(svg_checks::layoutProblems(svg), "") << svg;
        if (render) {
            EXPECT_EQ(svg_checks::renderingProblems(svg, svg + ".png"), "") << svg;
        }
    }
    if (!render) {
        GTEST_SKIP() << "rsvg-convert (Debian librsvg2-bin) is not installed: the layout was "
                        "checked, the pictures were not drawn";
    }
}

/// What the panels of the SVG file say, one line per section: its heading
/// and the top of its frequency axis, then per panel C, "*" when marked,
/// and the prevalence/P(positive) of its classes in the order of its lines; then
/// whether every class's line has the colour of its place in the legend.
const char* const PANEL_SUMMARY = R"PY(
root = E.parse(sys.argv[1]).getroot()
legend = {}
for g in root.iter(N + 'g'):
    if g.get('class') == 'legend':
        items = list(g)
        for i, e in enumerate(items):
            if e.tag == N + 'text' and (e.text or '').startswith('class '):
                legend[e.text[6:]] = items[i - 1].get('stroke')
same = True
for s in [g for g in root.iter(N + 'g') if g.get('class') == 'section']:
    heading = [e.text for e in s if e.get('class') == 'heading']
    labels = [e.text for g in s.iter(N + 'g') if g.get('class') == 'tick-labels'
              for e in g if e.get('text-anchor') == 'end']
    words = [(heading or ['-'])[0], labels[-1]]
    for p in [g for g in s if g.get('class') == 'panel']:
        texts = [[t.text for t in g.iter(N + 'text')] for g in p if g.get('class') == 'caption'][0]
        classes = int(p.get('data-classes'))
        rows = texts[-3 * classes:]
        words.append(p.get('data-classes') + ('*' if p.get('data-best') else '') + ':' +
                     ','.join(a + '/' + b for a, b in zip(rows[1::3], rows[2::3])))
        for line in p.iter(N + 'polyline'):
            if line.get('class') == 'class-share':
                same = same and legend.get(line.get('data-class')) == line.get('stroke')
    print(' | '.join(words))
print('colours as in the legend' if same else 'colours differ from the legend')
)PY";

/// The panel summary of the picture of a run in dir.
std::string panelSummary(const std::string& dir, const std::vector<std::string>& arguments) {
    std::vector<std::string> words = arguments;
    words.insert(words.end(), {"--plot", "fit.svg", "-f", "json"});
    const e2e::RunResult run = fitIn(dir, words);
    if (run.exitStatus != 0) {
        return "exit status " + std::to_string(run.exitStatus) + ": " + run.err;
    }
    int status = 0;
    const std::string summary = svg_checks::runPython(
        std::string(svg_checks::TEXT_BOXES) + PANEL_SUMMARY, "'" + dir + "/fit.svg'", status);
    return status == 0 ? summary : "the summary failed: " + summary;
}

// Each panel names its model (C, log L, SBC and a row per class) with its
// classes in the order of P(positive), the lowest first, each class's line
// in the colour the legend gives its place, also where the fit keeps them in
// another order (fixed values of the highest P(positive) on class 1); the
// lowest SBC of each data file is marked; each data file has a frequency
// axis of its own.
TEST(PlotPicture, PanelsOrderTheirClassesAndMarkTheLowestSbc) {
    if (!svg_checks::haveCommand("python3")) {
        GTEST_SKIP() << "python3 is not available to read the SVG";
    }
    const std::string dir = plotDir("plot-panels");
    e2e::writeFile(dir + "/falling.con", "-1 -1 -1\n0.95 -1 0.05\n");
    EXPECT_EQ(panelSummary(dir, {"rugged.dat", "example.dat", "-c", "1-4"}),
              "rugged.dat: Twelve trials, 329 cases, a rugged likelihood | 100"
              " | 1:1.0000/0.2209 | 2:0.8813/0.1287,0.1187/0.9052"
              " | 3*:0.4767/0.0531,0.4058/0.2191,0.1175/0.9080"
              " | 4:0.4699/0.0522,0.4120/0.2167,0.0530/0.8538,0.0652/0.9493\n"
              "example.dat: Four raters, clinic sample | 40 | 1:1.0000/0.4250"
              " | 2*:0.5201/0.1309,0.4799/0.7437\n"
              "colours as in the legend\n");
    EXPECT_EQ(panelSummary(dir, {"example.dat", "-c", "2-3", "-k", "3=falling.con"}),
              "- | 40 | 2*:0.5201/0.1309,0.4799/0.7437"
              " | 3:0.3577/0.0500 fixed,0.5086/0.5466,0.1337/0.9500 fixed\n"
              "colours as in the legend\n");
    const std::string svg = e2e::readFile(dir + "/fit.svg");
    EXPECT_NE(svg.find(">log L -158.522, SBC 330.86</text>"), std::string::npos);
    EXPECT_NE(svg.find(">lowest SBC</text>"), std::string::npos);
}

/// Per row of panels (by their frames' tops): the panels' C and captions'
/// first lines; then the rows framed as the lowest SBC's and the marks.
const char* const ROW_SUMMARY = R"PY(
root = E.parse(sys.argv[1]).getroot()
rows = {}
for p in [g for g in root.iter(N + 'g') if g.get('class') == 'panel']:
    frame = [e for e in p if e.get('class') == 'frame'][0]
    caption = [[t.text for t in g.iter(N + 'text')] for g in p if g.get('class') == 'caption'][0]
    rows.setdefault(float(frame.get('y')), []).append(caption[0])
for top in sorted(rows):
    print(' | '.join(rows[top]))
framed = [e for e in root.iter(N + 'rect') if e.get('class') == 'best-row']
marks = [e for e in root.iter(N + 'text') if e.text == 'lowest SBC']
axes = sorted({e.text for e in root.iter(N + 'text') if (e.text or '').startswith('score')})
print(len(framed), 'framed,', len(marks), 'marked;', '; '.join(axes))
)PY";

// A model of cells of several numbers of trials has a row of its own, its
// n side by side, the lowest SBC's row framed and marked once; of more n
// than a row holds, one panel per model pooled over n, its axis saying so.
TEST(PlotPicture, AModelOfSeveralNumbersOfTrialsHasARowOfItsOwn) {
    if (!svg_checks::haveCommand("python3")) {
        GTEST_SKIP() << "python3 is not available to read the SVG";
    }
    const std::string dir = plotDir("plot-rows");
    const auto rows = [&](const std::vector<std::string>& arguments) {
        std::vector<std::string> words = arguments;
        words.insert(words.end(), {"--plot", "fit.svg", "-f", "json"});
        const e2e::RunResult run = fitIn(dir, words);
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        int status = 0;
        return svg_checks::runPython(std::string(svg_checks::TEXT_BOXES) + ROW_SUMMARY,
                                     "'" + dir + "/fit.svg'", status);
    };
    EXPECT_EQ(rows({"ratings_missing.csv", "-i", "ratings", "--id", "case", "-c", "1-3"}),
              "C = 1, n = 2 | C = 1, n = 3 | C = 1, n = 4 | C = 1, n = 5\n"
              "C = 2, n = 2 | C = 2, n = 3 | C = 2, n = 4 | C = 2, n = 5\n"
              "C = 3, n = 2 | C = 3, n = 3 | C = 3, n = 4 | C = 3, n = 5\n"
              "1 framed, 1 marked; score (positive outcomes of 2); score (positive outcomes of "
              "3); score (positive outcomes of 4); score (positive outcomes of 5)\n");
    EXPECT_EQ(rows({"five_n.txt", "-i", "table", "-c", "1-2"}),
              "C = 1, all n | C = 2, all n\n"
              "0 framed, 1 marked; score k, pooled over n = 1 to 8\n");
}

// The file's name chooses the format: a PNG for .png, a PDF for .pdf (with
// librsvg; refused before any fit without it), SVG otherwise.
TEST(PlotPicture, PngAndPdfByTheFileName) {
    const std::string dir = plotDir("plot-formats");
    const e2e::RunResult png = fitIn(dir, {"example.dat", "-c", "1-2", "--plot", "fit.png"});
    if (png.exitStatus == 2) {
        EXPECT_NE(png.err.find("writes SVG only"), std::string::npos) << png.err;
        EXPECT_FALSE(e2e::fileExists(dir + "/fit.png"));
        GTEST_SKIP() << "built without librsvg: PNG and PDF are refused";
    }
    ASSERT_EQ(png.exitStatus, 0) << png.err;
    EXPECT_EQ(e2e::readFile(dir + "/fit.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
    const e2e::RunResult pdf = fitIn(dir, {"example.dat", "-c", "1-2", "--plot", "fit.PDF"});
    ASSERT_EQ(pdf.exitStatus, 0) << pdf.err;
    EXPECT_EQ(e2e::readFile(dir + "/fit.PDF").substr(0, 5), "%PDF-");
    const e2e::RunResult other = fitIn(dir, {"example.dat", "-c", "1-2", "--plot", "fit.picture"});
    ASSERT_EQ(other.exitStatus, 0) << other.err;
    EXPECT_EQ(e2e::readFile(dir + "/fit.picture").rfind("<?xml", 0), 0u);
}

// No model with figures (4 classes of 4 trials need fixed values; a data
// file that cannot be read has none): the run says so and writes nothing,
// neither standard output nor any file, an old picture kept as it was.
TEST(PlotPicture, NothingToDrawWritesNothing) {
    const std::string dir = plotDir("plot-nothing");
    e2e::writeFile(dir + "/old.svg", "<svg>old</svg>\n");
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    const Case cases[] = {
        {{"example.dat", "-c", "4", "--plot", "new.svg"},
         "talven: new.svg: nothing to draw: no model was fitted\n"},
        {{"example.dat", "-c", "4", "--plot", "old.svg", "--posterior", "post.csv"},
         "talven: old.svg: nothing to draw: no model was fitted\n"},
        {{"missing.dat", "-c", "2", "--plot", "old.svg", "-f", "jsonl"},
         "talven: old.svg: nothing to draw: no model was fitted\n"},
    };
    for (const Case& c : cases) {
        const e2e::RunResult run = fitIn(dir, c.arguments);
        EXPECT_EQ(run.exitStatus, 1) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "") << c.message;
    }
    EXPECT_FALSE(e2e::fileExists(dir + "/new.svg"));
    EXPECT_FALSE(e2e::fileExists(dir + "/post.csv"));
    EXPECT_EQ(e2e::readFile(dir + "/old.svg"), "<svg>old</svg>\n");
}

}  // namespace

#include "report/fit_chart.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <system_error>

#include "console/number_chars.h"
#include "console/utf8.h"

namespace {

// Geometry in SVG user units (pixels at 100 %).
constexpr double MARGIN = 10;       // around the panels
constexpr double PLOT_WIDTH = 288;  // of a panel's plot area
constexpr double PLOT_HEIGHT = 194;
constexpr double PLOT_RIGHT = 14;        // right of the plot area, within the panel
constexpr double PLOT_BOTTOM = 46;       // room for the score labels and the axis name
constexpr double AXIS_NAME_ROOM = 20;    // left of the tick labels: the rotated "cases"
constexpr double TICK_GAP = 7;           // between a tick label and the axis
constexpr double USUAL_LABEL_ROOM = 31;  // for tick labels: more when the widest needs it
constexpr double HEADER_HEIGHT = 88;     // title and legend above the sections
constexpr double HEADING_HEIGHT = 30;    // a section's heading
constexpr double CAPTION_TOP = 40;       // the caption's two lines, above the class table
constexpr double ROW_HEIGHT = 14;        // a line of the class table
constexpr int MAX_COLUMNS = 3;
constexpr double CLASS_LINE_WIDTH = 1.5;  // a class's line in the panels, the legend and the tables

// Font sizes.
constexpr double TITLE_SIZE = 16;
constexpr double HEADING_SIZE = 14;
constexpr double CAPTION_SIZE = 13;
constexpr double SMALL_SIZE = 11;  // captions' second line, class tables, legend, axis names
constexpr double TICK_SIZE = 10;

/// Distinct colours of classes 1..10, readable on white (and apart from the
/// bars' and the mark's blues).
constexpr const char* CLASS_COLOURS[] = {"#d62728", "#2ca02c", "#9467bd", "#ff7f0e", "#17becf",
                                         "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22", "#393b79"};
constexpr int CLASS_COLOUR_COUNT = sizeof CLASS_COLOURS / sizeof CLASS_COLOURS[0];
constexpr const char* BAR_COLOUR = "#b7cde3";
constexpr const char* EXPECTED_COLOUR = "#1a1a1a";
constexpr const char* BEST_COLOUR = "#1f5fbf";  // the frame and mark of the lowest SBC

/// A coordinate with one decimal, the same in every locale.
std::string num(double value) {
    char text[32];
    const auto end = toChars(text, text + sizeof text, value, std::chars_format::fixed, 1);
    return std::string(text, end.ptr);
}

/// Text content for XML: markup characters as entities; control characters
/// (which XML 1.0 does not allow) and malformed UTF-8 as U+FFFD.
std::string xmlText(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        const std::size_t length = decodeUtf8(text, i, c);
        i += length > 0 ? length : 1;
        if (length == 0 || (c < 0x20 && c != '\t') || c == 0x7F || c == 0xFFFE || c == 0xFFFF) {
            appendUtf8(out, 0xFFFD);
        } else if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == '"') {
            out += "&quot;";
        } else {
            appendUtf8(out, c);
        }
    }
    return out;
}

/// A tick step of the frequency axis, 1, 2 or 5 times a power of 10, as
/// mantissa and exponent so that tick labels are exact decimals.
struct TickStep {
    int mantissa = 1;  ///< 1, 2 or 5
    int exponent = 0;  ///< power of 10
    double value() const { return mantissa * std::pow(10.0, exponent); }
};

/// The step that gives about five ticks up to `top` (> 0).
TickStep tickStepFor(double top) {
    const double rough = top / 5;
    TickStep step;
    step.exponent = static_cast<int>(std::floor(std::log10(rough)));
    const double scaled = rough / std::pow(10.0, step.exponent);
    step.mantissa = scaled <= 1 ? 1 : scaled <= 2 ? 2 : scaled <= 5 ? 5 : 10;
    if (step.mantissa == 10) {
        step.mantissa = 1;
        step.exponent += 1;
    }
    return step;
}

/// multiple x 10^exponent in exponent form, exact since it is built from the
/// whole numbers themselves: 15, -48 gives "1.5e-47", 50, 60 gives "5e+61".
std::string exponentLabel(int multiple, int exponent) {
    if (multiple == 0) {
        return "0";
    }
    std::string digits = std::to_string(multiple);
    long long power = exponent;
    // Trailing zeros move into the exponent: 50e-48 is 5e-47.
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
        ++power;
    }
    power += static_cast<long long>(digits.size()) - 1;
    std::string text = digits.substr(0, 1);
    if (digits.size() > 1) {
        text += "." + digits.substr(1);
    }
    const std::string powerDigits = std::to_string(power < 0 ? -power : power);
    return text + (power < 0 ? "e-" : "e+") + (powerDigits.size() < 2 ? "0" : "") + powerDigits;
}

/// The label of tick i: i times the step, with as many decimals as the step
/// has; a label too long for that (a step below about 1e-46 or a value above
/// about 1e47) in exponent form instead.
std::string tickLabel(int i, const TickStep& step) {
    const int decimals = step.exponent < 0 ? -step.exponent : 0;
    char text[48];
    const double value = static_cast<double>(i) * step.mantissa * std::pow(10.0, step.exponent);
    const auto end = toChars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    // A text that does not fit leaves the buffer's contents undefined.
    if (end.ec != std::errc()) {
        return exponentLabel(i * step.mantissa, step.exponent);
    }
    return std::string(text, end.ptr);
}

/// The largest frequency the panels draw (at least a small positive value,
/// so that an empty table still has an axis).
double largestFrequency(const std::vector<FitPanel>& panels) {
    double largest = 0;
    for (const FitPanel& panel : panels) {
        for (double v : panel.observed) {
            largest = std::max(largest, v);
        }
        for (double v : panel.expected) {
            largest = std::max(largest, v);
        }
        for (const std::vector<double>& share : panel.classShares) {
            for (double v : share) {
                largest = std::max(largest, v);
            }
        }
    }
    return std::isfinite(largest) && largest > 0 ? largest : 1;
}

/// The frequency axis of one section: its step and how many ticks.
struct FrequencyAxis {
    TickStep step;
    int ticks = 1;
    double top() const { return ticks * step.value(); }
};

FrequencyAxis axisOf(const FitSection& section) {
    const double largest = largestFrequency(section.panels);
    FrequencyAxis axis;
    axis.step = tickStepFor(largest);
    axis.ticks = static_cast<int>(std::ceil(largest / axis.step.value() - 1e-9));
    return axis;
}

/// The widest tick label of the axis.
double widestTickLabel(const FrequencyAxis& axis) {
    double widest = 0;
    for (int i = 0; i <= axis.ticks; ++i) {
        widest = std::max(widest, textWidthBound(tickLabel(i, axis.step), TICK_SIZE));
    }
    return widest;
}

/// The layout the panels of a section share.
struct PanelLayout {
    double plotLeft = 58;      ///< from the panel's left edge to the plot area
    double captionHeight = 0;  ///< from the panel's top to the plot area
    double width() const { return plotLeft + PLOT_WIDTH + PLOT_RIGHT; }
    double height() const { return captionHeight + PLOT_HEIGHT + PLOT_BOTTOM; }
};

/// The panels of a section: room on the left for the widest tick label of
/// its axis (at least the usual 58), room above for the class table of the
/// most classes of any panel of the chart, so that the rows line up.
PanelLayout layoutOf(const FrequencyAxis& axis, int mostClasses) {
    PanelLayout layout;
    layout.plotLeft =
        std::ceil(AXIS_NAME_ROOM + std::max(USUAL_LABEL_ROOM, widestTickLabel(axis)) + TICK_GAP);
    layout.captionHeight = CAPTION_TOP + ROW_HEIGHT * (mostClasses + 1) + 10;
    return layout;
}

/// The frame of one panel: where its plot area lies and how values map into it.
struct PanelFrame {
    double panelLeft, panelTop;       ///< the panel's corner
    double left, top, width, height;  ///< plot area
    int scores;                       ///< N + 1
    double yTop;                      ///< the frequency at the top of the axis
    double x(int k) const { return left + (k + 0.5) * width / scores; }
    double y(double v) const {
        const double clipped = std::isfinite(v) ? std::clamp(v, 0.0, yTop) : 0.0;
        return top + height - clipped / yTop * height;
    }
};

/// A text element; the text is cut to fit `room` when room > 0.
std::string textElement(double x, double y, const std::string& attributes, const std::string& text,
                        double size, double room) {
    const std::string shown = room > 0 ? textFittedTo(text, size, room) : text;
    return "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\" " + attributes + ">" + xmlText(shown) +
           "</text>\n";
}

/// Every how many scores one is labelled: 1, or where the labels of many
/// scores (N of 20 and more) would touch, the least of 2, 5, 10, 20, 50, ...
/// whose labels keep 3 units apart.
int scoreLabelStep(const PanelFrame& f) {
    const double room = textWidthBound(std::to_string(f.scores - 1), TICK_SIZE) + 3;
    const double band = f.width / f.scores;
    for (int power = 1;; power *= 10) {
        for (int step : {1, 2, 5}) {
            if (step * power * band >= room || step * power >= f.scores) {
                return step * power;
            }
        }
    }
}

void writeAxes(std::string& out, const PanelFrame& f, const FrequencyAxis& axis,
               const std::string& axisName) {
    const int labelStep = scoreLabelStep(f);
    const double bottom = f.top + f.height;
    out += "<g class=\"axes\" stroke=\"#333\" stroke-width=\"1\">\n";
    out += "<line x1=\"" + num(f.left) + "\" y1=\"" + num(bottom) + "\" x2=\"" +
           num(f.left + f.width) + "\" y2=\"" + num(bottom) + "\"/>\n";
    out += "<line x1=\"" + num(f.left) + "\" y1=\"" + num(f.top) + "\" x2=\"" + num(f.left) +
           "\" y2=\"" + num(bottom) + "\"/>\n";
    for (int k = 0; k < f.scores; k += labelStep) {
        out += "<line x1=\"" + num(f.x(k)) + "\" y1=\"" + num(bottom) + "\" x2=\"" + num(f.x(k)) +
               "\" y2=\"" + num(bottom + 4) + "\"/>\n";
    }
    for (int i = 0; i <= axis.ticks; ++i) {
        const double y = f.y(i * axis.step.value());
        out += "<line x1=\"" + num(f.left - 4) + "\" y1=\"" + num(y) + "\" x2=\"" + num(f.left) +
               "\" y2=\"" + num(y) + "\"/>\n";
    }
    out += "</g>\n<g class=\"tick-labels\" font-size=\"10\" fill=\"#333\">\n";
    for (int k = 0; k < f.scores; k += labelStep) {
        // A label of many digits at the last score ends at the plot's edge,
        // within the panel.
        const double half = textWidthBound(std::to_string(k), TICK_SIZE) / 2;
        const bool atEdge = f.x(k) + half > f.left + f.width + PLOT_RIGHT / 2;
        out += "<text x=\"" + num(atEdge ? f.left + f.width : f.x(k)) + "\" y=\"" +
               num(bottom + 15) + "\" text-anchor=\"" + (atEdge ? "end" : "middle") + "\">" +
               std::to_string(k) + "</text>\n";
    }
    for (int i = 0; i <= axis.ticks; ++i) {
        out += "<text x=\"" + num(f.left - TICK_GAP) + "\" y=\"" +
               num(f.y(i * axis.step.value()) + 3.5) + "\" text-anchor=\"end\">" +
               tickLabel(i, axis.step) + "</text>\n";
    }
    out += "</g>\n<g class=\"axis-labels\" font-size=\"11\" fill=\"#333\">\n";
    const std::string name =
        axisName.empty() ? "score (positive outcomes of " + std::to_string(f.scores - 1) + ")"
                         : axisName;
    out += textElement(f.left + f.width / 2, bottom + 34, "text-anchor=\"middle\"", name,
                       SMALL_SIZE, f.width + PLOT_RIGHT);
    // Turned a quarter left, the text's baseline is this vertical line and
    // its letters rise to the left of it.
    const double cx = f.panelLeft + AXIS_NAME_ROOM - 3;
    const double cy = f.top + f.height / 2;
    out += "<text x=\"" + num(cx) + "\" y=\"" + num(cy) +
           "\" text-anchor=\"middle\" transform=\"rotate(-90 " + num(cx) + " " + num(cy) +
           ")\">cases</text>\n</g>\n";
}

/// The points of a line through the values at the score positions.
std::string points(const PanelFrame& f, const std::vector<double>& values) {
    std::string text;
    for (int k = 0; k < f.scores && k < static_cast<int>(values.size()); ++k) {
        // Appended piece by piece: GCC 12 at -O3 takes the insertion of
        // const char* + std::string for an overlapping copy (a false -Wrestrict).
        if (k > 0) {
            text += ' ';
        }
        text += num(f.x(k));
        text += ',';
        text += num(f.y(values[k]));
    }
    return text;
}

/// A figure of the class table with four decimals, the same in every locale,
/// followed by "fixed" when it is a fixed value.
std::string tableFigure(const std::vector<double>& values, const std::vector<bool>& fixed,
                        std::size_t j) {
    if (j >= values.size() || !std::isfinite(values[j])) {
        return "";
    }
    char text[64];
    const auto end = toChars(text, text + sizeof text, values[j], std::chars_format::fixed, 4);
    if (end.ec != std::errc()) {
        return "";
    }
    return std::string(text, end.ptr) + (j < fixed.size() && fixed[j] ? " fixed" : "");
}

/// The caption: C (and the mark of the best model) on the first line, the
/// figures on the second, then a table of the classes, each row beginning
/// with the colour of its line.
void writeCaption(std::string& out, const FitPanel& panel, const PanelFrame& f, double panelWidth,
                  bool mark) {
    const double left = f.panelLeft + 14;
    const double right = f.panelLeft + panelWidth - 14;
    const double markRoom = mark ? textWidthBound("lowest SBC", CAPTION_SIZE) + 12 : 0;
    out += "<g class=\"caption\" fill=\"#1a1a1a\">\n";
    out += textElement(left, f.panelTop + 20, "font-size=\"13\" font-weight=\"bold\"",
                       panel.caption, CAPTION_SIZE, right - left - markRoom);
    if (mark) {
        out += textElement(right, f.panelTop + 20,
                           "text-anchor=\"end\" font-size=\"13\" font-weight=\"bold\" fill=\"" +
                               std::string(BEST_COLOUR) + "\"",
                           "lowest SBC", CAPTION_SIZE, 0);
    }
    out += textElement(left, f.panelTop + 35, "font-size=\"11\"", panel.figures, SMALL_SIZE,
                       right - left);
    const double column[] = {left + 20, left + 100, left + 196};
    const double room[] = {column[1] - column[0] - 6, column[2] - column[1] - 6, right - column[2]};
    double y = f.panelTop + CAPTION_TOP + ROW_HEIGHT - 3;
    const char* headings[] = {"class", "prevalence", "P(positive)"};
    for (int c = 0; c < 3; ++c) {
        out += textElement(column[c], y, "font-size=\"11\" fill=\"#555\"", headings[c], SMALL_SIZE,
                           room[c]);
    }
    for (std::size_t j = 0; j < panel.classShares.size(); ++j) {
        y += ROW_HEIGHT;
        out += "<line x1=\"" + num(left) + "\" y1=\"" + num(y - 4) + "\" x2=\"" + num(left + 14) +
               "\" y2=\"" + num(y - 4) + "\" stroke=\"" + CLASS_COLOURS[j % CLASS_COLOUR_COUNT] +
               "\" stroke-width=\"" + num(CLASS_LINE_WIDTH) + "\"/>\n";
        const std::string cells[] = {std::to_string(j + 1),
                                     tableFigure(panel.prevalence, panel.prevalenceFixed, j),
                                     tableFigure(panel.probability, panel.probabilityFixed, j)};
        for (int c = 0; c < 3; ++c) {
            out += textElement(column[c], y, "font-size=\"11\"", cells[c], SMALL_SIZE, room[c]);
        }
    }
    out += "</g>\n";
}

/// How a panel shows that its model is the one to prefer.
struct PanelMark {
    bool frame = false;  ///< its own frame in the mark's colour (a model of one panel)
    bool words = false;  ///< "lowest SBC" in its caption (the first panel of the model)
};

void writePanel(std::string& out, const FitPanel& panel, const PanelFrame& f,
                const PanelLayout& layout, const FrequencyAxis& axis, PanelMark mark) {
    out += "<g class=\"panel\" data-classes=\"" + std::to_string(panel.classes) + "\"" +
           (panel.best ? " data-best=\"1\"" : "") + ">\n";
    // The frame sets the panel apart from its neighbours; the best one's is
    // drawn in the colour of its mark.
    out += "<rect class=\"frame\" x=\"" + num(f.panelLeft + 3) + "\" y=\"" + num(f.panelTop + 2) +
           "\" width=\"" + num(layout.width() - 6) + "\" height=\"" + num(layout.height() - 6) +
           "\" rx=\"4\" fill=\"none\" stroke=\"" + (mark.frame ? BEST_COLOUR : "#dddddd") +
           "\" stroke-width=\"" + (mark.frame ? "2" : "1") + "\"/>\n";
    writeCaption(out, panel, f, layout.width(), mark.words);
    writeAxes(out, f, axis, panel.axisName);
    const double band = f.width / f.scores;
    for (int k = 0; k < f.scores && k < static_cast<int>(panel.observed.size()); ++k) {
        const double top = f.y(panel.observed[k]);
        out += "<rect class=\"observed\" x=\"" + num(f.x(k) - 0.35 * band) + "\" y=\"" + num(top) +
               "\" width=\"" + num(0.7 * band) + "\" height=\"" + num(f.top + f.height - top) +
               "\" fill=\"" + BAR_COLOUR + "\"/>\n";
    }
    out += "<polyline class=\"expected\" fill=\"none\" stroke=\"" + std::string(EXPECTED_COLOUR) +
           "\" stroke-width=\"2\" points=\"" + points(f, panel.expected) + "\"/>\n";
    for (int k = 0; k < f.scores && k < static_cast<int>(panel.expected.size()); ++k) {
        out += "<circle class=\"expected-point\" cx=\"" + num(f.x(k)) + "\" cy=\"" +
               num(f.y(panel.expected[k])) + "\" r=\"2.5\" fill=\"" + EXPECTED_COLOUR + "\"/>\n";
    }
    // Drawn over the expected line: where one class carries a score alone
    // the two coincide, and the thin coloured line stays visible.
    for (std::size_t j = 0; j < panel.classShares.size(); ++j) {
        out += "<polyline class=\"class-share\" data-class=\"" + std::to_string(j + 1) +
               "\" fill=\"none\" stroke=\"" + CLASS_COLOURS[j % CLASS_COLOUR_COUNT] +
               "\" stroke-width=\"" + num(CLASS_LINE_WIDTH) + "\" points=\"" +
               points(f, panel.classShares[j]) + "\"/>\n";
    }
    out += "</g>\n";
}

/// A text's rectangle, to keep labels apart.
struct Box {
    double x0, y0, x1, y1;
};

bool overlaps(const Box& a, const Box& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

/// Curves of several numbers of trials, told apart by these shades.
constexpr const char* CURVE_COLOURS[] = {"#1a1a1a", "#1f5fbf", "#8c564b", "#7f7f7f"};
constexpr int CURVE_COLOUR_COUNT = sizeof CURVE_COLOURS / sizeof CURVE_COLOURS[0];

/// The axes of the rules panel: 0..1 both ways, ticks every 0.25, the
/// diagonal of rules no better than chance.
void writeUnitAxes(std::string& out, const PanelFrame& f) {
    const double bottom = f.top + f.height;
    const auto x = [&](double v) { return f.left + v * f.width; };
    const auto y = [&](double v) { return bottom - v * f.height; };
    out += "<g class=\"rules-axes\" stroke=\"#333\" stroke-width=\"1\">\n";
    out += "<line x1=\"" + num(f.left) + "\" y1=\"" + num(bottom) + "\" x2=\"" + num(x(1)) +
           "\" y2=\"" + num(bottom) + "\"/>\n";
    out += "<line x1=\"" + num(f.left) + "\" y1=\"" + num(f.top) + "\" x2=\"" + num(f.left) +
           "\" y2=\"" + num(bottom) + "\"/>\n";
    out += "<line x1=\"" + num(f.left) + "\" y1=\"" + num(bottom) + "\" x2=\"" + num(x(1)) +
           "\" y2=\"" + num(y(1)) + "\" stroke=\"#bbbbbb\" stroke-dasharray=\"4 3\"/>\n";
    out += "</g>\n<g class=\"rules-tick-labels\" font-size=\"10\" fill=\"#333\">\n";
    const char* labels[] = {"0", "0.25", "0.5", "0.75", "1"};
    for (int i = 0; i <= 4; ++i) {
        out += "<text x=\"" + num(x(i / 4.0)) + "\" y=\"" + num(bottom + 15) +
               "\" text-anchor=\"middle\">" + labels[i] + "</text>\n";
        out += "<text x=\"" + num(f.left - TICK_GAP) + "\" y=\"" + num(y(i / 4.0) + 3.5) +
               "\" text-anchor=\"end\">" + labels[i] + "</text>\n";
    }
    out += "</g>\n<g class=\"rules-axis-labels\" font-size=\"11\" fill=\"#333\">\n";
    out += "<text x=\"" + num(f.left + f.width / 2) + "\" y=\"" + num(bottom + 34) +
           "\" text-anchor=\"middle\">1 - specificity</text>\n";
    const double cx = f.panelLeft + AXIS_NAME_ROOM - 3;
    const double cy = f.top + f.height / 2;
    out += "<text x=\"" + num(cx) + "\" y=\"" + num(cy) +
           "\" text-anchor=\"middle\" transform=\"rotate(-90 " + num(cx) + " " + num(cy) +
           ")\">sensitivity</text>\n</g>\n";
}

/// The rules panel: every rule of every n a point on its curve from (0, 0)
/// (no case called positive) to (1, 1) (every case), labelled with its k
/// where the points are few, the rule of the highest J drawn larger.
void writeRulesPanel(std::string& out, const RulesPanel& panel, const PanelFrame& f,
                     const PanelLayout& layout) {
    out += "<g class=\"rules-panel\" data-classes=\"" + std::to_string(panel.classes) + "\">\n";
    out += "<rect class=\"frame\" x=\"" + num(f.panelLeft + 3) + "\" y=\"" + num(f.panelTop + 2) +
           "\" width=\"" + num(layout.width() - 6) + "\" height=\"" + num(layout.height() - 6) +
           "\" rx=\"4\" fill=\"none\" stroke=\"#dddddd\" stroke-width=\"1\"/>\n";
    const double left = f.panelLeft + 14;
    const double right = f.panelLeft + layout.width() - 14;
    out += "<g class=\"caption\" fill=\"#1a1a1a\">\n";
    out += textElement(left, f.panelTop + 20, "font-size=\"13\" font-weight=\"bold\"",
                       panel.caption, CAPTION_SIZE, right - left);
    out += textElement(left, f.panelTop + 35, "font-size=\"11\"", panel.figures, SMALL_SIZE,
                       right - left);
    out += "</g>\n";
    // Several curves are named in the plot's lower right corner, where no
    // rule better than chance lies; the point labels keep off their names.
    std::vector<Box> placed;
    if (panel.curves.size() > 1) {
        out += "<g class=\"rules-legend\" fill=\"#1a1a1a\">\n";
        const double legendLeft = f.left + f.width - 62;
        double y = f.top + f.height - 6 - ROW_HEIGHT * (panel.curves.size() - 1.0);
        for (std::size_t c = 0; c < panel.curves.size(); ++c) {
            out += "<line x1=\"" + num(legendLeft) + "\" y1=\"" + num(y - 4) + "\" x2=\"" +
                   num(legendLeft + 14) + "\" y2=\"" + num(y - 4) + "\" stroke=\"" +
                   CURVE_COLOURS[c % CURVE_COLOUR_COUNT] + "\" stroke-width=\"2\"/>\n";
            out += textElement(legendLeft + 20, y, "font-size=\"11\"",
                               "n = " + std::to_string(panel.curves[c].trials), SMALL_SIZE, 40);
            placed.push_back({legendLeft, y - SMALL_SIZE, legendLeft + 62, y + 2});
            y += ROW_HEIGHT;
        }
        out += "</g>\n";
    }
    writeUnitAxes(out, f);
    const auto px = [&](double v) { return f.left + std::clamp(v, 0.0, 1.0) * f.width; };
    const auto py = [&](double v) { return f.top + f.height - std::clamp(v, 0.0, 1.0) * f.height; };
    for (std::size_t c = 0; c < panel.curves.size(); ++c) {
        const RulesCurve& curve = panel.curves[c];
        const std::string colour = CURVE_COLOURS[c % CURVE_COLOUR_COUNT];
        // From the strictest rule (k = n) to the most lenient (k = 1).
        std::string line = num(px(0)) + "," + num(py(0));
        for (std::size_t k = curve.sensitivity.size(); k-- > 0;) {
            // Appended piece by piece: GCC 12 at -O3 takes the insertion of
            // const char* + std::string for an overlapping copy (a false
            // -Wrestrict).
            line += ' ';
            line += num(px(curve.falsePositive[k]));
            line += ',';
            line += num(py(curve.sensitivity[k]));
        }
        line += " " + num(px(1)) + "," + num(py(1));
        out += "<polyline class=\"rules-curve\" data-trials=\"" + std::to_string(curve.trials) +
               "\" fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"1.5\" points=\"" + line +
               "\"/>\n";
        const bool labelled = curve.sensitivity.size() <= 12 && panel.curves.size() == 1;
        for (std::size_t k = 0; k < curve.sensitivity.size(); ++k) {
            const bool best = static_cast<int>(k) + 1 == curve.best;
            const double cx = px(curve.falsePositive[k]);
            const double cy = py(curve.sensitivity[k]);
            out += "<circle class=\"rule-point\" data-trials=\"" + std::to_string(curve.trials) +
                   "\" data-at-least=\"" + std::to_string(k + 1) + "\"" +
                   (best ? " data-best=\"1\"" : "") + " cx=\"" + num(cx) + "\" cy=\"" + num(cy) +
                   "\" r=\"" + (best ? "4.5" : "2.5") + "\" fill=\"" +
                   (best ? std::string(BEST_COLOUR) : colour) + "\"/>\n";
            if (labelled || best) {
                // Below right of its point, above it near the axis; left out
                // where it would cover a label already placed.
                const std::string label = std::to_string(k + 1);
                const double width = textWidthBound(label, TICK_SIZE);
                const double lx = std::min(cx + 5, f.left + f.width - width);
                const double ly = cy + 12 < f.top + f.height - 2 ? cy + 12 : cy - 5;
                const Box box{lx, ly - TICK_SIZE, lx + width, ly + 2};
                if (std::none_of(placed.begin(), placed.end(),
                                 [&](const Box& other) { return overlaps(box, other); })) {
                    placed.push_back(box);
                    out +=
                        textElement(lx, ly, "font-size=\"10\" fill=\"#333\"", label, TICK_SIZE, 0);
                }
            }
        }
    }
    out += "</g>\n";
}

/// The legend: observed bars, the expected line, then one entry per class up
/// to the largest number of classes shown, and how the classes are numbered.
void writeLegend(std::string& out, int classes, double width) {
    out += "<g class=\"legend\" font-size=\"11\" fill=\"#333\">\n";
    const double y = 56;
    double x = 20;
    out += "<rect x=\"" + num(x) + "\" y=\"" + num(y - 9) +
           "\" width=\"12\" height=\"10\" fill=\"" + BAR_COLOUR + "\"/><text x=\"" + num(x + 17) +
           "\" y=\"" + num(y) + "\">observed</text>\n";
    x += 90;
    out += "<line x1=\"" + num(x) + "\" y1=\"" + num(y - 4) + "\" x2=\"" + num(x + 20) +
           "\" y2=\"" + num(y - 4) + "\" stroke=\"" + EXPECTED_COLOUR +
           "\" stroke-width=\"2\"/><circle cx=\"" + num(x + 10) + "\" cy=\"" + num(y - 4) +
           "\" r=\"2.5\" fill=\"" + EXPECTED_COLOUR + "\"/><text x=\"" + num(x + 25) + "\" y=\"" +
           num(y) + "\">expected</text>\n";
    x += 95;
    for (int j = 0; j < classes && x + 90 <= width; ++j) {
        out += "<line x1=\"" + num(x) + "\" y1=\"" + num(y - 4) + "\" x2=\"" + num(x + 20) +
               "\" y2=\"" + num(y - 4) + "\" stroke=\"" + CLASS_COLOURS[j % CLASS_COLOUR_COUNT] +
               "\" stroke-width=\"" + num(CLASS_LINE_WIDTH) + "\"/><text x=\"" + num(x + 25) +
               "\" y=\"" + num(y) + "\">class " + std::to_string(j + 1) + "</text>\n";
        x += 80;
    }
    if (classes > 0) {
        out += textElement(20, y + 18, "",
                           "classes numbered by P(positive), lowest first, in every panel",
                           SMALL_SIZE, width - 40);
    }
    out += "</g>\n";
}

/// The panels on a row of the section: one model's panels, or up to
/// MAX_COLUMNS models of one panel each.
int columnsOf(const FitSection& section) {
    return section.panelsPerModel > 1 ? section.panelsPerModel : MAX_COLUMNS;
}

/// The frame around the row of a marked model of several panels, just
/// outside their own frames.
void writeBestRow(std::string& out, double left, double top, double width, double height) {
    out += "<rect class=\"best-row\" x=\"" + num(left + 1) + "\" y=\"" + num(top) + "\" width=\"" +
           num(width - 2) + "\" height=\"" + num(height - 2) +
           "\" rx=\"5\" fill=\"none\" stroke=\"" + BEST_COLOUR + "\" stroke-width=\"2\"/>\n";
}

/// The sections' panels in rows (see columnsOf), each section on rows of its
/// own below its heading; returns the height used from top.
double writeSections(std::string& out, const FitChart& chart,
                     const std::vector<FrequencyAxis>& axes, int mostClasses, double width) {
    double top = HEADER_HEIGHT;
    for (std::size_t s = 0; s < chart.sections.size(); ++s) {
        const FitSection& section = chart.sections[s];
        const PanelLayout layout = layoutOf(axes[s], mostClasses);
        out += "<g class=\"section\">\n";
        if (!section.heading.empty()) {
            out += textElement(MARGIN + 4, top + 20,
                               "class=\"heading\" font-size=\"14\" font-weight=\"bold\"",
                               section.heading, HEADING_SIZE, width - 2 * MARGIN - 8);
            top += HEADING_HEIGHT;
        }
        const int panels = static_cast<int>(section.panels.size());
        const int columns = columnsOf(section);
        const bool rowOfModel = section.panelsPerModel > 1;
        for (int p = 0; p < panels; ++p) {
            PanelFrame frame;
            frame.panelLeft = MARGIN + (p % columns) * layout.width();
            frame.panelTop = top + (p / columns) * layout.height();
            const bool best = section.panels[p].best;
            if (rowOfModel && best && p % columns == 0) {
                writeBestRow(out, frame.panelLeft, frame.panelTop, columns * layout.width(),
                             layout.height());
            }
            frame.left = frame.panelLeft + layout.plotLeft;
            frame.top = frame.panelTop + layout.captionHeight;
            frame.width = PLOT_WIDTH;
            frame.height = PLOT_HEIGHT;
            frame.scores = section.panels[p].trials + 1;
            frame.yTop = axes[s].top();
            const PanelMark mark{best && !rowOfModel, best && (!rowOfModel || p % columns == 0)};
            writePanel(out, section.panels[p], frame, layout, axes[s], mark);
        }
        // The rules panel follows the panels: on their last row when it has
        // room, else (always after rows of one model each) on a row of its own.
        const int rulesAt = rowOfModel ? (panels + columns - 1) / columns * columns : panels;
        if (section.rules) {
            PanelFrame frame;
            frame.panelLeft = MARGIN + (rulesAt % columns) * layout.width();
            frame.panelTop = top + (rulesAt / columns) * layout.height();
            frame.left = frame.panelLeft + layout.plotLeft;
            frame.top = frame.panelTop + layout.captionHeight;
            frame.width = PLOT_WIDTH;
            frame.height = PLOT_HEIGHT;
            frame.scores = 1;
            frame.yTop = axes[s].top();
            writeRulesPanel(out, *section.rules, frame, layout);
        }
        const int drawn = section.rules ? rulesAt + 1 : panels;
        top += ((drawn + columns - 1) / columns) * layout.height();
        out += "</g>\n";
    }
    return top;
}

/// The code point widths of textWidthBound, in em.
double characterWidth(unsigned c) {
    if (c >= 0x80) {
        return 1.2;
    }
    const std::string_view narrow = " !'(),-./:;I[]`fijlrt|";
    const std::string_view wide = "%&@MWmw";
    if (narrow.find(static_cast<char>(c)) != std::string_view::npos) {
        return 0.45;
    }
    if (wide.find(static_cast<char>(c)) != std::string_view::npos) {
        return 1.15;
    }
    return c >= 'A' && c <= 'Z' ? 0.9 : 0.75;
}

}  // namespace

double textWidthBound(const std::string& text, double fontSize) {
    double width = 0;
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0xFFFD;
        const std::size_t length = decodeUtf8(text, i, c);
        i += length > 0 ? length : 1;
        width += characterWidth(length > 0 ? c : 0xFFFD);
    }
    return width * fontSize;
}

std::string textFittedTo(const std::string& text, double fontSize, double width) {
    if (textWidthBound(text, fontSize) <= width) {
        return text;
    }
    const std::string ellipsis = "\xE2\x80\xA6";
    double used = textWidthBound(ellipsis, fontSize);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0xFFFD;
        const std::size_t length = decodeUtf8(text, i, c);
        const std::size_t next = i + (length > 0 ? length : 1);
        used += characterWidth(length > 0 ? c : 0xFFFD) * fontSize;
        if (used > width) {
            break;
        }
        kept = next;
        i = next;
    }
    return text.substr(0, kept) + ellipsis;
}

std::string fitChartSvg(const FitChart& chart) {
    std::vector<FrequencyAxis> axes;
    int mostClasses = 0;
    for (const FitSection& section : chart.sections) {
        axes.push_back(axisOf(section));
        for (const FitPanel& panel : section.panels) {
            mostClasses = std::max(mostClasses, static_cast<int>(panel.classShares.size()));
        }
    }
    // Wide enough for the widest section and the legend of five classes.
    double width = 620;
    for (std::size_t s = 0; s < axes.size(); ++s) {
        const int columns = std::min(
            static_cast<int>(chart.sections[s].panels.size()) + (chart.sections[s].rules ? 1 : 0),
            columnsOf(chart.sections[s]));
        width = std::max(width, columns * layoutOf(axes[s], mostClasses).width() + 2 * MARGIN);
    }
    std::string body;
    const double height = writeSections(body, chart, axes, mostClasses, width) + MARGIN;

    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + num(width) +
           "\" height=\"" + num(height) + "\" viewBox=\"0 0 " + num(width) + " " + num(height) +
           "\" font-family=\"Helvetica, Arial, sans-serif\">\n";
    out += "<title>" + xmlText(chart.title) + "</title>\n";
    out += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    out += textElement(20, 28, "class=\"title\" font-size=\"16\" font-weight=\"bold\"", chart.title,
                       TITLE_SIZE, width - 40);
    writeLegend(out, mostClasses, width);
    out += body;
    out += "</svg>\n";
    return out;
}

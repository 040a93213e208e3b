#include "report/fit_chart.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace {

// Panel geometry in SVG user units (pixels at 100 %).
constexpr double PANEL_WIDTH = 360;
constexpr double PANEL_HEIGHT = 270;
constexpr double PLOT_LEFT = 58;  // room for the tick labels and the axis name
constexpr double PLOT_RIGHT = 14;
constexpr double PLOT_TOP = 30;       // room for the caption
constexpr double PLOT_BOTTOM = 46;    // room for the score labels and the axis name
constexpr double HEADER_HEIGHT = 78;  // title and legend above the panels
constexpr int MAX_COLUMNS = 3;

/// Distinct colours of classes 1..5, readable on white.
constexpr const char* CLASS_COLOURS[] = {"#d62728", "#2ca02c", "#9467bd", "#ff7f0e", "#17becf"};
constexpr const char* BAR_COLOUR = "#b7cde3";
constexpr const char* EXPECTED_COLOUR = "#1a1a1a";

/// A coordinate with one decimal, the same in every locale.
std::string num(double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
    return std::string(text, end.ptr);
}

/// Appends the UTF-8 bytes of code point c.
void appendUtf8(std::string& out, unsigned c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

/// Decodes one UTF-8 sequence at text[i]; returns its length, or 0 when the
/// bytes there are not a well-formed sequence (overlong forms, surrogates and
/// values beyond U+10FFFF included).
std::size_t decodeUtf8(const std::string& text, std::size_t i, unsigned& c) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned lead = byte(i);
    std::size_t length = lead < 0x80    ? 1
                         : lead >= 0xF0 ? 4
                         : lead >= 0xE0 ? 3
                         : lead >= 0xC2 ? 2
                                        : 0;
    if (length == 0 || lead > 0xF4 || i + length > text.size()) {
        return 0;
    }
    c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t n = 1; n < length; ++n) {
        if ((byte(i + n) & 0xC0) != 0x80) {
            return 0;
        }
        c = (c << 6) | (byte(i + n) & 0x3F);
    }
    const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < least[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return 0;
    }
    return length;
}

/// Text content for XML: markup characters as entities; control characters
/// (which XML 1.0 does not allow) and malformed UTF-8 as U+FFFD.
std::string xmlText(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        unsigned c = 0;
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
    const auto end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    // A text that does not fit leaves the buffer's contents undefined.
    if (end.ec != std::errc()) {
        return exponentLabel(i * step.mantissa, step.exponent);
    }
    return std::string(text, end.ptr);
}

/// The largest frequency any panel draws (at least a small positive value,
/// so that an empty table still has an axis).
double largestFrequency(const FitChart& chart) {
    double largest = 0;
    for (const FitPanel& panel : chart.panels) {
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

/// The frame of one panel: where its plot area lies and how values map into it.
struct PanelFrame {
    double left, top, width, height;  ///< plot area
    int scores;                       ///< N + 1
    double yTop;                      ///< the frequency at the top of the axis
    double x(int k) const { return left + (k + 0.5) * width / scores; }
    double y(double v) const {
        const double clipped = std::isfinite(v) ? std::clamp(v, 0.0, yTop) : 0.0;
        return top + height - clipped / yTop * height;
    }
};

void writeAxes(std::string& out, const PanelFrame& f, const TickStep& step, int ticks) {
    const double bottom = f.top + f.height;
    out += "<g class=\"axes\" stroke=\"#333\" stroke-width=\"1\">\n";
    out += "<line x1=\"" + num(f.left) + "\" y1=\"" + num(bottom) + "\" x2=\"" +
           num(f.left + f.width) + "\" y2=\"" + num(bottom) + "\"/>\n";
    out += "<line x1=\"" + num(f.left) + "\" y1=\"" + num(f.top) + "\" x2=\"" + num(f.left) +
           "\" y2=\"" + num(bottom) + "\"/>\n";
    for (int k = 0; k < f.scores; ++k) {
        out += "<line x1=\"" + num(f.x(k)) + "\" y1=\"" + num(bottom) + "\" x2=\"" + num(f.x(k)) +
               "\" y2=\"" + num(bottom + 4) + "\"/>\n";
    }
    for (int i = 0; i <= ticks; ++i) {
        const double y = f.y(i * step.value());
        out += "<line x1=\"" + num(f.left - 4) + "\" y1=\"" + num(y) + "\" x2=\"" + num(f.left) +
               "\" y2=\"" + num(y) + "\"/>\n";
    }
    out += "</g>\n<g class=\"tick-labels\" font-size=\"10\" fill=\"#333\">\n";
    for (int k = 0; k < f.scores; ++k) {
        out += "<text x=\"" + num(f.x(k)) + "\" y=\"" + num(bottom + 15) +
               "\" text-anchor=\"middle\">" + std::to_string(k) + "</text>\n";
    }
    for (int i = 0; i <= ticks; ++i) {
        out += "<text x=\"" + num(f.left - 7) + "\" y=\"" + num(f.y(i * step.value()) + 3.5) +
               "\" text-anchor=\"end\">" + tickLabel(i, step) + "</text>\n";
    }
    out += "</g>\n<g class=\"axis-labels\" font-size=\"11\" fill=\"#333\">\n";
    out += "<text x=\"" + num(f.left + f.width / 2) + "\" y=\"" + num(bottom + 34) +
           "\" text-anchor=\"middle\">score (positive outcomes of " + std::to_string(f.scores - 1) +
           ")</text>\n";
    const double cx = f.left - 42;
    const double cy = f.top + f.height / 2;
    out += "<text x=\"" + num(cx) + "\" y=\"" + num(cy) +
           "\" text-anchor=\"middle\" transform=\"rotate(-90 " + num(cx) + " " + num(cy) +
           ")\">cases</text>\n</g>\n";
}

/// The points of a line through the values at the score positions.
std::string points(const PanelFrame& f, const std::vector<double>& values) {
    std::string text;
    for (int k = 0; k < f.scores && k < static_cast<int>(values.size()); ++k) {
        text += (k > 0 ? " " : "") + num(f.x(k)) + "," + num(f.y(values[k]));
    }
    return text;
}

void writePanel(std::string& out, const FitPanel& panel, const PanelFrame& f, const TickStep& step,
                int ticks) {
    out += "<g class=\"panel\" data-classes=\"" + std::to_string(panel.classes) + "\">\n";
    out += "<text class=\"caption\" x=\"" + num(f.left + f.width / 2) + "\" y=\"" +
           num(f.top - 12) + "\" text-anchor=\"middle\" font-size=\"13\" font-weight=\"bold\">" +
           xmlText(panel.caption) + "</text>\n";
    writeAxes(out, f, step, ticks);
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
               "\" fill=\"none\" stroke=\"" + CLASS_COLOURS[j % 5] +
               "\" stroke-width=\"1.2\" points=\"" + points(f, panel.classShares[j]) + "\"/>\n";
    }
    out += "</g>\n";
}

/// The legend: observed bars, the expected line, then one entry per class up
/// to the largest number of classes shown.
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
               "\" y2=\"" + num(y - 4) + "\" stroke=\"" + CLASS_COLOURS[j % 5] +
               "\" stroke-width=\"1.2\"/><text x=\"" + num(x + 25) + "\" y=\"" + num(y) +
               "\">class " + std::to_string(j + 1) + "</text>\n";
        x += 80;
    }
    out += "</g>\n";
}

}  // namespace

std::string fitChartSvg(const FitChart& chart) {
    const int panels = static_cast<int>(chart.panels.size());
    const int columns = std::clamp(panels, 1, MAX_COLUMNS);
    const int rows = panels > 0 ? (panels + columns - 1) / columns : 1;
    // Wide enough for the legend of five classes even with one panel.
    const double width = std::max(columns * PANEL_WIDTH + 20, 620.0);
    const double height = HEADER_HEIGHT + rows * PANEL_HEIGHT + 10;
    const double largest = largestFrequency(chart);
    const TickStep step = tickStepFor(largest);
    const int ticks = static_cast<int>(std::ceil(largest / step.value() - 1e-9));
    int mostClasses = 0;
    for (const FitPanel& panel : chart.panels) {
        mostClasses = std::max(mostClasses, static_cast<int>(panel.classShares.size()));
    }

    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + num(width) +
           "\" height=\"" + num(height) + "\" viewBox=\"0 0 " + num(width) + " " + num(height) +
           "\" font-family=\"Helvetica, Arial, sans-serif\">\n";
    out += "<title>" + xmlText(chart.title) + "</title>\n";
    out += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    out += "<text class=\"title\" x=\"20\" y=\"28\" font-size=\"16\" font-weight=\"bold\">" +
           xmlText(chart.title) + "</text>\n";
    writeLegend(out, mostClasses, width);
    for (int p = 0; p < panels; ++p) {
        PanelFrame frame;
        frame.left = 10 + (p % columns) * PANEL_WIDTH + PLOT_LEFT;
        frame.top = HEADER_HEIGHT + (p / columns) * PANEL_HEIGHT + PLOT_TOP;
        frame.width = PANEL_WIDTH - PLOT_LEFT - PLOT_RIGHT;
        frame.height = PANEL_HEIGHT - PLOT_TOP - PLOT_BOTTOM;
        frame.scores = chart.panels[p].trials + 1;
        frame.yTop = ticks * step.value();
        writePanel(out, chart.panels[p], frame, step, ticks);
    }
    out += "</svg>\n";
    return out;
}

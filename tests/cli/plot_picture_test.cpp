// --plot's formats by the file's name, and the PNG and PDF drawn from the
// chart's SVG.

#include "cli/plot_picture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PlotPicture, FormatByTheFileName) {
    const struct {
        const char* name;
        PlotFormat format;
    } cases[] = {
        {"fit.svg", PlotFormat::SVG},     {"fit", PlotFormat::SVG},
        {"fit.png.txt", PlotFormat::SVG}, {"fit.png", PlotFormat::PNG},
        {"FIT.PNG", PlotFormat::PNG},     {"a/b.pdf", PlotFormat::PDF},
        {"b.Pdf", PlotFormat::PDF},       {"png", PlotFormat::SVG},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plotFormatOf(c.name), c.format) << c.name;
    }
    EXPECT_TRUE(checkPlotFormat("fit.svg").ok());
}

/// A picture of 30 x 20 units with one rectangle.
constexpr const char* SMALL_SVG =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30\" height=\"20\" viewBox=\"0 0 30 20\">"
    "<rect width=\"30\" height=\"20\" fill=\"#b7cde3\"/></svg>\n";

/// The big-endian 32-bit number at the byte `at` of bytes.
unsigned bigEndian(const std::string& bytes, std::size_t at) {
    unsigned value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

// Built with librsvg, a PNG of twice the picture's size and a PDF; built
// without, the names of those formats are refused and say so.
TEST(PlotPicture, PngAndPdfAreDrawnFromTheSvg) {
    const Checked png = checkPlotFormat("fit.png");
    if (!png.ok()) {
        EXPECT_EQ(readFailureLine(png.failure),
                  "--plot: \"fit.png\": this build of talven writes SVG only (it was built "
                  "without librsvg2-dev, which draws PNG and PDF); name a .svg file");
        EXPECT_FALSE(checkPlotFormat("fit.pdf").ok());
        GTEST_SKIP() << "built without librsvg: PNG and PDF are refused";
    }
    EXPECT_EQ(plotFileBytes(SMALL_SVG, PlotFormat::SVG).value, SMALL_SVG);
    const Reading<std::string> image = plotFileBytes(SMALL_SVG, PlotFormat::PNG);
    ASSERT_TRUE(image.ok()) << readFailureLine(image.failure);
    ASSERT_GT(image.value.size(), 24u);
    EXPECT_EQ(image.value.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(bigEndian(image.value, 16), 60u);
    EXPECT_EQ(bigEndian(image.value, 20), 40u);
    const Reading<std::string> document = plotFileBytes(SMALL_SVG, PlotFormat::PDF);
    ASSERT_TRUE(document.ok()) << readFailureLine(document.failure);
    EXPECT_EQ(document.value.substr(0, 5), "%PDF-");
    EXPECT_NE(document.value.find("/MediaBox [ 0 0 22.5 15 ]"), std::string::npos);
    const Reading<std::string> broken = plotFileBytes("<svg", PlotFormat::PNG);
    EXPECT_FALSE(broken.ok());
    EXPECT_EQ(readFailureLine(broken.failure).rfind("the picture cannot be drawn: ", 0), 0u)
        << readFailureLine(broken.failure);
}

}  // namespace

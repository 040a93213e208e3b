#pragma once

// --plot's file formats: the chart's SVG as it is, or drawn from it as a PNG
// or a PDF by librsvg and cairo, chosen by the file's name.

#include <string>

#include "console/reading.h"

/// The formats --plot writes.
enum class PlotFormat {
    SVG,  ///< the SVG document (FILE.svg, any other name, standard output)
    PNG,  ///< FILE.png: the picture at twice its size in pixels
    PDF,  ///< FILE.pdf: one page the picture's size
};

/// The format of the plot file named fileName: PNG for a name ending in
/// .png, PDF for .pdf (in any case), else SVG.
PlotFormat plotFormatOf(const std::string& fileName);

/// Refused, naming the file and the formats this build writes, when
/// fileName asks for PNG or PDF and the program was built without librsvg.
Checked checkPlotFormat(const std::string& fileName);

/// The plot file's bytes in its format from the chart's SVG; refused with
/// librsvg's or cairo's message when it cannot be drawn.
Reading<std::string> plotFileBytes(const std::string& svg, PlotFormat format);

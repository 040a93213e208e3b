/*
 * Produces the bytes of a plot file from the chart's SVG. The name's ending picks the format,
 * checkPlotFormat() can refuse it early, and plotFileBytes() either copies the SVG or has drawn()
 * render it. The drawing exists only when TALVEN_HAVE_RSVG is defined: librsvg draws onto a cairo
 * surface, and the encoded PNG or PDF is collected in a string. No file is opened here; the caller
 * gets the bytes or a message.
 */
#include "cli/plot_picture.h"

#include <algorithm>
#include <cctype>

#ifdef TALVEN_HAVE_RSVG
#include <cairo-pdf.h>
#include <cairo.h>
#include <librsvg/rsvg.h>
#endif

namespace {

bool endsWith(const std::string& name, const std::string& ending) {
    // Needed before std::equal, which takes its length from ending and would read past the start
    // of a shorter name.
    if (name.size() < ending.size()) {
        return false;
    }
    return std::equal(ending.rbegin(), ending.rend(), name.rbegin(), [](char a, char b) {
        // Only the name's letter is lowered, so ending must be given in lower case: "Chart.PNG"
        // matches ".png". The cast keeps std::tolower from getting a negative value, which is
        // undefined.
        return a == std::tolower(static_cast<unsigned char>(b));
    });
}

#ifdef TALVEN_HAVE_RSVG

/// Pixels of the PNG per unit of the SVG: sharp on a screen of high density
/// and in print.
constexpr double PNG_SCALE = 2;

/// Points of the PDF per unit (pixel) of the SVG.
constexpr double PDF_POINTS_PER_PIXEL = 0.75;

/// Cairo's writer into a string.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    // The closure is the address of the string that was given to cairo with this function. Cairo
    // calls it repeatedly, so each piece is appended.
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

/// The objects of one drawing, released whatever way it ends.
struct Drawing {
    RsvgHandle* handle = nullptr;
    cairo_surface_t* surface = nullptr;
    cairo_t* context = nullptr;
    GError* error = nullptr;
    Drawing() = default;
    // Each object has one owner; a copy would release the same pointers a second time.
    Drawing(const Drawing&) = delete;
    Drawing& operator=(const Drawing&) = delete;
    ~Drawing() {
        if (context != nullptr) {
            cairo_destroy(context);
        }
        if (surface != nullptr) {
            cairo_surface_destroy(surface);
        }
        if (handle != nullptr) {
            g_object_unref(handle);
        }
        if (error != nullptr) {
            g_error_free(error);
        }
    }
};

Reading<std::string> failed(const std::string& message) {
    return refusedWith<std::string>("the picture cannot be drawn: " + message);
}

Reading<std::string> drawn(const std::string& svg, PlotFormat format) {
    Drawing drawing;
    drawing.handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()),
                                               svg.size(), &drawing.error);
    if (drawing.handle == nullptr) {
        return failed(drawing.error != nullptr ? drawing.error->message : "not an SVG document");
    }
    gdouble width = 0;
    gdouble height = 0;
    // An SVG whose size cannot be turned into pixels, such as one given in percentages, ends here,
    // since the surface needs fixed measures.
    if (!rsvg_handle_get_intrinsic_size_in_pixels(drawing.handle, &width, &height)) {
        return failed("the SVG document has no size");
    }
    Reading<std::string> bytes;
    // A picture of 600 by 400 becomes a PNG of 1200 by 800 pixels or a PDF page of 450 by 300
    // points.
    const double scale = format == PlotFormat::PNG ? PNG_SCALE : PDF_POINTS_PER_PIXEL;
    if (format == PlotFormat::PNG) {
        drawing.surface =
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width * scale + 0.5),
                                       static_cast<int>(height * scale + 0.5));
    } else {
        drawing.surface = cairo_pdf_surface_create_for_stream(appendBytes, &bytes.value,
                                                              width * scale, height * scale);
    }
    drawing.context = cairo_create(drawing.surface);
    // The context does the scaling, so the viewport below stays in the SVG's own units for both
    // formats.
    cairo_scale(drawing.context, scale, scale);
    const RsvgRectangle viewport{0, 0, width, height};
    if (!rsvg_handle_render_document(drawing.handle, drawing.context, &viewport, &drawing.error)) {
        return failed(drawing.error != nullptr ? drawing.error->message : "librsvg failed");
    }
    cairo_destroy(drawing.context);
    // Cleared so that the destructor does not destroy the context again.
    drawing.context = nullptr;
    if (format == PlotFormat::PNG) {
        cairo_surface_write_to_png_stream(drawing.surface, appendBytes, &bytes.value);
    } else {
        // A PDF is complete only once its surface is finished: this sends the remaining bytes
        // through appendBytes, so it must come before bytes is returned.
        cairo_surface_finish(drawing.surface);
    }
    if (cairo_surface_status(drawing.surface) != CAIRO_STATUS_SUCCESS) {
        return failed(cairo_status_to_string(cairo_surface_status(drawing.surface)));
    }
    return bytes;
}

#endif

}  // namespace

PlotFormat plotFormatOf(const std::string& fileName) {
    if (endsWith(fileName, ".png")) {
        return PlotFormat::PNG;
    }
    // Any name without one of the two endings means SVG, an empty name included.
    return endsWith(fileName, ".pdf") ? PlotFormat::PDF : PlotFormat::SVG;
}

Checked checkPlotFormat(const std::string& fileName) {
#ifdef TALVEN_HAVE_RSVG
    (void)fileName;
    // With librsvg built in, all three formats can be written, so no name is refused.
    return {};
#else
    if (plotFormatOf(fileName) == PlotFormat::SVG) {
        return {};
    }
    return refusedWith("--plot: \"" + fileName +
                       "\": this build of talven writes SVG only (it was built without "
                       "librsvg2-dev, which draws PNG and PDF); name a .svg file");
#endif
}

Reading<std::string> plotFileBytes(const std::string& svg, PlotFormat format) {
    // Handled ahead of the build switch, so SVG works the same with and without librsvg.
    if (format == PlotFormat::SVG) {
        Reading<std::string> bytes;
        bytes.value = svg;
        return bytes;
    }
#ifdef TALVEN_HAVE_RSVG
    return drawn(svg, format);
#else
    return refusedWith<std::string>("this build of talven writes SVG only");
#endif
}

/*
 * Draws a number through a picture parsed once, formatting it again only when its bits or the
 * precision differ from the last call's.
 */
#include "report/screen_figure.h"

#include <cstring>

#include "console/screen_grid.h"

ScreenFigure::ScreenFigure(std::string_view picture) : picture_(NumericPicture::parse(picture)) {}

void ScreenFigure::writeHere(double value, NumberPrecision precision) {
    // Compared bit for bit: 0 and -0 (and non-numbers) never share a text (FIDELITY 36).
    const bool same = hasText_ && lastPrecision_ == precision &&
                      std::memcmp(&lastValue_, &value, sizeof value) == 0;
    if (!same) {
        // Emptied first because appendTo adds to what the string already holds.
        lastText_.clear();
        picture_.appendTo(lastText_, value, precision);
        lastValue_ = value;
        lastPrecision_ = precision;
        hasText_ = true;
    }
    // Reached on a repeat too: a match saves the formatting, not the write.
    writePictureText(lastText_);
}

void ScreenFigure::writeAt(int row, int column, double value, NumberPrecision precision) {
    moveCursor(row, column);
    writeHere(value, precision);
}

#pragma once

#include <string>
#include <string_view>

#include "report/numeric_picture.h"

/// A figure of a screen that is redrawn again and again: a number drawn
/// through a picture parsed once. It remembers its last text, since many
/// figures (the pass number, the degrees of freedom, a converged estimate)
/// repeat from one write to the next.
class ScreenFigure {
  public:
    explicit ScreenFigure(std::string_view picture);

    /// Writes the text of value at the cursor. Picture texts are never moved
    /// to the next row to fit: a 19-character picture from column 63 wraps
    /// its last blank into column 1 of the next row (FIDELITY 35).
    void writeHere(double value, NumberPrecision precision);
    /// moveCursor(row, column), then writeHere.
    void writeAt(int row, int column, double value, NumberPrecision precision);

    /// The parsed picture.
    const NumericPicture& picture() const { return picture_; }

  private:
    NumericPicture picture_;                                   ///< the parsed picture
    double lastValue_ = 0;                                     ///< the value last rendered
    NumberPrecision lastPrecision_ = NumberPrecision::DOUBLE;  ///< its precision
    bool hasText_ = false;                                     ///< lastText_ holds a rendering
    std::string lastText_;                                     ///< the text of lastValue_
};

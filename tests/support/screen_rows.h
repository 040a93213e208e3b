#pragma once

// Rows of the 80-column screen as the tests write them and read them back.

#include <initializer_list>
#include <string>
#include <utility>

#include "console/screen_grid.h"

/// An 80-column row holding each text from its column (1-based) on, blanks
/// elsewhere.
inline std::string placed(std::initializer_list<std::pair<int, std::string>> texts) {
    std::string row(SCREEN_COLUMNS, ' ');
    for (const auto& [column, text] : texts) {
        row.replace(column - 1, text.size(), text);
    }
    return row;
}

/// Row r (1-based) of a screen text as screenText gives it; "" past the end.
inline std::string rowOf(const std::string& screen, int row) {
    std::size_t start = 0;
    for (int r = 1; r < row; ++r) {
        start = screen.find('\n', start);
        if (start == std::string::npos) {
            return "";
        }
        ++start;
    }
    return screen.substr(start, screen.find('\n', start) - start);
}

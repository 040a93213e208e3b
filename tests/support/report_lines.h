#pragma once

// A report's lines as the tests read them back and pick from them.

#include <algorithm>
#include <string>
#include <vector>

/// The lines of a report, without their line ends.
using Lines = std::vector<std::string>;

/// The lines of bytes from start on, every one ending in CR LF; a last line
/// without its line end is returned with an "<open>" mark.
inline Lines crLfLines(const std::string& bytes, std::size_t start = 0) {
    Lines lines;
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(bytes.substr(start, end - start));
    }
    if (start < bytes.size()) {
        lines.push_back(bytes.substr(start) + "<open>");
    }
    return lines;
}

/// The count lines from the one that equals first on; fewer at the end,
/// none when no line equals first.
inline Lines linesFrom(const Lines& lines, const std::string& first, std::size_t count) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == first) {
            return Lines(lines.begin() + i, lines.begin() + std::min(lines.size(), i + count));
        }
    }
    return {};
}

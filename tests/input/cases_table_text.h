#pragma once

// The readers' results as short texts that a table of cases can compare.

#include <unistd.h>

#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "input/cases_table.h"
#include "input/file_values.h"

/// The cells as `n/k:cases` joined by blanks, e.g. "2/1:3 3/0:1".
inline std::string cellsText(const CasesTable& table) {
    std::ostringstream text;
    for (const CasesCell& cell : table.cells) {
        text << (text.tellp() > 0 ? " " : "") << cell.trials << "/" << cell.positives << ":"
             << cell.cases;
    }
    return text.str();
}

/// A refusal as the command line shows it: `FILE:LINE: message`, the line
/// left out when there is none.
inline std::string placedText(const ReadFailure& failure) {
    return failure.context.fileName +
           (failure.context.line > 0 ? ":" + std::to_string(failure.context.line) : "") + ": " +
           readFailureLine(failure);
}

/// A descriptor that reads text, as standard input would: the read end of
/// a pipe that a writer thread fills.
class PipedText {
  public:
    explicit PipedText(std::string text) : text_(std::move(text)) {
        EXPECT_EQ(pipe(ends_), 0);
        writer_ = std::thread([this] {
            std::size_t at = 0;
            while (at < text_.size()) {
                const ssize_t count = write(ends_[1], text_.data() + at, text_.size() - at);
                if (count <= 0) {
                    break;
                }
                at += static_cast<std::size_t>(count);
            }
            close(ends_[1]);
        });
    }
    ~PipedText() {
        close(ends_[0]);
        writer_.join();
    }
    int descriptor() const { return ends_[0]; }

  private:
    std::string text_;
    int ends_[2] = {-1, -1};
    std::thread writer_;
};

#pragma once

// A one-line progress display on standard error for long command-line runs:
//   "C = 3 bootstrap  412/1000 [########............]  0:05 elapsed, 0:07 left"
// redrawn in place after a carriage return and erased (blanks, then a
// carriage return) at the end. Nothing at all is written when the stream is
// not a terminal, or before the run has taken its first second. Only
// carriage returns and blanks are sent: no control sequence.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

/// Width of the progress line: fits an 80-column terminal without wrapping
/// (a narrower terminal gets one column less than it has).
inline constexpr int PROGRESS_LINE_WIDTH = 79;

/// The line for `done` of `total` steps of the phase `label`, `elapsed`
/// seconds into the phase: counts, a bar of 20 cells, the elapsed time and
/// the time left (`left` seconds; when not given, at the rate so far once a
/// step is done; none when negative). Cut to width.
std::string progressLineText(const std::string& label, std::size_t done, std::size_t total,
                             double elapsed, int width = PROGRESS_LINE_WIDTH,
                             std::optional<double> left = std::nullopt);

/// The display of one run: phases one after another, each with its own count.
class ProgressLine {
  public:
    /// Shows on descriptor fd when it is a terminal, from `delay` after the
    /// display is made on, at most every `interval`.
    explicit ProgressLine(int fd, std::chrono::milliseconds delay = std::chrono::seconds(1),
                          std::chrono::milliseconds interval = std::chrono::milliseconds(100));
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    /// Erases the line if it is shown.
    ~ProgressLine();

    /// Begins a phase of `total` steps named `label`.
    void startPhase(const std::string& label, std::size_t total);
    /// `done` steps of the phase are finished: redraws when due.
    void update(std::size_t done);
    /// `done` steps of the phase are finished, shown as `partDone` of
    /// `partTotal` steps of its part `label` (such as one model's replicates
    /// of a bootstrap of several); the time left is the whole phase's.
    void update(std::size_t done, const std::string& label, std::size_t partDone,
                std::size_t partTotal);
    /// Erases the line if it is shown; later updates may show it again.
    void erase();

  private:
    using Clock = std::chrono::steady_clock;
    void draw(std::size_t done, const std::string& label, std::size_t shownDone,
              std::size_t shownTotal);
    void send(const std::string& text);

    int fd_;                              ///< the descriptor written to
    bool terminal_;                       ///< fd is a terminal: otherwise nothing is written
    Clock::time_point created_;           ///< when the display was made
    Clock::time_point phaseStart_;        ///< when the current phase began
    Clock::time_point lastDrawn_;         ///< when the line was last drawn
    std::chrono::milliseconds delay_;     ///< nothing is shown before created_ + delay_
    std::chrono::milliseconds interval_;  ///< least time between two drawings
    std::string label_;                   ///< name of the current phase
    std::size_t total_ = 0;               ///< steps of the current phase
    bool shown_ = false;                  ///< the line is on the terminal now
    int width_ = PROGRESS_LINE_WIDTH;     ///< columns the line fills: less on a narrow terminal
};

#include "console/progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

namespace {

/// "m:ss" (or "h:mm:ss" from an hour on) of a number of seconds.
std::string clockText(double seconds) {
    const long whole = seconds > 0 ? static_cast<long>(seconds + 0.5) : 0;
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60,
                      whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    }
    return text;
}

constexpr int BAR_CELLS = 20;

}  // namespace

std::string progressLineText(const std::string& label, std::size_t done, std::size_t total,
                             double elapsed, int width, std::optional<double> left) {
    const std::size_t filled = total > 0 ? done * BAR_CELLS / total : BAR_CELLS;
    std::string line = label + "  " + std::to_string(done) + "/" + std::to_string(total) + " [" +
                       std::string(filled, '#') + std::string(BAR_CELLS - filled, '.') + "]  " +
                       clockText(elapsed) + " elapsed";
    if (!left && done > 0 && done < total) {
        left = elapsed / done * (total - done);
    }
    if (left && *left >= 0) {
        line += ", " + clockText(*left) + " left";
    }
    if (line.size() > static_cast<std::size_t>(width)) {
        line.resize(width);
    }
    return line;
}

ProgressLine::ProgressLine(int fd, std::chrono::milliseconds delay,
                           std::chrono::milliseconds interval)
    : fd_(fd),
      terminal_(isatty(fd) == 1),
      created_(Clock::now()),
      phaseStart_(created_),
      lastDrawn_(created_),
      delay_(delay),
      interval_(interval) {
    // A line as wide as the terminal would wrap, and the carriage return
    // would then go back to the start of its second row only.
    winsize size{};
    if (terminal_ && ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 &&
        size.ws_col - 1 < PROGRESS_LINE_WIDTH) {
        width_ = size.ws_col - 1;
    }
}

ProgressLine::~ProgressLine() {
    erase();
}

void ProgressLine::startPhase(const std::string& label, std::size_t total) {
    label_ = label;
    total_ = total;
    phaseStart_ = Clock::now();
}

void ProgressLine::update(std::size_t done) {
    draw(done, label_, done, total_);
}

void ProgressLine::update(std::size_t done, const std::string& label, std::size_t partDone,
                          std::size_t partTotal) {
    draw(done, label, partDone, partTotal);
}

void ProgressLine::draw(std::size_t done, const std::string& label, std::size_t shownDone,
                        std::size_t shownTotal) {
    if (!terminal_) {
        return;
    }
    const Clock::time_point now = Clock::now();
    if (now - created_ < delay_ || (shown_ && now - lastDrawn_ < interval_)) {
        return;
    }
    const double elapsed = std::chrono::duration<double>(now - phaseStart_).count();
    // The time left of the whole phase, at its rate so far.
    const double left = done > 0 && done < total_ ? elapsed / done * (total_ - done) : -1;
    // The blanks after the text overwrite a longer line drawn before.
    std::string text = progressLineText(label, shownDone, shownTotal, elapsed, width_, left);
    text.resize(static_cast<std::size_t>(width_), ' ');
    send("\r" + text);
    lastDrawn_ = now;
    shown_ = true;
}

void ProgressLine::erase() {
    if (shown_) {
        // Filled in place rather than "\r" + ...: GCC 12 at -O3 takes the
        // insertion of operator+ for an overlapping copy (a false -Wrestrict).
        std::string blank(static_cast<std::size_t>(width_) + 2, ' ');
        blank.front() = '\r';
        blank.back() = '\r';
        send(blank);
        shown_ = false;
    }
}

// A display that cannot be written is not worth stopping the run for.
void ProgressLine::send(const std::string& text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n = ::write(fd_, text.data() + sent, text.size() - sent);
        if (n <= 0) {
            return;
        }
        sent += static_cast<std::size_t>(n);
    }
}

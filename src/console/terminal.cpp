// The real terminal behind the screen grid.
//
// Control sequences sent (ECMA-48 / xterm; understood by every current
// terminal emulator, tmux, screen and the Linux console):
//   ESC [ ? 1049 h    enter the alternate screen (saves the user's screen)
//   ESC [ ? 1049 l    leave the alternate screen (brings the user's screen back)
//   ESC [ ? 25 l      hide the cursor
//   ESC [ ? 25 h      show the cursor
//   ESC [ 2 J         erase the whole display (before a full redraw)
//   ESC [ r ; c H     move the cursor to row r, column c (1-based)
//   ESC [ f ; b m     set foreground f (30-37, 90-97) and background b (40-47)
//   ESC [ 0 m         reset colours to the terminal's own (before a full
//                     redraw and on the way out)
//   BEL (7)           the bell
// Nothing at all is sent when standard output is not a terminal: the screen
// is then written as plain text at every key wait and at the end.

#include "console/terminal.h"

#include <errno.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "console/clock_text.h"
#include "console/durable_replacement.h"
#include "console/screen_grid.h"
#include "console/utf8.h"

namespace {

/// Refreshes during the estimation loop are at least 1/30 s apart (rounded up
/// to the microsecond), so no second holds more than 30: as fast as anyone
/// can read, and a slow link stays usable.
constexpr long long MINIMUM_REFRESH_INTERVAL_US = 33334;

/// Exit status when the program cannot start (terminal too small).
constexpr int CANNOT_START_STATUS = 2;

/// Rows the window must have. Every text lands on rows 1..24: a line end
/// scrolls rows 1..24 only and no screen puts the cursor on row 25, so the
/// usual 80 x 24 window shows every character the program writes.
constexpr int REQUIRED_ROWS = LAST_SCROLL_ROW;

// --- State shared with the signal handlers ---------------------------------

volatile sig_atomic_t terminalStarted = 0;  // startTerminal has run
volatile sig_atomic_t outputIsTty = 0;      // standard output is a terminal
volatile sig_atomic_t inputIsTty = 0;       // standard input is a terminal
volatile sig_atomic_t rawModeOn = 0;        // our terminal modes are in force
volatile sig_atomic_t screenOn = 0;         // the alternate screen is shown
volatile sig_atomic_t resumePending = 0;    // continued after a stop: take the terminal back
volatile sig_atomic_t resizePending = 0;    // the window changed size: redraw everything
struct termios savedModes;                  // the modes found at start
bool savedModesValid = false;               // savedModes holds them

// --- State of the main flow -----------------------------------------------

/// What the terminal shows, so that a refresh sends only what changed.
struct DisplayState {
    bool utf8 = false;                              ///< the locale's character set is UTF-8
    bool finished = false;                          ///< finishTerminal has run
    ScreenCell cells[SCREEN_ROWS][SCREEN_COLUMNS];  ///< the cells the terminal shows
    bool valid = false;                             ///< cells matches the terminal
    bool cursorVisible = true;                      ///< the terminal's cursor is shown
    int cursorRow = 0;                              ///< the terminal's cursor row, 0 unknown
    int cursorColumn = 0;                           ///< its column, 0 unknown
    int rows = SCREEN_ROWS;                         ///< the window's size now
    int columns = SCREEN_COLUMNS;                   ///< the window's size now
    long long lastRefreshUs = -1000000;             ///< monotonic time of the last refresh
};

DisplayState display;

const int FOREGROUND_SGR[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
const int BACKGROUND_SGR[8] = {40, 44, 42, 46, 41, 45, 43, 47};

// Code page 437 to Unicode. Codes 1..31 and 127 are the PC's glyphs, never
// control characters, so nothing from the grid can act on the terminal.
const char16_t CP437_UNICODE[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0,
};

/// Writes all of text (safe from signal handlers: write(2) only).
void writeAll(const char* text, size_t length) {
    while (length > 0) {
        ssize_t written = write(STDOUT_FILENO, text, length);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        text += written;
        length -= static_cast<size_t>(written);
    }
}

/// Without UTF-8 the box edges become + - | and other non-ASCII codes '?'.
char asciiFallback(unsigned char code) {
    const char16_t unicode = CP437_UNICODE[code];
    if (unicode < 0x80) {
        return static_cast<char>(unicode);
    }
    if (unicode == 0x2500 || unicode == 0x2550) {
        return '-';
    }
    if (unicode == 0x2502 || unicode == 0x2551) {
        return '|';
    }
    if (unicode >= 0x2500 && unicode <= 0x256C) {
        return '+';
    }
    return '?';
}

void appendCharacter(std::string& out, unsigned char code) {
    if (display.utf8) {
        appendUtf8(out, CP437_UNICODE[code]);
    } else {
        out += asciiFallback(code);
    }
}

// --- Terminal modes -------------------------------------------------------

/// Raw input for the whole run; the saved modes are taken once only, so a
/// second call (after a stop and continue) keeps the modes first found.
void enterRawMode() {
    if (!inputIsTty || rawModeOn) {
        return;
    }
    if (!savedModesValid) {
        if (tcgetattr(STDIN_FILENO, &savedModes) != 0) {
            return;
        }
        savedModesValid = true;
    }
    struct termios raw = savedModes;
    raw.c_lflag &= ~(ECHO | ICANON | IEXTEN);  // no echo, no line editing, no Ctrl-V
    // ISIG stays on: Ctrl-C, Ctrl-\ and Ctrl-Z send their signals.
    raw.c_iflag &= ~(ICRNL | INLCR | IGNCR);  // CR and LF arrive as typed
    raw.c_iflag &= ~(IXON | ISTRIP);          // Ctrl-S/Ctrl-Q are keys; keep the 8th bit
    raw.c_cc[VMIN] = 1;                       // reads follow poll(2), so one byte suffices
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSADRAIN, &raw) == 0) {
        rawModeOn = 1;
    }
}

void enterScreen() {
    if (!outputIsTty || screenOn) {
        return;
    }
    static const char ENTER[] = "\x1b[?1049h\x1b[0m\x1b[2J";
    writeAll(ENTER, sizeof ENTER - 1);
    screenOn = 1;
    display.valid = false;
}

/// Takes the terminal (again): raw input and the alternate screen.
void takeTerminal() {
    enterRawMode();
    enterScreen();
}

/// The window size; false when it cannot be read.
bool readWindowSize(int& rows, int& columns) {
    struct winsize size {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
        return false;
    }
    rows = size.ws_row;
    columns = size.ws_col;
    return true;
}

void checkWindowSize() {
    int rows = 0;
    int columns = 0;
    if (!readWindowSize(rows, columns) || (rows >= REQUIRED_ROWS && columns >= SCREEN_COLUMNS)) {
        return;
    }
    fprintf(stderr,
            "TALVEN needs a terminal of at least %d columns by %d rows; this one has %d columns "
            "by %d rows.\n",
            SCREEN_COLUMNS, REQUIRED_ROWS, columns, rows);
    exit(CANNOT_START_STATUS);
}

// --- Signals --------------------------------------------------------------

void installHandler(int signalNumber, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a key wait blocked in poll(2) wakes up to redraw.
    action.sa_flags = 0;
    sigaction(signalNumber, &action, nullptr);
}

void onEndSignal(int signalNumber) {
    restoreTerminal();
    removeFilesBeside();
    _exit(128 + signalNumber);
}

/// A terminal that hangs up (its window closed) is no end of input: the
/// run ends at once as by SIGHUP, which may come late or not at all when a
/// shell stands between the terminal and the program. Nothing is written.
[[noreturn]] void onTerminalHangUp() {
    restoreTerminal();
    removeFilesBeside();
    _exit(128 + SIGHUP);
}

/// Ends the program by the default action of signalNumber, as if no
/// handler had been there (a core dump where they are enabled).
[[noreturn]] void endByDefaultAction(int signalNumber) {
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);  // pending: the signal is blocked inside its handler
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signalNumber);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    _exit(128 + signalNumber);  // not reached
}

/// Ctrl-\ ends the run like the other end signals but by the default
/// action, so that a core dump is still written where they are enabled.
void onQuitSignal(int signalNumber) {
    restoreTerminal();
    removeFilesBeside();
    endByDefaultAction(signalNumber);
}

/// Without a terminal: the new files beside outputs go, then the signal's
/// own default action ends the program.
void onFatalSignalWithoutTerminal(int signalNumber) {
    removeFilesBeside();
    endByDefaultAction(signalNumber);
}

void onStopSignal(int) {
    const int savedErrno = errno;
    restoreTerminal();
    // Stop for real with the default action; the handler resumes here on SIGCONT.
    signal(SIGTSTP, SIG_DFL);
    sigset_t stopSet;
    sigemptyset(&stopSet);
    sigaddset(&stopSet, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stopSet, nullptr);
    raise(SIGTSTP);
    installHandler(SIGTSTP, onStopSignal);
    resumePending = 1;
    errno = savedErrno;
}

void onContinueSignal(int) {
    resumePending = 1;
}

void onResizeSignal(int) {
    resizePending = 1;
}

void installSignalHandlers() {
    installHandler(SIGINT, onEndSignal);
    installHandler(SIGTERM, onEndSignal);
    installHandler(SIGHUP, onEndSignal);
    installHandler(SIGQUIT, onQuitSignal);
    if (inputIsTty || outputIsTty) {
        installHandler(SIGTSTP, onStopSignal);
        installHandler(SIGCONT, onContinueSignal);
    }
    if (outputIsTty) {
        installHandler(SIGWINCH, onResizeSignal);
    }
}

/// The signals that end the run.
sigset_t endSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        sigaddset(&set, signalNumber);
    }
    return set;
}

/// Signals that end or stop the program wait while a refresh is written, so
/// that the restore never lands in the middle of a control sequence.
void blockTerminalSignals(bool block, sigset_t& previous) {
    if (!block) {
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        return;
    }
    sigset_t set = endSignals();
    for (int signalNumber : {SIGTSTP, SIGCONT, SIGWINCH}) {
        sigaddset(&set, signalNumber);
    }
    sigprocmask(SIG_BLOCK, &set, &previous);
}

void refreshTerminal();

/// Acts on what the handlers noted: after a continue the terminal is taken
/// back, after a resize the whole grid is drawn again.
void serviceSignals() {
    if (!resumePending && !resizePending) {
        return;
    }
    if (resumePending) {
        resumePending = 0;
        takeTerminal();
    }
    if (resizePending) {
        resizePending = 0;
        readWindowSize(display.rows, display.columns);
    }
    display.valid = false;
    if (outputIsTty) {
        refreshTerminal();
    }
}

// --- Drawing --------------------------------------------------------------

struct DrawState {
    std::string out;      // the bytes of this refresh
    int foreground = -1;  // colours in force on the terminal, -1 unknown
    int background = -1;
};

void drawCell(DrawState& draw, int row, int column, const ScreenCell& cell) {
    if (display.cursorRow != row || display.cursorColumn != column) {
        draw.out += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
    }
    if (draw.foreground != cell.foreground || draw.background != cell.background) {
        draw.out += "\x1b[" + std::to_string(FOREGROUND_SGR[cell.foreground & 15]) + ";" +
                    std::to_string(BACKGROUND_SGR[cell.background & 7]) + "m";
        draw.foreground = cell.foreground;
        draw.background = cell.background;
    }
    appendCharacter(draw.out, cell.character);
    display.cells[row - 1][column - 1] = cell;
    display.cursorRow = row;
    // After the last column the terminal's own wrap state is unreliable:
    // the next cell is placed by an absolute move.
    display.cursorColumn = column < SCREEN_COLUMNS ? column + 1 : 0;
}

bool sameCell(const ScreenCell& a, const ScreenCell& b) {
    return a.character == b.character && a.foreground == b.foreground &&
           a.background == b.background;
}

/// Cells that changed, within the part of the grid the window can show.
void drawChangedCells(DrawState& draw) {
    const int rows = display.rows < SCREEN_ROWS ? display.rows : SCREEN_ROWS;
    const int columns = display.columns < SCREEN_COLUMNS ? display.columns : SCREEN_COLUMNS;
    for (int row = 1; row <= rows; ++row) {
        for (int column = 1; column <= columns; ++column) {
            const ScreenCell& cell = console.cells[row - 1][column - 1];
            if (!display.valid || !sameCell(cell, display.cells[row - 1][column - 1])) {
                drawCell(draw, row, column, cell);
            }
        }
    }
}

void drawCursor(DrawState& draw) {
    if (console.cursorVisible) {
        const int column =
            console.cursorColumn <= SCREEN_COLUMNS ? console.cursorColumn : SCREEN_COLUMNS;
        if (display.cursorRow != console.cursorRow || display.cursorColumn != column) {
            draw.out +=
                "\x1b[" + std::to_string(console.cursorRow) + ";" + std::to_string(column) + "H";
            display.cursorRow = console.cursorRow;
            display.cursorColumn = column;
        }
    }
    if (!display.valid || display.cursorVisible != console.cursorVisible) {
        draw.out += console.cursorVisible ? "\x1b[?25h" : "\x1b[?25l";
        display.cursorVisible = console.cursorVisible;
    }
}

void refreshTerminal() {
    completeScreen();
    DrawState draw;
    if (!display.valid) {
        draw.out += "\x1b[0m\x1b[2J";
        display.cursorRow = 0;
    }
    drawChangedCells(draw);
    drawCursor(draw);
    display.valid = true;
    if (draw.out.empty()) {
        return;
    }
    sigset_t previous;
    blockTerminalSignals(true, previous);
    writeAll(draw.out.data(), draw.out.size());
    blockTerminalSignals(false, previous);
}

/// The screen as plain text for redirected output, then a form feed line.
void writeScreenAsText() {
    const std::string text = screenText();
    std::string out;
    for (char code : text) {
        if (code == '\n') {
            out += '\n';
        } else {
            appendCharacter(out, static_cast<unsigned char>(code));
        }
    }
    out += "\f\n";
    writeAll(out.data(), out.size());
}

/// The sink set by setScreenSink; nullptr for writeScreenAsText.
ScreenSink screenSink = nullptr;

/// The screen to the sink: a test's own, or redirected output's text.
void sendScreenToSink() {
    completeScreen();
    if (screenSink != nullptr) {
        screenSink(console);
    } else if (terminalStarted) {
        writeScreenAsText();
    }
}

}  // namespace

void setScreenSink(ScreenSink sink) {
    screenSink = sink;
}

void startTerminal() {
    if (terminalStarted) {
        return;
    }
    outputIsTty = isatty(STDOUT_FILENO);
    inputIsTty = isatty(STDIN_FILENO);
    setlocale(LC_CTYPE, "");
    display.utf8 = strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    if (outputIsTty) {
        checkWindowSize();
        readWindowSize(display.rows, display.columns);
    }
    terminalStarted = 1;
    installSignalHandlers();
    atexit(restoreTerminal);
    takeTerminal();
}

void presentScreen(bool force) {
    if (!terminalStarted || !outputIsTty) {
        return;
    }
    serviceSignals();
    const long long now = monotonicMicroseconds();
    if (!force && now - display.lastRefreshUs < MINIMUM_REFRESH_INTERVAL_US) {
        return;
    }
    display.lastRefreshUs = now;
    refreshTerminal();
}

void presentScreenForKeyWait() {
    if (terminalStarted && outputIsTty) {
        presentScreen(true);
    } else {
        sendScreenToSink();
    }
}

void restoreTerminal() {
    if (screenOn) {
        static const char LEAVE[] = "\x1b[0m\x1b[?25h\x1b[?1049l";
        writeAll(LEAVE, sizeof LEAVE - 1);
        screenOn = 0;
    }
    if (rawModeOn) {
        tcsetattr(STDIN_FILENO, TCSADRAIN, &savedModes);
        rawModeOn = 0;
    }
}

void finishTerminal() {
    if (!terminalStarted || display.finished) {
        restoreTerminal();
        return;
    }
    display.finished = true;
    // The last screen goes where the screen of every key wait goes.
    presentScreenForKeyWait();
    restoreTerminal();
}

void installCommandLineSignalHandlers() {
    installHandler(SIGINT, onEndSignal);
    installHandler(SIGTERM, onEndSignal);
    installHandler(SIGHUP, onEndSignal);
    for (int signalNumber : {SIGQUIT, SIGPIPE, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
        installHandler(signalNumber, onFatalSignalWithoutTerminal);
    }
    // A file grown past the size limit fails its write ("Disk full")
    // instead of ending the program with the new file left beside it.
    signal(SIGXFSZ, SIG_IGN);
}

void holdEndSignals() {
    const sigset_t set = endSignals();
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

void releaseEndSignals() {
    const sigset_t set = endSignals();
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

bool consoleIsInteractive() {
    return terminalStarted && inputIsTty && outputIsTty;
}

void beep() {
    if (terminalStarted && outputIsTty) {
        presentScreen(true);
        writeAll("\a", 1);
    }
}

int readDisplayMode() {
    const char* noColor = getenv("NO_COLOR");
    const char* term = getenv("TERM");
    if ((noColor != nullptr && noColor[0] != '\0') ||
        (term != nullptr && strcmp(term, "dumb") == 0)) {
        return 7;
    }
    return 3;
}

bool inputIsTerminal() {
    return terminalStarted && inputIsTty;
}

long readTerminalInput(unsigned char* buffer, long capacity, bool wait, int timeoutMs) {
    if (!terminalStarted) {
        return -1;  // unit tests without a key script: no keyboard at all
    }
    for (;;) {
        serviceSignals();
        struct pollfd input {
            STDIN_FILENO, POLLIN, 0
        };
        const int ready = poll(&input, 1, wait ? timeoutMs : 0);
        if (ready < 0 && errno == EINTR) {
            continue;  // a redraw or a continue: look again
        }
        if (ready <= 0) {
            return ready == 0 ? 0 : -1;
        }
        if (inputIsTty && (input.revents & POLLHUP) != 0) {
            onTerminalHangUp();
        }
        const ssize_t got = read(STDIN_FILENO, buffer, static_cast<size_t>(capacity));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // A terminal in raw mode gives at least one byte per read: nothing,
        // or EIO, means the terminal has gone.
        if (inputIsTty && (got == 0 || (got < 0 && errno == EIO))) {
            onTerminalHangUp();
        }
        return got > 0 ? static_cast<long>(got) : -1;
    }
}

int codePage437OfUnicode(char32_t code) {
    if (code >= 0x20 && code < 0x7F) {
        return static_cast<int>(code);
    }
    for (int candidate = 0x80; candidate < 256; ++candidate) {
        if (CP437_UNICODE[candidate] == code) {
            return candidate;
        }
    }
    return -1;
}

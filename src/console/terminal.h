#pragma once

// The real terminal behind the screen grid and the keyboard.

#include "console/screen_grid.h"

/// Starts the console on standard input and output: with a terminal on
/// standard output checks its size (too small: message on standard error and
/// exit status 2), enters the alternate screen; with a terminal on standard
/// input enters raw mode; installs the signal handlers. Without this call
/// (unit tests) nothing reaches the terminal.
void startTerminal();

/// Brings the terminal up to date with the grid: only changed cells are sent,
/// in one write. Unless force is set, at most about 30 times a second.
void presentScreen(bool force);

/// Called before every key wait: forces the terminal up to date, or with
/// redirected output hands the screen to the screen sink.
void presentScreenForKeyWait();

/// Where the screen goes, as the user sees it, at every key wait and at the
/// end of a run whose output is not a terminal. The program's own sink (the
/// default, nullptr) writes it to standard output as text followed by a form
/// feed line. Tests read the screens by putting their own sink here; it
/// outlives resetRun.
using ScreenSink = void (*)(const ConsoleState& screen);
void setScreenSink(ScreenSink sink);

/// Restores the terminal exactly as it was found (alternate screen left,
/// cursor shown, modes restored). Idempotent; safe from signal handlers.
void restoreTerminal();

/// Called on every way out: with redirected output writes the final screen
/// as text, then restores the terminal.
void finishTerminal();

/// The end-signal handling of a program without a terminal (the command
/// line): SIGINT, SIGTERM and SIGHUP end it with status 128 + n, SIGQUIT,
/// SIGPIPE and the fault signals by their default action, each after
/// removing the new files not yet renamed over outputs (durable_replacement.h);
/// SIGXFSZ is ignored, so that a file grown past the size limit fails its
/// write as a full disk does.
void installCommandLineSignalHandlers();

/// Holds the end signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT) while files are
/// put on disk: one that arrives meanwhile waits for releaseEndSignals and
/// then ends the run as usual (status 128 + n).
void holdEndSignals();
/// Lets held end signals act; the error stop calls it first of all.
void releaseEndSignals();

/// True when standard input and standard output are both terminals.
bool consoleIsInteractive();

/// Sounds the bell (BEL to a terminal; nothing with redirected output).
void beep();

/// 3 for a colour display, 7 when NO_COLOR is set non-empty or TERM is "dumb".
int readDisplayMode();

/// Terminal input: the byte source behind the keyboard unit. Returns the
/// number of bytes read into buffer (0 when none waits and wait is false;
/// -1 at the end of redirected input). With wait set, blocks up to
/// timeoutMs (or for ever when timeoutMs is negative). A terminal that hangs
/// up ends the run here as SIGHUP would (status 129, no file touched).
long readTerminalInput(unsigned char* buffer, long capacity, bool wait, int timeoutMs);

/// True when standard input is a terminal (the Esc timeout applies).
bool inputIsTerminal();

/// The code page 437 code of a Unicode character; -1 when it has none.
int codePage437OfUnicode(char32_t code);

// The console of the page: it has no terminal and no keyboard, and it puts
// no file on a disk. The readers and the report's writers work on the
// module's files in memory, and their error stop words its message for the
// page (consoleIsInteractive is false: no key is waited for); these are
// what they call of the terminal, the keyboard and the durable writes,
// which the module leaves out.

#include <cerrno>

#include "console/durable_replacement.h"
#include "console/keyboard.h"
#include "console/terminal.h"

void presentScreen(bool) {}

void restoreTerminal() {}

void finishTerminal() {}

void releaseEndSignals() {}

bool consoleIsInteractive() {
    return false;
}

KeyPress pollKey() {
    return KeyPress{};
}

KeyPress waitForKey() {
    return KeyPress{};
}

// Nothing is written to a disk from the page: a file it would write is
// refused as on a file system that is read only.
int writeAll(int, std::string_view, long long) {
    return EROFS;
}

int appendWhole(int, std::string_view, long long) {
    return EROFS;
}

int writeWholeInPlace(int, std::string_view, long long) {
    return EROFS;
}

int replaceThroughFileBeside(int, const std::string&, std::string_view) {
    return EROFS;
}

// The files' flags are the module's own; nothing to clear.
int clearStatusFlag(int, int) {
    return 0;
}

std::string replacedPath(const std::string& name) {
    return name;
}

int keepOldText(int, const std::string&, long long, OldText&) {
    return EROFS;
}

int writeOverOldText(int, std::string_view, const OldText&) {
    return EROFS;
}

int restoreOldText(int, OldText&) {
    return 0;
}

void dropOldText(OldText&) {}

// No run before the page's left files beside its outputs.
int removeStaleFilesBeside(const std::string&) {
    return 0;
}

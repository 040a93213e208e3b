#include "app/key_handling.h"

#include <string>

#include "console/keyboard.h"
#include "console/screen_grid.h"

namespace {

constexpr char ESC_KEY = 27;
constexpr char ENTER_KEY = 13;
/// Scan code of F2; Shift, Ctrl and Alt+F2 have other codes and are ignored
/// (FIDELITY 38).
constexpr unsigned char F2_SCAN_CODE = 60;
/// The prompts and messages of row 24 are blanked up to this column.
constexpr int LAST_PROMPT_COLUMN = 78;

/// With one class F2 has nothing to offer: say so and wait for any key, which
/// is swallowed (an Esc here does not stop the estimation). FIDELITY 38
void refuseNewtonRequest() {
    moveCursor(24, 1);
    writeText("Option not implemented for design selected...press any key");
    waitForKey();
    blankColumns(24, 1, LAST_PROMPT_COLUMN);
}

}  // namespace

KeyRequest pollIterationKeys(bool newtonAllowed) {
    KeyRequest request;
    const std::string key = pollKey().text;
    if (key.size() == 1 && key[0] == ESC_KEY) {
        request.quit = true;
    }
    if (key.size() != 2 || static_cast<unsigned char>(key[1]) != F2_SCAN_CODE) {
        return request;
    }
    if (newtonAllowed) {
        request.newton = true;
    } else {
        refuseNewtonRequest();
    }
    return request;
}

void waitForAnyKey() {
    moveCursor(24, 1);
    writeText("Press any key to continue...");
    blankColumns(24, console.cursorColumn, LAST_PROMPT_COLUMN);
    waitForKey();
    blankColumns(23, 1, LAST_PROMPT_COLUMN);
    blankColumns(24, 1, LAST_PROMPT_COLUMN);
}

void waitForEnterKey() {
    for (;;) {
        blankColumns(23, 40, 77);
        moveCursor(24, 49);
        writeText("Press Enter key to continue...");
        const std::string key = waitForKey().text;
        if (key.size() == 1 && key[0] == ENTER_KEY) {
            return;
        }
    }
}

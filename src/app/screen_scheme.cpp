#include "app/screen_scheme.h"

#include "console/terminal.h"

ScreenColours screenScheme;

namespace {

/// The BIOS mode of the 80 x 25 colour text screen.
constexpr int COLOUR_TEXT_MODE = 3;

}  // namespace

void chooseScreenScheme() {
    if (readDisplayMode() == COLOUR_TEXT_MODE) {
        screenScheme = ScreenColours{15, 1, 3, 14};
    } else {
        screenScheme = ScreenColours{7, 0, 7, 15};
    }
}

void resetScreenScheme() {
    screenScheme = ScreenColours{};
}

#include "app/screen_scheme.h"

#include "console/screen_grid.h"
#include "console/terminal.h"

ScreenScheme screenScheme;

namespace {

/// The BIOS mode of the 80 x 25 colour text screen.
constexpr int COLOUR_TEXT_MODE = 3;

/// A PC text attribute has three bits of background; the fourth is the blink
/// bit, so a bright colour used as background shows as its dark partner.
constexpr int BACKGROUND_COLOURS = 8;

}  // namespace

void chooseScreenScheme() {
    if (readDisplayMode() == COLOUR_TEXT_MODE) {
        screenScheme = ScreenScheme{15, 1, 3, 14};
    } else {
        screenScheme = ScreenScheme{7, 0, 7, 15};
    }
}

void setNormalColours() {
    setColours(static_cast<int>(screenScheme.normalForeground),
               static_cast<int>(screenScheme.normalBackground));
}

void setReversedColours() {
    setColours(static_cast<int>(screenScheme.normalBackground),
               static_cast<int>(screenScheme.normalForeground) % BACKGROUND_COLOURS);
}

void resetScreenScheme() {
    screenScheme = ScreenScheme{};
}

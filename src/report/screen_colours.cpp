#include "report/screen_colours.h"

#include "console/screen_grid.h"

namespace {

/// A PC text attribute has three bits of background; the fourth is the blink
/// bit, so a bright colour used as background shows as its dark partner.
/// FIDELITY 37
constexpr int BACKGROUND_COLOURS = 8;

}  // namespace

void setNormalColours(const ScreenColours& colours) {
    setColours(colours.normalForeground, colours.normalBackground);
}

void setReversedColours(const ScreenColours& colours) {
    setColours(colours.normalBackground, colours.normalForeground % BACKGROUND_COLOURS);
}

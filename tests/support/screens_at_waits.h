#pragma once

// Records the screen that the user sees at every key wait, through the same
// sink that redirected output writes its screens to.

#include <string>
#include <vector>

#include "console/screen_grid.h"
#include "console/terminal.h"

/// Screens seen at the key waits, in order.
inline std::vector<std::string> screensAtWaits;

/// The screen sink: adds the screen as it stands to screensAtWaits.
inline void recordScreen(const ConsoleState&) {
    screensAtWaits.push_back(screenText());
}

/// Empties screensAtWaits and records from the next key wait on.
inline void startRecordingScreens() {
    screensAtWaits.clear();
    setScreenSink(recordScreen);
}

/// Ends the recording.
inline void stopRecordingScreens() {
    setScreenSink(nullptr);
}

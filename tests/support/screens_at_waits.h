#pragma once

// Records the screen that the user sees at every key wait of key handling
// (the two waits and the F2 refusal).

#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/screen_grid.h"

/// Screens seen at the key waits, in order.
inline std::vector<std::string> screensAtWaits;

/// The key-wait observer: adds the screen as it stands to screensAtWaits.
inline void recordScreen() {
    screensAtWaits.push_back(screenText());
}

/// Empties screensAtWaits and records from the next key wait on.
inline void startRecordingScreens() {
    screensAtWaits.clear();
    setKeyWaitObserver(recordScreen);
}

/// Ends the recording.
inline void stopRecordingScreens() {
    setKeyWaitObserver(nullptr);
}

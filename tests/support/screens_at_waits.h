#pragma once

// Records the screen that the user sees at every key wait of key handling
// (the two waits and the F2 refusal).

#include <string>
#include <vector>

#include "app/key_handling.h"
#include "console/screen_grid.h"

/// Screens seen at the key waits, in order.
inline std::vector<std::string> screensAtWaits;

/// The key-wait observer: adds the screen as it stands to screensAtWaits.
inline void recordScreen() {
    screensAtWaits.push_back(screenText());
}

/// Empties screensAtWaits and records from the next key wait on; resetRun
/// stops the recording.
inline void startRecordingScreens() {
    screensAtWaits.clear();
    setKeyWaitObserver(recordScreen);
}

#pragma once

// In-process runs of the interactive program with the screen at every key
// wait recorded whole: cells, colours and the cursor.

#include <gtest/gtest.h>

#include <vector>

#include "app/program_driver.h"
#include "console/screen_grid.h"
#include "console/terminal.h"

/// The screens at every key wait, in order.
inline std::vector<ConsoleState> waitScreens;

/// The screen sink: adds the screen as it stands to waitScreens.
inline void recordWaitScreen(const ConsoleState& screen) {
    waitScreens.push_back(screen);
}

/// Each test starts from a fresh run with nothing recorded, and leaves the
/// sink and the run as it found them.
class WaitScreensTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetRun();
        waitScreens.clear();
        setScreenSink(recordWaitScreen);
    }
    void TearDown() override {
        setScreenSink(nullptr);
        resetRun();
    }
};

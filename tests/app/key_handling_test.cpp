/*
 * Feeds scripted keys to the polling and waiting routines and checks the requests they return, the
 * keys left over and the text on the screen. Each test loads its keys with setKeyScript, makes the
 * call, then reads screensAtWaits, which holds the screen as it stood at each key wait, so a
 * prompt that is blanked before the call returns can still be checked. Screen and key script are
 * shared between tests, so the fixture calls resetRun before and after each one.
 */
#include "app/key_handling.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/program_driver.h"
#include "console/keyboard.h"
#include "console/screen_grid.h"
#include "support/screen_rows.h"
#include "support/screens_at_waits.h"

namespace {

// Keys as a terminal sends them; the keyboard decodes them to PC key codes.
constexpr const char* F2 = "\x1bOQ";
constexpr const char* SHIFT_F2 = "\x1b[1;2Q";
constexpr const char* CTRL_F2 = "\x1b[1;5Q";
constexpr const char* ALT_F2 = "\x1b[1;3Q";
constexpr const char* F3 = "\x1bOR";
constexpr const char* UP_ARROW = "\x1b[A";

std::string blanks(int count) {
    return std::string(count, ' ');
}

class KeyHandlingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetRun();
        startRecordingScreens();
    }
    void TearDown() override {
        stopRecordingScreens();
        resetRun();
    }
};

struct PollCase {
    const char* name;  ///< what the keys are
    std::string keys;  ///< the key script
    int classes;       ///< C of the design (F2 needs two classes)
    bool quit;         ///< expected request to quit
    bool newton;       ///< expected request for a Newton-Raphson phase
};

TEST_F(KeyHandlingTest, PollTakesOneKeyAndSetsTheRequests) {
    const PollCase cases[] = {
        {"no key", "", 2, false, false},
        {"Esc", "\x1b", 2, true, false},
        {"letter", "a", 2, false, false},
        {"Enter", "\r", 2, false, false},
        {"F2", F2, 2, false, true},
        {"Shift+F2", SHIFT_F2, 2, false, false},
        {"Ctrl+F2", CTRL_F2, 2, false, false},
        {"Alt+F2", ALT_F2, 2, false, false},
        {"F3", F3, 2, false, false},
        {"arrow", UP_ARROW, 2, false, false},
        {"F2 with one class, then a key", std::string(F2) + "x", 1, false, false},
        {"Esc with one class", "\x1b", 1, true, false},
    };
    for (const PollCase& c : cases) {
        SCOPED_TRACE(c.name);
        setKeyScript(c.keys);
        const KeyRequest request = pollIterationKeys(c.classes > 1);
        EXPECT_EQ(request.quit, c.quit);
        EXPECT_EQ(request.newton, c.newton);
        // An escape sequence must be taken whole as one key; bytes left over from "\x1b[1;2Q"
        // would fail here. The refused F2 also has to use up the "x" that dismisses its message.
        EXPECT_TRUE(keysExhausted());
    }
}

TEST_F(KeyHandlingTest, KeysTypedAheadAreSeenOnePerPoll) {
    setKeyScript("a\x1b");
    EXPECT_FALSE(pollIterationKeys(true).quit);
    EXPECT_TRUE(pollIterationKeys(true).quit);
    // The script is empty by now, so the quit request must not carry over from the poll before.
    EXPECT_FALSE(pollIterationKeys(true).quit);
}

TEST_F(KeyHandlingTest, RefusedF2ShowsTheMessageAndAnEscOnlyDismissesIt) {
    // The Esc byte that requests quitting when polled is here the answer to the message.
    setKeyScript(std::string(F2) + "\x1b");
    const KeyRequest request = pollIterationKeys(false);
    ASSERT_EQ(screensAtWaits.size(), 1u);
    EXPECT_EQ(rowOf(screensAtWaits[0], 24),
              "Option not implemented for design selected...press any key");
    EXPECT_FALSE(request.quit);
    EXPECT_FALSE(request.newton);
    EXPECT_TRUE(keysExhausted());
    EXPECT_EQ(screenRowText(24).substr(0, 78), blanks(78));
}

TEST_F(KeyHandlingTest, WaitForAnyKeyPromptsOnRow24AndBlanksRows23And24) {
    moveCursor(23, 1);
    writeText("Maximum of 12 trials");
    moveCursor(24, 1);
    // A full row of x shows how far the blanking reaches: 28 characters of prompt and 50 blanks
    // make 78, leaving two x.
    writeText(std::string(80, 'x'));
    setKeyScript(F3);
    waitForAnyKey();
    ASSERT_EQ(screensAtWaits.size(), 1u);
    // Row 23 is still intact during the wait, so it is blanked only after the key.
    EXPECT_EQ(rowOf(screensAtWaits[0], 23), "Maximum of 12 trials");
    // The prompt blanks the rest of the row up to column 78 only.
    EXPECT_EQ(rowOf(screensAtWaits[0], 24), "Press any key to continue..." + blanks(50) + "xx");
    EXPECT_TRUE(keysExhausted());
    EXPECT_EQ(screenRowText(23).substr(0, 78), blanks(78));
    EXPECT_EQ(screenRowText(24), blanks(78) + "xx");
}

TEST_F(KeyHandlingTest, WaitForEnterKeyRedrawsThePromptUntilEnter) {
    // Unlike in waitForAnyKey, row 23 must already be blank at the first wait.
    moveCursor(23, 40);
    writeText("leftover");
    setKeyScript(std::string("q\x1b") + UP_ARROW + "\rz");
    waitForEnterKey();
    // One wait for each of the four keys; the one after Enter is left.
    ASSERT_EQ(screensAtWaits.size(), 4u);
    for (const std::string& screen : screensAtWaits) {
        EXPECT_EQ(rowOf(screen, 23), "");
        // 48 blanks and the 30 characters of the prompt end at column 78.
        EXPECT_EQ(rowOf(screen, 24), blanks(48) + "Press Enter key to continue...");
    }
    EXPECT_FALSE(keysExhausted());
}

}  // namespace

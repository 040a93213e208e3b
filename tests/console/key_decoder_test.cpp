#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <string>

#include "console/keyboard.h"

namespace {

std::string extended(int scanCode) {
    return std::string(1, '\0') + static_cast<char>(scanCode);
}

DecodedKey decode(const std::string& bytes, bool atEnd) {
    return decodeKey(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), atEnd);
}

struct KeyCase {
    std::string bytes;  // what the terminal sends
    std::string key;    // the PC key code text
};

// Complete sequences decode the same whether or not more bytes may follow.
class KeyTableTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyTableTest, DecodesWholeSequence) {
    const KeyCase& c = GetParam();
    for (bool atEnd : {false, true}) {
        DecodedKey key = decode(c.bytes + "z", atEnd);  // a following key is not touched
        EXPECT_EQ(key.status, DecodedKey::KEY);
        EXPECT_EQ(key.text, c.key);
        EXPECT_EQ(key.consumed, c.bytes.size());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTableTest,
    ::testing::Values(KeyCase{"\r", "\r"}, KeyCase{"\n", "\r"}, KeyCase{"\r\n", "\r"},
                      KeyCase{"\x7f", "\b"}, KeyCase{"\b", "\b"}, KeyCase{"\t", "\t"},
                      KeyCase{"a", "a"}, KeyCase{" ", " "},
                      KeyCase{"\xc3",
                              "\xc3"},  // bytes of UTF-8 characters come one by one, as typed
                      // F1-F4 in SS3 form, F1-F12 in VT220 form, F1-F5 of the Linux console
                      KeyCase{"\x1bOP", extended(59)}, KeyCase{"\x1bOQ", extended(60)},
                      KeyCase{"\x1bOR", extended(61)}, KeyCase{"\x1bOS", extended(62)},
                      KeyCase{"\x1b[11~", extended(59)}, KeyCase{"\x1b[12~", extended(60)},
                      KeyCase{"\x1b[15~", extended(63)}, KeyCase{"\x1b[17~", extended(64)},
                      KeyCase{"\x1b[21~", extended(68)}, KeyCase{"\x1b[23~", extended(133)},
                      KeyCase{"\x1b[24~", extended(134)}, KeyCase{"\x1b[[A", extended(59)},
                      KeyCase{"\x1b[[B", extended(60)}, KeyCase{"\x1b[[E", extended(63)},
                      // Shift (2), Alt (3), Ctrl (5) with F1-F10
                      KeyCase{"\x1b[1;2P", extended(84)}, KeyCase{"\x1b[1;2Q", extended(85)},
                      KeyCase{"\x1b[1;5Q", extended(95)}, KeyCase{"\x1b[1;3Q", extended(105)},
                      KeyCase{"\x1b[1;5S", extended(97)}, KeyCase{"\x1b[15;2~", extended(88)},
                      KeyCase{"\x1b[21;5~", extended(103)}, KeyCase{"\x1b[21;3~", extended(113)},
                      KeyCase{"\x1b[12;3~", extended(105)}, KeyCase{"\x1bO2Q", extended(85)},
                      // Cursor and editing keys
                      KeyCase{"\x1b[A", extended(72)}, KeyCase{"\x1b[B", extended(80)},
                      KeyCase{"\x1b[D", extended(75)}, KeyCase{"\x1b[C", extended(77)},
                      KeyCase{"\x1bOA", extended(72)}, KeyCase{"\x1bOB", extended(80)},
                      KeyCase{"\x1bOD", extended(75)}, KeyCase{"\x1bOC", extended(77)},
                      KeyCase{"\x1b[H", extended(71)}, KeyCase{"\x1b[F", extended(79)},
                      KeyCase{"\x1b[1~", extended(71)}, KeyCase{"\x1b[2~", extended(82)},
                      KeyCase{"\x1b[3~", extended(83)}, KeyCase{"\x1b[4~", extended(79)},
                      KeyCase{"\x1b[5~", extended(73)}, KeyCase{"\x1b[6~", extended(81)}));

// Sequences that are no PC key are consumed whole and are never Esc: an
// unknown key must not stop the estimation.
class IgnoredSequenceTest : public ::testing::TestWithParam<std::string> {};

TEST_P(IgnoredSequenceTest, ConsumedWhole) {
    const std::string& bytes = GetParam();
    DecodedKey key = decode(bytes + "\x1b[A", false);
    EXPECT_EQ(key.status, DecodedKey::IGNORED);
    EXPECT_EQ(key.consumed, bytes.size());
}

INSTANTIATE_TEST_SUITE_P(Sequences, IgnoredSequenceTest,
                         ::testing::Values("\x1b[1;5A",   // Ctrl+Up
                                           "\x1b[23;2~",  // Shift+F11
                                           "\x1b[200~",   // bracketed paste start
                                           "\x1b[99~",    // unknown number
                                           "\x1b[Z",      // Shift+Tab
                                           "\x1b[1;4P",   // Shift+Alt+F1
                                           "\x1bOx",      // unknown SS3 key
                                           "\x1b[[Z",     // unknown Linux console key
                                           "\x1bq",       // Alt+q
                                           std::string(1, '\0')));

TEST(KeyDecoderTest, LoneEscNeedsTheEnd) {
    // From a terminal a lone ESC waits for the timeout; then, or at the end
    // of redirected input, it is Esc.
    EXPECT_EQ(decode("\x1b", false).status, DecodedKey::INCOMPLETE);
    DecodedKey esc = decode("\x1b", true);
    EXPECT_EQ(esc.status, DecodedKey::KEY);
    EXPECT_EQ(esc.text, "\x1b");
    EXPECT_EQ(esc.consumed, 1u);
}

TEST(KeyDecoderTest, EscFollowedByEscOrControlIsEsc) {
    for (const std::string& bytes : {std::string("\x1b\x1b[A"), std::string("\x1b\r")}) {
        DecodedKey key = decode(bytes, false);
        EXPECT_EQ(key.status, DecodedKey::KEY);
        EXPECT_EQ(key.text, "\x1b");
        EXPECT_EQ(key.consumed, 1u);
    }
}

TEST(KeyDecoderTest, UnfinishedSequences) {
    for (const std::string prefix : {"\x1b[", "\x1bO", "\x1b[1;", "\x1b[15", "\x1b[["}) {
        EXPECT_EQ(decode(prefix, false).status, DecodedKey::INCOMPLETE) << prefix.substr(1);
        DecodedKey atEnd = decode(prefix, true);
        EXPECT_EQ(atEnd.status, DecodedKey::IGNORED) << prefix.substr(1);
        EXPECT_EQ(atEnd.consumed, prefix.size());
    }
    // A sequence broken off by a control byte is dropped up to that byte.
    DecodedKey broken = decode("\x1b[1\r", false);
    EXPECT_EQ(broken.status, DecodedKey::IGNORED);
    EXPECT_EQ(broken.consumed, 3u);
    DecodedKey restarted = decode("\x1b[\x1b[A", false);
    EXPECT_EQ(restarted.status, DecodedKey::IGNORED);
    EXPECT_EQ(restarted.consumed, 2u);
}

// --- The keyboard over a key script (decoded like redirected input) ----

class KeyScriptTest : public ::testing::Test {
  protected:
    void TearDown() override { clearKeyScript(); }
};

TEST_F(KeyScriptTest, OneKeyPerPollInOrder) {
    // F2, Ctrl+Up (no PC key), b, CR LF (one Enter), LF, a lone ESC at the end.
    setKeyScript("\x1bOQ\x1b[1;5Ab\r\n\n\x1b");
    EXPECT_EQ(pollKey().text, extended(60));
    EXPECT_EQ(pollKey().text, "b");
    EXPECT_EQ(pollKey().text, "\r");
    EXPECT_EQ(pollKey().text, "\r");
    EXPECT_FALSE(keysExhausted());
    EXPECT_EQ(pollKey().text, "\x1b");
    EXPECT_TRUE(keysExhausted());
    EXPECT_EQ(pollKey().text, "");
    EXPECT_EQ(waitForKey().text, "\r");  // keys run out: every wait is Enter
}

TEST_F(KeyScriptTest, AnswerBytesSkipExtendedKeys) {
    setKeyScript("\x1b[Ab\xc3\xa9\r");
    EXPECT_EQ(readAnswerByte(), 'b');
    EXPECT_EQ(readAnswerByte(), 0xc3);
    EXPECT_EQ(readAnswerByte(), 0xa9);
    EXPECT_EQ(readAnswerByte(), 13);
    EXPECT_EQ(readAnswerByte(), -1);
}

TEST(KeyboardTest, WithoutTerminalOrScriptThereAreNoKeys) {
    clearKeyScript();
    EXPECT_EQ(pollKey().text, "");
    EXPECT_EQ(waitForKey().text, "\r");
    EXPECT_EQ(readAnswerByte(), -1);
}

}  // namespace

#pragma once

#include <string>
#include <string_view>

/// The result of a key poll: empty when no key is waiting; one character for
/// an ordinary key (Esc 27, Enter 13); two for an extended key, code 0 and
/// the scan code (F2 is "\0\x3c").
struct KeyPress {
    std::string text;  ///< "", one character, or "\0" + scan code
};

/// Looks at the keyboard without waiting for a key; a returned key is
/// consumed. Only a key already begun on a terminal is waited for (the rest
/// of its sequence, or the short timeout that makes a lone ESC Esc).
KeyPress pollKey();

/// Brings the terminal up to date (with redirected output: writes the screen
/// as text), then polls until a key arrives. When the keys have run out
/// (redirected input at its end) it returns Enter.
KeyPress waitForKey();

/// Reads one typed byte for an answer line, waiting for it; -1 at the end of
/// the keys. Bytes of UTF-8 characters come through unchanged.
int readAnswerByte();

/// Tests: the bytes stand in for the keyboard, decoded like redirected input
/// (when they run out, polls find no key and waits return Enter).
void setKeyScript(std::string_view bytes);
/// Tests: no key script; the keyboard is standard input again.
void clearKeyScript();
/// True when the keys are typed: standard input is a terminal, or a test's
/// key script stands in for one. False for redirected input.
bool keysAreTyped();
/// True once redirected input or the key script has run out.
bool keysExhausted();

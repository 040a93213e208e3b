#include "console/keyboard.h"

#include <string>

#include "console/clock_text.h"
#include "console/key_decoder.h"
#include "console/terminal.h"

namespace {

/// A lone ESC from a terminal is Esc once no further byte has come for this
/// long; the bytes of one escape sequence arrive together, far faster.
constexpr long ESC_TIMEOUT_MS = 30;

/// How long an idle key wait blocks in poll(2) before it looks again; the
/// wait wakes at once for a key or a signal, this only bounds a missed wake.
constexpr int IDLE_WAIT_MS = 500;

/// Bytes taken from the input in one read.
constexpr long READ_CHUNK = 256;

/// The keyboard: bytes read but not yet taken as keys.
struct KeyboardState {
    std::string pending;                 ///< bytes read, not yet decoded
    bool inputEnded = false;             ///< no more bytes will come
    bool scriptActive = false;           ///< a test's key script stands in for the input
    bool lastWasCarriageReturn = false;  ///< for a CR LF split between two reads
    long lastByteMs = 0;                 ///< when the last byte arrived (Esc timeout)
};

KeyboardState keyboard;

long nowMs() {
    return static_cast<long>(monotonicMicroseconds() / 1000);
}

/// Reads what the input has; with wait set, blocks up to timeoutMs first.
void readInput(bool wait, int timeoutMs) {
    if (keyboard.inputEnded) {
        return;
    }
    unsigned char chunk[READ_CHUNK];
    const long got = readTerminalInput(chunk, READ_CHUNK, wait, timeoutMs);
    if (got < 0) {
        keyboard.inputEnded = true;
    } else if (got > 0) {
        keyboard.pending.append(reinterpret_cast<const char*>(chunk), static_cast<size_t>(got));
        keyboard.lastByteMs = nowMs();
    }
}

/// True when no further byte can complete what is pending: the input ended,
/// or on a terminal the Esc timeout has passed.
bool pendingIsFinal() {
    if (keyboard.inputEnded) {
        return true;
    }
    return inputIsTerminal() && !keyboard.scriptActive &&
           nowMs() - keyboard.lastByteMs >= ESC_TIMEOUT_MS;
}

/// Redirected input: an LF right after a CR that ended the previous key
/// belongs to that Enter (FIDELITY 39).
bool isSplitLineEnd(const DecodedKey& key) {
    if (inputIsTerminal() && !keyboard.scriptActive) {
        return false;
    }
    return keyboard.lastWasCarriageReturn && key.consumed == 1 && keyboard.pending[0] == '\n';
}

/// Decodes at most one key from the pending bytes; INCOMPLETE when more
/// bytes are needed.
DecodedKey takeKey() {
    for (;;) {
        if (keyboard.pending.empty()) {
            return DecodedKey{};
        }
        const auto* bytes = reinterpret_cast<const unsigned char*>(keyboard.pending.data());
        DecodedKey key = decodeKey(bytes, keyboard.pending.size(), pendingIsFinal());
        if (key.status == DecodedKey::INCOMPLETE) {
            return key;
        }
        const bool splitLineEnd = isSplitLineEnd(key);
        keyboard.lastWasCarriageReturn = key.consumed == 1 && keyboard.pending[0] == '\r';
        keyboard.pending.erase(0, key.consumed);
        if (key.status == DecodedKey::KEY && !splitLineEnd) {
            return key;
        }
    }
}

/// The next key without blocking: reads what is there, decodes one key.
DecodedKey nextKey() {
    // A key's bytes may need a few reads; a short pending text is topped up.
    if (keyboard.pending.size() < READ_CHUNK) {
        readInput(false, 0);
    }
    return takeKey();
}

/// Blocks until a byte arrives, a signal wakes the wait, or an unfinished
/// ESC from a terminal times out (redirected input simply waits for more).
void waitForInput() {
    int timeoutMs = IDLE_WAIT_MS;
    if (!keyboard.pending.empty() && inputIsTerminal()) {
        const long waited = nowMs() - keyboard.lastByteMs;
        timeoutMs = waited >= ESC_TIMEOUT_MS ? 0 : static_cast<int>(ESC_TIMEOUT_MS - waited);
    }
    readInput(true, timeoutMs);
}

/// The next one-byte key for an answer, waiting; -1 at the end of the keys.
/// Extended keys have no place in an answer line and are skipped.
int nextAnswerByte() {
    for (;;) {
        DecodedKey key = nextKey();
        if (key.status == DecodedKey::KEY && key.text.size() == 1) {
            return static_cast<unsigned char>(key.text[0]);
        }
        if (key.status == DecodedKey::KEY) {
            continue;
        }
        if (keysExhausted()) {
            return -1;
        }
        if (keyboard.pending.empty()) {
            presentScreen(true);  // the echo of what was typed so far
        }
        waitForInput();
    }
}

/// Tests' view of the screen at every key wait.
}  // namespace

KeyPress pollKey() {
    presentScreen(false);
    DecodedKey key = nextKey();
    // A key whose first bytes have come from a terminal is finished here, so
    // that Esc stops the estimation in the pass that sees it and not some
    // thousands of passes later: the rest of a sequence follows at once, a
    // lone ESC is Esc when the short timeout passes.
    while (key.status == DecodedKey::INCOMPLETE && !keyboard.pending.empty() && inputIsTerminal() &&
           !keyboard.scriptActive && !keyboard.inputEnded) {
        waitForInput();
        key = takeKey();
    }
    return KeyPress{key.status == DecodedKey::KEY ? key.text : std::string()};
}

KeyPress waitForKey() {
    presentScreenForKeyWait();
    for (;;) {
        DecodedKey key = nextKey();
        if (key.status == DecodedKey::KEY) {
            return KeyPress{key.text};
        }
        if (keysExhausted()) {
            return KeyPress{"\r"};
        }
        waitForInput();
    }
}

int readAnswerByte() {
    return nextAnswerByte();
}

void setKeyScript(std::string_view bytes) {
    keyboard = KeyboardState{};
    keyboard.scriptActive = true;
    keyboard.pending = std::string(bytes);
    keyboard.inputEnded = true;
}

void clearKeyScript() {
    keyboard = KeyboardState{};
}

bool keysAreTyped() {
    return keyboard.scriptActive || inputIsTerminal();
}

bool keysExhausted() {
    return keyboard.inputEnded && keyboard.pending.empty();
}

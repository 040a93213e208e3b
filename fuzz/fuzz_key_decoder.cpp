// decodeKey over arbitrary byte streams, and pollKey over the same bytes as
// a key script: every step makes progress, every key has a PC key's shape,
// a decision taken early is the one taken at the end of the input, and the
// keys a script yields are the decoder's keys with a split CR LF as one.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/key_decoder.h"
#include "console/keyboard.h"
#include "fuzz_support.h"

namespace {

/// The scan codes the decoder may report: F1-F12, Shift/Ctrl/Alt+F1-F10,
/// the arrows, Home, End, PgUp, PgDn, Insert, Delete.
bool isKnownScanCode(unsigned char code) {
    return (code >= 59 && code <= 68) || code == 133 || code == 134 ||
           (code >= 84 && code <= 113) || code == 72 || code == 80 || code == 75 || code == 77 ||
           code == 71 || code == 79 || code == 73 || code == 81 || code == 82 || code == 83;
}

void checkKeyShape(const DecodedKey& key, const unsigned char* bytes) {
    if (key.text.size() == 2) {
        FUZZ_CHECK(key.text[0] == '\0');
        FUZZ_CHECK(isKnownScanCode(static_cast<unsigned char>(key.text[1])));
        FUZZ_CHECK(bytes[0] == 27 && key.consumed >= 3);
        return;
    }
    FUZZ_CHECK(key.text.size() == 1);
    const unsigned char code = static_cast<unsigned char>(key.text[0]);
    // Line ends are Enter (13) and both erase keys Backspace (8).
    FUZZ_CHECK(code != '\n' && code != 127 && code != 0);
    if (code == 27) {
        FUZZ_CHECK(key.consumed == 1);
    }
    if (key.consumed > 1) {
        FUZZ_CHECK(bytes[0] == '\r' && bytes[1] == '\n' && key.consumed == 2 && code == '\r');
    }
}

void checkDecoded(const DecodedKey& key, const unsigned char* bytes, std::size_t length) {
    if (key.status == DecodedKey::INCOMPLETE) {
        FUZZ_CHECK(key.consumed == 0 && key.text.empty());
        return;
    }
    FUZZ_CHECK(key.consumed > 0 && key.consumed <= length);
    if (key.status == DecodedKey::IGNORED) {
        FUZZ_CHECK(key.text.empty());
        return;
    }
    checkKeyShape(key, bytes);
}

/// The whole stream through decodeKey, as the keyboard would see it with
/// all bytes pending; returns the keys a script of these bytes must yield.
std::vector<std::string> decodeStream(const unsigned char* bytes, std::size_t size) {
    std::vector<std::string> keys;
    bool lastWasCarriageReturn = false;
    std::size_t at = 0;
    while (at < size) {
        const DecodedKey early = decodeKey(bytes + at, size - at, false);
        checkDecoded(early, bytes + at, size - at);
        const DecodedKey key = decodeKey(bytes + at, size - at, true);
        checkDecoded(key, bytes + at, size - at);
        FUZZ_CHECK(key.status != DecodedKey::INCOMPLETE);
        if (early.status != DecodedKey::INCOMPLETE) {
            // More bytes later cannot change a decision already taken.
            FUZZ_CHECK(early.status == key.status && early.text == key.text &&
                       early.consumed == key.consumed);
        }
        const bool splitLineEnd = lastWasCarriageReturn && key.consumed == 1 && bytes[at] == '\n';
        lastWasCarriageReturn = key.consumed == 1 && bytes[at] == '\r';
        if (key.status == DecodedKey::KEY && !splitLineEnd) {
            keys.push_back(key.text);
        }
        at += key.consumed;
    }
    FUZZ_CHECK(at == size);
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietStandardStreams();
    setErrorStopHandler(fuzz::abortOnErrorStop);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> expected = decodeStream(data, size);
    setKeyScript(std::string_view(reinterpret_cast<const char*>(data), size));
    std::size_t polled = 0;
    for (;;) {
        const KeyPress key = pollKey();
        if (key.text.empty()) {
            break;
        }
        FUZZ_CHECK(polled < expected.size());
        FUZZ_CHECK(key.text == expected[polled]);
        ++polled;
    }
    FUZZ_CHECK(polled == expected.size());
    FUZZ_CHECK(keysExhausted());
    // At the end of the keys a wait returns Enter.
    FUZZ_CHECK(waitForKey().text == "\r");
    clearKeyScript();
    return 0;
}

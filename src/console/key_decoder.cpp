#include "console/key_decoder.h"

#include <string_view>

namespace {

constexpr unsigned char ESC = 27;
constexpr unsigned char CR = 13;
constexpr unsigned char LF = 10;
constexpr unsigned char BS = 8;
constexpr unsigned char DEL = 127;

/// A CSI sequence longer than this without its final byte is garbage; it is
/// dropped rather than held for ever.
constexpr std::size_t LONGEST_SEQUENCE = 32;

/// An escape sequence without modifier and the scan code of its key. A new
/// terminal's sequence is one more row.
struct KeySequence {
    std::string_view bytes;  ///< the whole sequence, ESC included
    unsigned char scanCode;  ///< the PC scan code of the key
};

constexpr KeySequence KEY_SEQUENCES[] = {
    // F1-F4 (xterm, VT100 application keypad)
    {"\x1bOP", 59},
    {"\x1bOQ", 60},
    {"\x1bOR", 61},
    {"\x1bOS", 62},
    // F1-F12 (VT220 style; rxvt and the Linux console for F6 up)
    {"\x1b[11~", 59},
    {"\x1b[12~", 60},
    {"\x1b[13~", 61},
    {"\x1b[14~", 62},
    {"\x1b[15~", 63},
    {"\x1b[17~", 64},
    {"\x1b[18~", 65},
    {"\x1b[19~", 66},
    {"\x1b[20~", 67},
    {"\x1b[21~", 68},
    {"\x1b[23~", 133},
    {"\x1b[24~", 134},
    // F1-F5 (Linux console)
    {"\x1b[[A", 59},
    {"\x1b[[B", 60},
    {"\x1b[[C", 61},
    {"\x1b[[D", 62},
    {"\x1b[[E", 63},
    // Arrows, normal and application cursor mode
    {"\x1b[A", 72},
    {"\x1b[B", 80},
    {"\x1b[D", 75},
    {"\x1b[C", 77},
    {"\x1bOA", 72},
    {"\x1bOB", 80},
    {"\x1bOD", 75},
    {"\x1bOC", 77},
    // Home and End
    {"\x1b[H", 71},
    {"\x1b[F", 79},
    {"\x1bOH", 71},
    {"\x1bOF", 79},
    // Editing block (VT220): Home Insert Delete End PgUp PgDn
    {"\x1b[1~", 71},
    {"\x1b[2~", 82},
    {"\x1b[3~", 83},
    {"\x1b[4~", 79},
    {"\x1b[5~", 73},
    {"\x1b[6~", 81},
};

/// Scan codes of F1-F10 and how far Shift, Ctrl and Alt move them.
constexpr unsigned char F1_SCAN_CODE = 59;
constexpr unsigned char F10_SCAN_CODE = 68;
constexpr int SHIFT_OFFSET = 84 - 59;
constexpr int CTRL_OFFSET = 94 - 59;
constexpr int ALT_OFFSET = 104 - 59;

DecodedKey keyOf(std::string text, std::size_t consumed) {
    DecodedKey key;
    key.status = DecodedKey::KEY;
    key.text = std::move(text);
    key.consumed = consumed;
    return key;
}

DecodedKey extendedKey(unsigned char scanCode, std::size_t consumed) {
    return keyOf(std::string(1, '\0') + static_cast<char>(scanCode), consumed);
}

DecodedKey ignored(std::size_t consumed) {
    DecodedKey key;
    key.status = DecodedKey::IGNORED;
    key.consumed = consumed;
    return key;
}

DecodedKey incomplete() {
    return DecodedKey{};
}

/// The scan code of an unmodified sequence; 0 when the table has none.
unsigned char lookUp(std::string_view sequence) {
    for (const KeySequence& row : KEY_SEQUENCES) {
        if (row.bytes == sequence) {
            return row.scanCode;
        }
    }
    return 0;
}

/// F1-F10 with Shift (2), Alt (3) or Ctrl (5); every other modified key is
/// no PC key (0).
unsigned char modifiedScanCode(unsigned char scanCode, int modifier) {
    if (scanCode < F1_SCAN_CODE || scanCode > F10_SCAN_CODE) {
        return 0;
    }
    switch (modifier) {
        case 2:
            return static_cast<unsigned char>(scanCode + SHIFT_OFFSET);
        case 5:
            return static_cast<unsigned char>(scanCode + CTRL_OFFSET);
        case 3:
            return static_cast<unsigned char>(scanCode + ALT_OFFSET);
        default:
            return 0;
    }
}

/// A complete sequence as a key: looked up as it is, or, when it carries a
/// modifier (ESC [ n ; m X, ESC O m X), through its unmodified forms
/// ESC [ n X and for n = 1 also ESC [ X and ESC O X.
DecodedKey keyOfSequence(std::string_view sequence) {
    const std::size_t length = sequence.size();
    if (unsigned char scanCode = lookUp(sequence)) {
        return extendedKey(scanCode, length);
    }
    const char final = sequence.back();
    std::string_view body = sequence.substr(2, length - 3);  // between the introducer and final
    const std::size_t semicolon = body.find(';');
    std::string number(body.substr(0, semicolon));
    std::string_view modifierText =
        semicolon == std::string_view::npos ? body : body.substr(semicolon + 1);
    if (sequence[1] == 'O' && semicolon == std::string_view::npos) {
        number.clear();  // ESC O m X: the digits are the modifier
    } else if (semicolon == std::string_view::npos) {
        return ignored(length);
    }
    if (modifierText.size() != 1 || modifierText[0] < '0' || modifierText[0] > '9') {
        return ignored(length);
    }
    const int modifier = modifierText[0] - '0';
    std::string candidates[3] = {"\x1b[" + number + final, "", ""};
    if (number.empty() || number == "1") {
        candidates[1] = std::string("\x1b[") + final;
        candidates[2] = std::string("\x1bO") + final;
    }
    for (const std::string& candidate : candidates) {
        if (unsigned char scanCode = lookUp(candidate)) {
            unsigned char modified = modifiedScanCode(scanCode, modifier);
            return modified != 0 ? extendedKey(modified, length) : ignored(length);
        }
    }
    return ignored(length);
}

bool isFinalByte(unsigned char byte) {
    return byte >= 0x40 && byte <= 0x7E;
}

/// Length of the sequence starting ESC [ or ESC O at bytes; 0 when it is not
/// complete within length.
std::size_t sequenceLength(const unsigned char* bytes, std::size_t length) {
    if (bytes[1] == '[' && length > 2 && bytes[2] == '[') {
        return length > 3 ? 4 : 0;  // ESC [ [ X of the Linux console
    }
    // Parameters and intermediates (0x20..0x3F), then one final byte. An
    // SS3 sequence takes digits (a modifier) before its final too.
    for (std::size_t i = 2; i < length; ++i) {
        if (isFinalByte(bytes[i])) {
            return i + 1;
        }
        if (bytes[i] < 0x20 || bytes[i] > 0x3F) {
            return i;  // broken off: what came so far is dropped
        }
    }
    return 0;
}

DecodedKey decodeEscape(const unsigned char* bytes, std::size_t length, bool atEnd) {
    if (length == 1) {
        return atEnd ? keyOf(std::string(1, static_cast<char>(ESC)), 1) : incomplete();
    }
    const unsigned char next = bytes[1];
    if (next == ESC || next < 0x20 || next >= 0x7F) {
        return keyOf(std::string(1, static_cast<char>(ESC)), 1);  // Esc, then another key
    }
    if (next != '[' && next != 'O') {
        return ignored(2);  // ESC and a character: Alt with a key, no PC key here
    }
    const std::size_t whole = sequenceLength(bytes, length);
    if (whole == 0) {
        if (!atEnd && length < LONGEST_SEQUENCE) {
            return incomplete();
        }
        return ignored(length);
    }
    if (whole < 3 || !isFinalByte(bytes[whole - 1])) {
        return ignored(whole);
    }
    return keyOfSequence(std::string_view(reinterpret_cast<const char*>(bytes), whole));
}

}  // namespace

DecodedKey decodeKey(const unsigned char* bytes, std::size_t length, bool atEnd) {
    if (length == 0) {
        return incomplete();
    }
    const unsigned char first = bytes[0];
    switch (first) {
        case ESC:
            return decodeEscape(bytes, length, atEnd);
        case CR:
            // CR LF is one Enter (FIDELITY 39).
            return keyOf("\r", length > 1 && bytes[1] == LF ? 2 : 1);
        case LF:
            return keyOf("\r", 1);
        case DEL:
        case BS:
            return keyOf("\b", 1);
        case 0:
            return ignored(1);  // Ctrl-Space: no key of the PC keyboard
        default:
            return keyOf(std::string(1, static_cast<char>(first)), 1);
    }
}

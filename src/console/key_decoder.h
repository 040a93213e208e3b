#pragma once

#include <cstddef>
#include <string>

/// The outcome of decoding the start of a byte stream.
struct DecodedKey {
    enum Status {
        KEY,         ///< text holds a key (1 byte, or 0 + scan code)
        IGNORED,     ///< a complete sequence that is no key: consumed, no key
        INCOMPLETE,  ///< the bytes may be the start of a longer sequence
    };
    Status status = INCOMPLETE;  ///< what was found
    std::string text;            ///< the PC key code text when status is KEY
    std::size_t consumed = 0;    ///< bytes taken from the stream
};

/// Decodes the key at the start of bytes[0..length). When atEnd is true no
/// further byte will follow soon (input ended, or the Esc timeout passed): a
/// lone ESC is then Esc, and an unfinished sequence is consumed and ignored.
DecodedKey decodeKey(const unsigned char* bytes, std::size_t length, bool atEnd);

#pragma once

// UTF-8 encoding and decoding of single code points.

#include <cstddef>
#include <string>
#include <string_view>

/// Appends the UTF-8 bytes of code point `code` (at most U+10FFFF).
void appendUtf8(std::string& out, char32_t code);

/// Decodes the UTF-8 sequence at text[i] into `code`; returns its length (1
/// for an ASCII byte), or 0 when the bytes there are not a well-formed
/// sequence (overlong forms, surrogates and values beyond U+10FFFF
/// included), and then `code` means nothing.
std::size_t decodeUtf8(std::string_view text, std::size_t i, char32_t& code);

#include "api/text_escape.h"

#include "console/utf8.h"

namespace {

/// `\xHH` for a byte, in lower-case hexadecimal.
void appendHexEscape(std::string& out, unsigned char byte) {
    constexpr char DIGITS[] = "0123456789abcdef";
    out += "\\x";
    out += DIGITS[byte >> 4];
    out += DIGITS[byte & 0x0F];
}

/// The length of the well-formed UTF-8 sequence of two or more bytes at
/// text[i], or 0: overlong forms, surrogates and values beyond U+10FFFF are
/// not well-formed, and neither are the C1 controls for this purpose (a
/// terminal may act on them as it does on ESC [).
std::size_t multiByteLength(std::string_view text, std::size_t i) {
    char32_t code = 0;
    const std::size_t length = decodeUtf8(text, i, code);
    return length >= 2 && code >= 0xA0 ? length : 0;
}

}  // namespace

std::string escapedText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x80) {
            const std::size_t length = multiByteLength(text, i);
            if (length == 0) {
                appendHexEscape(out, byte);
                ++i;
            } else {
                out.append(text.substr(i, length));
                i += length;
            }
            continue;
        }
        switch (byte) {
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    appendHexEscape(out, byte);
                } else {
                    out += static_cast<char>(byte);
                }
        }
        ++i;
    }
    return out;
}

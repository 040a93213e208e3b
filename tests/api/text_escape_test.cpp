#include "api/text_escape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every byte that a terminal may act on is shown as an escape; well-formed
// UTF-8 text beside it is kept byte for byte.
TEST(TextEscape, ControlsAndMalformedBytesShowAsEscapes) {
    const struct {
        std::string text;
        const char* shown;
    } cases[] = {
        {"Raters 1994", "Raters 1994"},
        {"", ""},
        {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
        {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
        {std::string("nul\0bel\x07 del\x7f", 13), "nul\\x00bel\\x07 del\\x7f"},
        {"back\\slash \"quoted\"", "back\\\\slash \\\"quoted\\\""},
        // Well-formed UTF-8 of two, three and four bytes stays.
        {"Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82", "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82"},
        // C1 controls: CSI as one byte and as U+009B in UTF-8.
        {"\x9b"
         "2J",
         "\\x9b2J"},
        {"\xc2\x9b"
         "2J",
         "\\xc2\\x9b2J"},
        // U+00A0 is the first code point above the C1 controls: kept.
        {"\xc2\xa0", "\xc2\xa0"},
        // A Latin-1 byte, a sequence cut short, an overlong form, a
        // surrogate and a value beyond U+10FFFF.
        {"caf\xe9", "caf\\xe9"},
        {"\xe2\x82", "\\xe2\\x82"},
        {"\xc0\xaf", "\\xc0\\xaf"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(escapedText(c.text), c.shown) << c.shown;
    }
}

}  // namespace

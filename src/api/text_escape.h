#pragma once

// Text from the user's files shown on a terminal: a title may hold any byte,
// and control bytes sent raw would change the terminal's colours, modes or
// screen.

#include <string>
#include <string_view>

/// The text with every byte that could act on a terminal written as a
/// visible escape: the C0 controls and DEL as \t, \n, \r or \xHH, the C1
/// controls (U+0080..U+009F) and every byte that is not part of well-formed
/// UTF-8 as \xHH, and the backslash and the double quote as \\ and \" so that
/// the escapes read back unambiguously within quotes. Well-formed UTF-8
/// otherwise stays as it is: "Caf\xc3\xa9 \x1b[31m" shows as `Café \x1b[31m`.
std::string escapedText(std::string_view text);

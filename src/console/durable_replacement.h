#pragma once

#include <string>
#include <string_view>

/// Writes all of text at the descriptor's position (or at offset when it is
/// not negative), again after an interrupted call; 0 or the errno of the
/// failure (EIO for a write that takes nothing).
int writeAll(int descriptor, std::string_view text, long long offset = -1);

/// Adds text to a file open for appending in one write after the old text,
/// or, when markerAt is not negative, at markerAt over the old end marker,
/// the file then cut at the end of the new text; 0 or the errno of the
/// failure.
int appendWhole(int descriptor, std::string_view text, long long markerAt);

/// What replaceThroughFileBeside returns when no file can stand beside the
/// old one: the caller writes the text in place.
inline constexpr int WRITE_IN_PLACE = -1;

/// Puts text in place of the file open on descriptor under name, never seen
/// half-written: a new file beside it (made exclusively, with the old file's
/// permission bits, synced to disk) is renamed over it; through a symbolic
/// link the target is replaced, so the link stays a link. 0 or the errno of
/// the failure, after which the old file is untouched; WRITE_IN_PLACE when
/// the file is no regular file, has other names (hard links), or stands in a
/// directory where the user may not make files.
int replaceThroughFileBeside(int descriptor, const std::string& name, std::string_view text);

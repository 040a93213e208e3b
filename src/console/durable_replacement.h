#pragma once

// Putting a whole text into a file so that no moment shows it half-written
// and no failure loses the old file: a new file beside the old one renamed
// over it where that can be done, and otherwise a write in place whose disk
// space is reserved before any old byte changes.

#include <sys/stat.h>

#include <string>
#include <string_view>

/// Writes all of text at the descriptor's position (or at offset when it is
/// not negative), again after an interrupted call; 0 or the errno of the
/// failure (EIO for a write that takes nothing).
int writeAll(int descriptor, std::string_view text, long long offset = -1);

/// Reserves the disk space of bytes offset to offset + length - 1 of a
/// regular file without changing its length or its bytes, so that writing
/// them afterwards cannot meet a full disk. 0, or ENOSPC or EDQUOT when the
/// space is not there; a file system that cannot reserve, or a file that is
/// no regular file, counts as reserved (the write itself will tell).
int reserveSpace(int descriptor, long long offset, long long length);

/// Adds text to a file open for appending in one write after the old text,
/// or, when markerAt is not negative, at markerAt over the old end marker,
/// the file then cut at the end of the new text. The space is reserved
/// first, and a write that fails part-way is undone: the file is cut back to
/// its old length and an overwritten end marker is put back. 0 or the errno
/// of the failure.
int appendWhole(int descriptor, std::string_view text, long long markerAt);

/// Writes text in place from offset on (0 for a whole new text) and cuts the
/// file after it, the space reserved first so that a full disk leaves the
/// old bytes as they were; a device takes the text at its position. 0 or
/// the errno of the failure.
int writeWholeInPlace(int descriptor, std::string_view text, long long offset);

/// A new file beside a target, written whole before it is renamed over it.
struct FileBeside {
    int directory = -1;   ///< the target's directory, open while the new file stands
    std::string target;   ///< the target's last part, the name renamed over
    std::string name;     ///< the new file's last part (a dot, the target's name, a suffix)
    int descriptor = -1;  ///< the new file while it is written
    int slot = -1;        ///< its place among the files removed on every way out
};

/// Makes the new file beside the file named path, exclusively, with old's
/// permission bits and, where allowed, its owner (old may be nullptr for a
/// target that does not exist yet: the permissions a new file gets). Its
/// name never exceeds the directory's longest name, however long the
/// target's is. Until it is renamed or dropped it is removed on an end
/// signal and at exit (removeFilesBeside). 0, or the errno of the failure.
int makeFileBeside(const std::string& path, const struct stat* old, FileBeside& beside);
/// Writes all of text into the new file, syncs and closes it; 0 or the errno.
int fillFileBeside(FileBeside& beside, std::string_view text);
/// Renames the filled new file over the target and syncs the directory; 0
/// or the errno, after which the new file is gone and the target untouched.
int renameFileBeside(FileBeside& beside);
/// Removes the new file, leaving the target as it was; nothing when there is none.
void dropFileBeside(FileBeside& beside);

/// Removes every new file not yet renamed or dropped. Safe in a signal
/// handler (unlinkat only); also run at exit.
void removeFilesBeside();

/// What replaceThroughFileBeside returns when no file can stand beside the
/// old one: the caller writes the text in place.
inline constexpr int WRITE_IN_PLACE = -1;

/// The file that a name replaced whole leads to: through a symbolic link
/// its target, so that the link stays a link; the name itself when it is no
/// link; empty when a link cannot be resolved.
std::string replacedPath(const std::string& name);

/// True when a file can stand beside the file open on descriptor (a regular
/// file with no other names); hard links and devices take their text in place.
bool replacedByRenaming(const struct stat& status);

/// True when errno of a failed makeFileBeside means that the user may not
/// make files in the directory: the text then goes in place.
bool cannotMakeFilesThere(int error);

/// Puts text in place of the file open on descriptor under name, never seen
/// half-written: a new file beside it (made exclusively, with the old file's
/// permission bits, synced to disk) is renamed over it; through a symbolic
/// link the target is replaced, so the link stays a link. 0 or the errno of
/// the failure, after which the old file is untouched; WRITE_IN_PLACE when
/// the file is no regular file, has other names (hard links), or stands in a
/// directory where the user may not make files.
int replaceThroughFileBeside(int descriptor, const std::string& name, std::string_view text);

/// Clears a status flag (O_NONBLOCK, O_APPEND) of an open file; 0 or the
/// errno of the failure, the flags then as they were.
int clearStatusFlag(int descriptor, int flag);

/// Every byte of the file open on descriptor from offset to its end, read
/// through a second descriptor (the first may be open for writing only); 0
/// or the errno.
int readFileTail(int descriptor, long long offset, std::string& bytes);

/// The old text of a file written in place, kept until the new one is on
/// disk: in memory, and (where files can be made beside it) as a synced
/// copy beside it, so that a run killed meanwhile is mended by the next.
struct OldText {
    std::string bytes;     ///< the old bytes from offset on
    long long offset = 0;  ///< where the new text goes
    bool held = false;     ///< bytes hold the old text
    FileBeside copy;       ///< the copy of the whole old file beside it, locked while it stands
};

/// Keeps the old text of the file open on descriptor (at path: its copy
/// stands beside it) from offset on: read into old and, where files can be
/// made there, written to a copy beside it, synced and named as a copy
/// (".NAME.talven-old-XXXXXX"). 0, or the errno of the failure, nothing
/// then kept.
int keepOldText(int descriptor, const std::string& path, long long offset, OldText& old);
/// Writes text in place over the kept old text (from its offset on), cuts
/// the file after it and syncs it; 0 or the errno.
int writeOverOldText(int descriptor, std::string_view text, const OldText& old);
/// Puts the kept old text back in place, synced, and removes its copy; 0 or
/// the errno (the copy then stays for a later run).
int restoreOldText(int descriptor, OldText& old);
/// Removes the copy of the old text: the new text is whole on disk.
void dropOldText(OldText& old);

/// A file that a rename replaces, kept under a second name beside it until
/// every output of the run is in place, so that the rename can be undone.
struct KeptFile {
    int directory = -1;  ///< the directory, open while it is kept
    std::string target;  ///< the name it is to go back to
    std::string name;    ///< its second name (".NAME.talven-kept-XXXXXX")
};
/// Gives the target of a new file beside it a second name; 0 or the errno.
/// A target that is not there, or a file system without hard links, keeps
/// nothing and is no failure.
int keepReplacedFile(const FileBeside& beside, KeptFile& kept);
/// Renames the kept file back over its name; 0 or the errno.
int putKeptFileBack(KeptFile& kept);
/// Removes the kept file's second name.
void dropKeptFile(KeptFile& kept);

/// Removes the files beside the file named path whose run has gone (their
/// lock is free: killed, or the machine stopped): new texts never renamed,
/// files kept for an undo, and copies of old texts, each put back into the
/// target first (the text written in place over it may be cut short). 0,
/// or the errno of a copy that could not be put back (it then stays).
int removeStaleFilesBeside(const std::string& path);

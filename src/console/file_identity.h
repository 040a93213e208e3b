#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

struct SequentialFile;

/// Two stat results of one file: the same device and inode.
bool sameIdentity(const struct stat& first, const struct stat& second);
/// True when path names a directory (through links).
bool isDirectory(const std::string& path);
/// The directory part of a name: "." for a plain name, "/" for "/name".
std::string directoryOf(const std::string& name);
/// The last part of a name: what follows its last "/", or the whole name.
std::string lastPartOf(const std::string& name);

/// What one try of an advisory lock on an open file came to.
enum class LockAttempt {
    HELD,           ///< the lock is ours, or the file cannot be locked (no regular file,
                    ///< a file system without locks): either way the run goes on
    OTHER_RUN,      ///< another run holds the file
    NAME_MOVED_ON,  ///< locked, but name now leads to another file (a run renamed its
                    ///< report over it): the caller opens name again and tries once more
};
/// Takes an exclusive advisory lock on descriptor, opened under name,
/// without waiting; the lock lasts until the descriptor is closed.
LockAttempt tryLockAgainstOtherRuns(int descriptor, const std::string& name);

/// Takes an exclusive advisory lock on descriptor, waiting up to
/// milliseconds for another run to let it go (a run holds the run log only
/// while it adds its lines); false when it could not be had, and a file
/// system without locks counts as locked.
bool lockWithin(int descriptor, int milliseconds);

/// Remembers a file the run reads, open on descriptor under name, so that no
/// output of the run ever writes into it (see isInputOfThisRun). The last
/// REMEMBERED_INPUTS are kept.
void rememberInputFile(const std::string& name, int descriptor);
/// True when status is the identity of a file the run has read whose name
/// still leads to it (a name removed and made anew is another file).
bool isInputOfThisRun(const struct stat& status);
/// Forgets the files read, as at the start of a run.
void forgetInputFiles();
/// How many of the files read are remembered: the interactive run reads two.
inline constexpr int REMEMBERED_INPUTS = 16;

/// True when both files are open and are the same file (device and inode).
bool isSameFile(const SequentialFile& first, const SequentialFile& second);
/// True when two names lead to the same file: the same device and inode
/// (through links too), or, where neither file exists yet, the same
/// directory and last part, so that opening either would create the other.
bool namesSameFile(std::string_view first, std::string_view second);

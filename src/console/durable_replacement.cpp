#include "console/durable_replacement.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "console/file_identity.h"

namespace {

// What marks a file beside a target as this program's: ".talven-", then
// what the file is ("old-" for the copy of a text written in place, "kept-"
// for a file a rename replaced, nothing for a new text), then six letters
// that make its name unique, as mkstemp's.
constexpr const char* MARK = ".talven-";
constexpr const char* OLD_KIND = "old-";
constexpr const char* KEPT_KIND = "kept-";
constexpr std::size_t UNIQUE_LETTERS = 6;
// The longest suffix: the mark, the longest kind and the letters.
constexpr std::size_t SUFFIX_LENGTH = 8 + 5 + UNIQUE_LETTERS;
const char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// Tries at a free name before giving up (mkstemp's own limit is far higher;
// names collide only when many runs write beside one target at once).
constexpr int NAME_TRIES = 64;
// The longest last part this system allows, where the directory does not say.
constexpr long DEFAULT_NAME_MAX = 255;

// The new files that stand beside their targets, for removal on every way
// out. A signal handler reads them: each place is filled before it is marked
// in use and marked free before it is reused.
constexpr int PENDING_FILES = 16;
struct PendingFile {
    volatile sig_atomic_t used = 0;        // the place holds a new file
    int directory = -1;                    // its directory, open
    char name[DEFAULT_NAME_MAX + 1] = {};  // its last part
};
PendingFile pendingFiles[PENDING_FILES];
bool removalAtExit = false;  // removeFilesBeside is registered with atexit

int rememberPending(int directory, const std::string& name) {
    if (!removalAtExit) {
        removalAtExit = std::atexit(removeFilesBeside) == 0;
    }
    if (name.size() > DEFAULT_NAME_MAX) {
        return -1;
    }
    for (int slot = 0; slot < PENDING_FILES; ++slot) {
        if (!pendingFiles[slot].used) {
            pendingFiles[slot].directory = directory;
            name.copy(pendingFiles[slot].name, name.size());
            pendingFiles[slot].name[name.size()] = '\0';
            pendingFiles[slot].used = 1;
            return slot;
        }
    }
    return -1;  // not removed at a signal, still removed by its own failure
}

void forgetPending(FileBeside& beside) {
    if (beside.slot >= 0) {
        pendingFiles[beside.slot].used = 0;
        beside.slot = -1;
    }
}

// A number for the suffix: different in every process and on every call.
std::uint64_t nextSuffixNumber() {
    static std::uint64_t counter = 0;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t x =
        (static_cast<std::uint64_t>(getpid()) << 32) ^ static_cast<std::uint64_t>(now.tv_nsec) ^
        (static_cast<std::uint64_t>(now.tv_sec) << 20) ^ (++counter * 0x9E3779B97F4A7C15u);
    // splitmix64's finaliser spreads every input bit over the suffix.
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
    return x ^ (x >> 31);
}

long nameMaxOf(int directory) {
    const long nameMax = fpathconf(directory, _PC_NAME_MAX);
    return nameMax <= 0 || nameMax > DEFAULT_NAME_MAX ? DEFAULT_NAME_MAX : nameMax;
}

// ".NAME.talven-": what the names of every file beside the target start
// with, NAME cut so that the whole stays within the directory's longest
// name: a target whose own name is that long still gets files beside it.
std::string besidePrefix(const std::string& target, long nameMax) {
    const std::size_t room = static_cast<std::size_t>(nameMax) - 1 - SUFFIX_LENGTH;
    std::string prefix = ".";
    prefix.append(target, 0, room).append(MARK);
    return prefix;
}

// ".NAME.talven-KINDXXXXXX".
std::string besideName(const std::string& target, long nameMax, const char* kind = "") {
    std::string name = besidePrefix(target, nameMax) + kind;
    std::uint64_t number = nextSuffixNumber();
    for (std::size_t i = 0; i < UNIQUE_LETTERS; ++i) {
        name += LETTERS[number % (sizeof LETTERS - 1)];
        number /= sizeof LETTERS - 1;
    }
    return name;
}

void closeDirectory(FileBeside& beside) {
    if (beside.directory >= 0) {
        close(beside.directory);
        beside.directory = -1;
    }
}

// Copies old's permission bits and, where allowed, its owner to the new file.
int takeOldPermissions(int descriptor, const struct stat& old) {
    if (fchmod(descriptor, old.st_mode & 07777) != 0) {
        return errno;
    }
    // Only root may give the file away; anyone else becomes its owner.
    if (old.st_uid != geteuid() || old.st_gid != getegid()) {
        [[maybe_unused]] const int ignored = fchown(descriptor, old.st_uid, old.st_gid);
    }
    return 0;
}

// Bytes of the file open on descriptor, read through a second descriptor on
// the same open file since the first may be open for writing only.
std::string bytesAt(int descriptor, long long offset, long long length) {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    const int reader = open(link, O_RDONLY | O_CLOEXEC);
    std::string bytes(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    const ssize_t count = reader >= 0 ? pread(reader, bytes.data(), bytes.size(), offset) : -1;
    if (reader >= 0) {
        close(reader);
    }
    bytes.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    return bytes;
}

}  // namespace

int writeAll(int descriptor, std::string_view text, long long offset) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count =
            offset < 0 ? write(descriptor, text.data() + written, text.size() - written)
                       : pwrite(descriptor, text.data() + written, text.size() - written,
                                static_cast<off_t>(offset + static_cast<long long>(written)));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return count < 0 ? errno : EIO;
        }
        written += static_cast<std::size_t>(count);
    }
    return 0;
}

// FALLOC_FL_KEEP_SIZE: the blocks are allocated but the length stays, so a
// run that ends before writing leaves the file exactly as it was.
int reserveSpace(int descriptor, long long offset, long long length) {
    struct stat status;
    if (length <= 0 || fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        return 0;
    }
    while (fallocate(descriptor, FALLOC_FL_KEEP_SIZE, offset, length) != 0) {
        if (errno == EINTR) {
            continue;
        }
        return errno == ENOSPC || errno == EDQUOT ? errno : 0;
    }
    return 0;
}

// An old end marker is overwritten in the same write (the report is longer
// than the bytes after it), so no moment shows the old text cut and the new
// one missing.
int appendWhole(int descriptor, std::string_view text, long long markerAt) {
    struct stat status;
    if (fstat(descriptor, &status) != 0) {
        return errno;
    }
    const long long oldLength = status.st_size;
    const bool regular = S_ISREG(status.st_mode);
    const long long start = markerAt >= 0 ? markerAt : oldLength;
    int error = reserveSpace(descriptor, start, static_cast<long long>(text.size()));
    if (error != 0) {
        return error;
    }
    if (markerAt < 0) {
        error = writeAll(descriptor, text);
        if (error != 0 && regular) {
            [[maybe_unused]] const int ignored = ftruncate(descriptor, oldLength);
        }
        return error;
    }
    // The bytes from the marker on, to be put back should the write fail.
    const std::string oldTail = bytesAt(descriptor, markerAt, oldLength - markerAt);
    // pwrite on an O_APPEND descriptor would still land at the end.
    error = clearStatusFlag(descriptor, O_APPEND);
    if (error != 0) {
        return error;
    }
    error = writeAll(descriptor, text, markerAt);
    const long long end = markerAt + static_cast<long long>(text.size());
    if (error == 0 && end < oldLength && ftruncate(descriptor, end) != 0) {
        error = errno;
    }
    if (error != 0) {
        writeAll(descriptor, oldTail, markerAt);
        [[maybe_unused]] const int ignored = ftruncate(descriptor, oldLength);
    }
    return error;
}

int writeWholeInPlace(int descriptor, std::string_view text, long long offset) {
    struct stat status;
    if (fstat(descriptor, &status) != 0) {
        return errno;
    }
    if (!S_ISREG(status.st_mode)) {
        return writeAll(descriptor, text);
    }
    const long long end = offset + static_cast<long long>(text.size());
    int error = reserveSpace(descriptor, offset, static_cast<long long>(text.size()));
    if (error == 0) {
        error = writeAll(descriptor, text, offset);
    }
    if (error == 0 && end < status.st_size && ftruncate(descriptor, end) != 0) {
        error = errno;
    }
    return error;
}

int makeFileBeside(const std::string& path, const struct stat* old, FileBeside& beside) {
    beside = FileBeside{};
    beside.directory = open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (beside.directory < 0) {
        return errno;
    }
    beside.target = lastPartOf(path);
    const long nameMax = nameMaxOf(beside.directory);
    // Made for the owner alone and given the old file's bits afterwards; a
    // file with no old one gets what the umask leaves of read and write for all.
    const mode_t permissions = old != nullptr ? 0600 : 0666;
    for (int attempt = 0; attempt < NAME_TRIES && beside.descriptor < 0; ++attempt) {
        beside.name = besideName(beside.target, nameMax);
        beside.descriptor = openat(beside.directory, beside.name.c_str(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, permissions);
        if (beside.descriptor < 0 && errno != EEXIST) {
            break;
        }
    }
    if (beside.descriptor < 0) {
        const int error = errno;
        closeDirectory(beside);
        return error;
    }
    beside.slot = rememberPending(beside.directory, beside.name);
    // Locked while it stands, so that a later run can tell it from one whose
    // run was killed (see removeStaleFilesBeside).
    flock(beside.descriptor, LOCK_EX | LOCK_NB);
    const int error = old != nullptr ? takeOldPermissions(beside.descriptor, *old) : 0;
    if (error != 0) {
        dropFileBeside(beside);
    }
    return error;
}

// The descriptor stays open, and the file locked, until it is renamed or
// dropped.
int fillFileBeside(FileBeside& beside, std::string_view text) {
    int error = writeAll(beside.descriptor, text);
    if (error == 0 && fsync(beside.descriptor) != 0) {
        error = errno;
    }
    if (error != 0) {
        dropFileBeside(beside);
    }
    return error;
}

namespace {

void closeNewFile(FileBeside& beside) {
    if (beside.descriptor >= 0) {
        close(beside.descriptor);
        beside.descriptor = -1;
    }
}

}  // namespace

int renameFileBeside(FileBeside& beside) {
    if (renameat(beside.directory, beside.name.c_str(), beside.directory, beside.target.c_str()) !=
        0) {
        const int error = errno;
        dropFileBeside(beside);
        return error;
    }
    forgetPending(beside);
    // The rename itself reaches the disk with the directory (the new text
    // is in place either way).
    fsync(beside.directory);
    closeNewFile(beside);
    closeDirectory(beside);
    return 0;
}

void dropFileBeside(FileBeside& beside) {
    if (beside.descriptor >= 0) {
        close(beside.descriptor);
        beside.descriptor = -1;
    }
    if (beside.directory >= 0 && !beside.name.empty()) {
        unlinkat(beside.directory, beside.name.c_str(), 0);
    }
    forgetPending(beside);
    closeDirectory(beside);
}

void removeFilesBeside() {
    for (PendingFile& pending : pendingFiles) {
        if (pending.used) {
            unlinkat(pending.directory, pending.name, 0);
            pending.used = 0;
        }
    }
}

// A name that cannot be looked at may be a link all the same: it is not
// replaced by a file (the caller writes in place through the open file).
std::string replacedPath(const std::string& name) {
    struct stat status;
    if (lstat(name.c_str(), &status) != 0) {
        return errno == ENOENT ? name : "";
    }
    if (!S_ISLNK(status.st_mode)) {
        return name;
    }
    char* resolved = realpath(name.c_str(), nullptr);
    if (resolved == nullptr) {
        return "";
    }
    std::string path(resolved);
    std::free(resolved);
    return path;
}

bool replacedByRenaming(const struct stat& status) {
    return S_ISREG(status.st_mode) && status.st_nlink <= 1;
}

bool cannotMakeFilesThere(int error) {
    return error == EACCES || error == EPERM || error == EROFS;
}

// A file removed since it was opened is made anew under its name.
int replaceThroughFileBeside(int descriptor, const std::string& name, std::string_view text) {
    struct stat old;
    if (fstat(descriptor, &old) != 0) {
        return errno;
    }
    const std::string path = replacedByRenaming(old) ? replacedPath(name) : "";
    if (path.empty()) {
        return WRITE_IN_PLACE;
    }
    FileBeside beside;
    const int error = makeFileBeside(path, &old, beside);
    if (error != 0) {
        return cannotMakeFilesThere(error) ? WRITE_IN_PLACE : error;
    }
    const int filled = fillFileBeside(beside, text);
    return filled != 0 ? filled : renameFileBeside(beside);
}

int clearStatusFlag(int descriptor, int flag) {
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags < 0) {
        return errno;
    }
    return (flags & flag) == 0 || fcntl(descriptor, F_SETFL, flags & ~flag) == 0 ? 0 : errno;
}

namespace {

// Every byte of the file open on descriptor from offset to its end, read
// through a second descriptor; 0 or the errno.
int readTail(int descriptor, long long offset, std::string& bytes) {
    struct stat status;
    if (fstat(descriptor, &status) != 0) {
        return errno;
    }
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    const int reader = open(link, O_RDONLY | O_CLOEXEC);
    if (reader < 0) {
        return errno;
    }
    bytes.assign(static_cast<std::size_t>(status.st_size > offset ? status.st_size - offset : 0),
                 '\0');
    std::size_t done = 0;
    int error = 0;
    while (done < bytes.size()) {
        const ssize_t count = pread(reader, bytes.data() + done, bytes.size() - done,
                                    static_cast<off_t>(offset + static_cast<long long>(done)));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            error = count < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(count);
    }
    close(reader);
    return error;
}

// Renames a filled new file beside its target to a name of kind, synced
// with its directory; it then stays where it is when the program ends.
int settleFileBeside(FileBeside& beside, const char* kind) {
    const std::string settled = besideName(beside.target, nameMaxOf(beside.directory), kind);
    if (renameat(beside.directory, beside.name.c_str(), beside.directory, settled.c_str()) != 0) {
        return errno;
    }
    beside.name = settled;
    forgetPending(beside);
    return fsync(beside.directory) == 0 ? 0 : errno;
}

// Writes old back in place and syncs; 0 or the errno.
int putOldTextBack(int descriptor, const std::string& bytes, long long offset) {
    int error = writeWholeInPlace(descriptor, bytes, offset);
    if (error == 0 && fsync(descriptor) != 0) {
        error = errno;
    }
    return error;
}

bool isUniqueSuffix(std::string_view suffix) {
    if (suffix.size() != UNIQUE_LETTERS) {
        return false;
    }
    for (const char c : suffix) {
        if (std::string_view(LETTERS).find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// A file beside the target whose run has gone: its lock is free. The copy
// of a text that was being written in place goes back into the target
// first. 0, or the errno of a copy that could not be put back (it stays).
int removeStale(int directory, const std::string& target, const std::string& name, bool isOld) {
    const int file =
        openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) {
        return 0;
    }
    struct stat status;
    int error = 0;
    if (fstat(file, &status) == 0 && S_ISREG(status.st_mode) &&
        flock(file, LOCK_EX | LOCK_NB) == 0) {
        if (isOld) {
            std::string bytes;
            error = readTail(file, 0, bytes);
            const int into =
                error == 0 ? openat(directory, target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)
                           : -1;
            if (into >= 0) {
                struct stat old;
                error = fstat(into, &old) == 0 && S_ISREG(old.st_mode)
                            ? putOldTextBack(into, bytes, 0)
                            : 0;
                close(into);
            } else if (error == 0 && errno != ENOENT) {
                error = errno;
            }
        }
        if (error == 0) {
            unlinkat(directory, name.c_str(), 0);
        }
    }
    close(file);
    return error;
}

}  // namespace

int readFileTail(int descriptor, long long offset, std::string& bytes) {
    return readTail(descriptor, offset, bytes);
}

int removeStaleFilesBeside(const std::string& path) {
    const int directory = open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) {
        return 0;
    }
    const std::string target = lastPartOf(path);
    const std::string prefix = besidePrefix(target, nameMaxOf(directory));
    std::vector<std::string> names;
    const int listed = dup(directory);
    if (DIR* listing = listed >= 0 ? fdopendir(listed) : nullptr) {
        while (const dirent* entry = readdir(listing)) {
            const std::string_view name(entry->d_name);
            if (name.substr(0, prefix.size()) == prefix) {
                names.emplace_back(name);
            }
        }
        closedir(listing);
    } else if (listed >= 0) {
        close(listed);
    }
    int error = 0;
    for (const std::string& name : names) {
        std::string_view kind = std::string_view(name).substr(prefix.size());
        const bool isOld = kind.substr(0, 4) == OLD_KIND;
        if (isOld) {
            kind.remove_prefix(4);
        } else if (kind.substr(0, 5) == KEPT_KIND) {
            kind.remove_prefix(5);
        }
        if (isUniqueSuffix(kind)) {
            const int failed = removeStale(directory, target, name, isOld);
            error = error != 0 ? error : failed;
        }
    }
    close(directory);
    return error;
}

int keepOldText(int descriptor, const std::string& path, long long offset, OldText& old) {
    old = OldText{};
    old.offset = offset;
    int error = readTail(descriptor, offset, old.bytes);
    if (error != 0) {
        return error;
    }
    old.held = true;
    struct stat status;
    if (fstat(descriptor, &status) != 0) {
        return errno;
    }
    // The copy holds the whole old file, so that a later run can put it back
    // without knowing where this text began.
    std::string whole;
    error = offset == 0 ? 0 : readTail(descriptor, 0, whole);
    const std::string& copyText = offset == 0 ? old.bytes : whole;
    if (error == 0) {
        error = makeFileBeside(path, &status, old.copy);
    }
    if (error != 0) {
        // No file may be made there: the old text stays in memory alone.
        return cannotMakeFilesThere(error) ? 0 : error;
    }
    error = fillFileBeside(old.copy, copyText);
    if (error == 0) {
        error = settleFileBeside(old.copy, OLD_KIND);
    }
    if (error != 0) {
        dropOldText(old);
        old.held = false;
    }
    return error;
}

int writeOverOldText(int descriptor, std::string_view text, const OldText& old) {
    int error = writeWholeInPlace(descriptor, text, old.offset);
    if (error == 0 && fsync(descriptor) != 0 && errno != EINVAL && errno != EROFS) {
        error = errno;
    }
    return error;
}

int restoreOldText(int descriptor, OldText& old) {
    if (!old.held) {
        return 0;
    }
    const int error = putOldTextBack(descriptor, old.bytes, old.offset);
    if (error == 0) {
        dropOldText(old);
    }
    return error;
}

void dropOldText(OldText& old) {
    dropFileBeside(old.copy);
    old.held = false;
    old.bytes.clear();
}

int keepReplacedFile(const FileBeside& beside, KeptFile& kept) {
    kept = KeptFile{};
    kept.directory = dup(beside.directory);
    if (kept.directory < 0) {
        return errno;
    }
    kept.target = beside.target;
    const long nameMax = nameMaxOf(kept.directory);
    for (int attempt = 0; attempt < NAME_TRIES; ++attempt) {
        kept.name = besideName(kept.target, nameMax, KEPT_KIND);
        if (linkat(kept.directory, kept.target.c_str(), kept.directory, kept.name.c_str(), 0) ==
            0) {
            return 0;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    const int error = errno;
    close(kept.directory);
    kept = KeptFile{};
    // A target gone meanwhile has nothing to keep; a file system without
    // hard links cannot keep it, and the rename is then not undone.
    return error == ENOENT || error == EPERM || error == EOPNOTSUPP || error == EMLINK ? 0 : error;
}

int putKeptFileBack(KeptFile& kept) {
    if (kept.directory < 0) {
        return 0;
    }
    if (renameat(kept.directory, kept.name.c_str(), kept.directory, kept.target.c_str()) != 0) {
        return errno;
    }
    fsync(kept.directory);
    close(kept.directory);
    kept = KeptFile{};
    return 0;
}

void dropKeptFile(KeptFile& kept) {
    if (kept.directory >= 0) {
        unlinkat(kept.directory, kept.name.c_str(), 0);
        close(kept.directory);
    }
    kept = KeptFile{};
}

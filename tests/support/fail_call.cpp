// A test-only library that the end-to-end tests preload into the program
// (LD_PRELOAD); it is never linked into the program. It fails one call of
// the write path on the files of one directory: the k-th call of the kind
// $TALVEN_FAIL_CALL ("write", "rename", "fsync", ...) whose file's path
// contains $TALVEN_FAIL_PART fails with $TALVEN_FAIL_ERRNO (EIO unless set)
// when $TALVEN_FAIL_AT is k. With $TALVEN_FAIL_COUNTS set, the number of
// calls of every kind on those files is written to that file at exit, one
// "kind count" a line, so that a test knows which calls a run makes and can
// then fail each of them in turn.

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/descriptor_path.h"

namespace {

/// The kinds of call, each counted on its own.
enum Kind {
    // Each value indexes both KIND_NAMES and counts, so a new kind goes before KINDS and its name
    // goes at the same position in KIND_NAMES. Variants share a kind: openat counts as OPEN,
    // fdatasync as FSYNC, renameat2 as RENAME.
    OPEN,
    WRITE,
    PWRITE,
    FSYNC,
    FTRUNCATE,
    FALLOCATE,
    RENAME,
    LINK,
    UNLINK,
    FCHMOD,
    CLOSE,
    FLOCK,
    FCNTL,
    FSTAT,
    LSTAT,
    STAT,
    PREAD,
    KINDS
};

// In the order of Kind: OPEN is 0 and gives "open", PREAD is 16 and gives "pread". A name left out
// at the end would be a null pointer, which failure() hands to strcmp.
const char* const KIND_NAMES[KINDS] = {
    "open",   "write", "pwrite", "fsync", "ftruncate", "fallocate", "rename", "link", "unlink",
    "fchmod", "close", "flock",  "fcntl", "fstat",     "lstat",     "stat",   "pread"};

// Zero before any constructor runs, so calls intercepted early in the start of the process are
// counted correctly too.
long counts[KINDS] = {};
int failed = 0;  // the chosen call was reached and failed

/// The failure asked for: its kind (or -1), its place among the calls of
/// that kind and its errno.
struct Failure {
    // Matches no Kind, so a run without a valid TALVEN_FAIL_CALL counts its calls and fails none.
    int kind = -1;
    // Calls are numbered from 1, so 0 selects none of them.
    long at = 0;
    int error = EIO;
    // Null means that no file is watched: nothing is counted and nothing fails.
    const char* part = nullptr;
};

// Reads the environment once, at the first use, and keeps the result for the life of the process.
// A function-local static is ready even when a wrapper is called before this library's own
// constructors have run; later changes to the kind, place or errno variables have no effect.
const Failure& failure() {
    static const Failure chosen = [] {
        Failure f;
        f.part = getenv("TALVEN_FAIL_PART");
        const char* kind = getenv("TALVEN_FAIL_CALL");
        const char* at = getenv("TALVEN_FAIL_AT");
        const char* error = getenv("TALVEN_FAIL_ERRNO");
        for (int k = 0; kind != nullptr && k < KINDS; ++k) {
            if (strcmp(kind, KIND_NAMES[k]) == 0) {
                f.kind = k;
            }
        }
        // Text that is not a number gives 0, which selects no call.
        f.at = at != nullptr ? atol(at) : 0;
        // The errno is given as a number, not by its name: "28" selects ENOSPC on Linux.
        f.error = error != nullptr ? atoi(error) : EIO;
        return f;
    }();
    return chosen;
}

// Judges a path by its text, after putting the directory in front of a relative one: "out.dat" in
// /tmp/run is searched as "/tmp/run/out.dat". The file need not exist, which matters for names
// about to be created, but symbolic links and ".." in the path are not resolved.
bool pathIsWatched(int directory, const char* path) {
    const char* part = failure().part;
    if (part == nullptr || path == nullptr) {
        return false;
    }
    // The kernel ignores the directory argument for an absolute path, so it is ignored here as
    // well.
    if (path[0] == '/') {
        return strstr(path, part) != nullptr;
    }
    char base[4096];
    // AT_FDCWD is a marker and not an open descriptor, so it has no entry under /proc/self/fd and
    // the working directory is asked for instead.
    if (directory == AT_FDCWD) {
        if (getcwd(base, sizeof base) == nullptr) {
            return false;
        }
    } else {
        char link[64];
        snprintf(link, sizeof link, "/proc/self/fd/%d", directory);
        // readlink adds no terminating zero; one byte is held back for the one written below.
        const ssize_t length = readlink(link, base, sizeof base - 1);
        if (length <= 0) {
            return false;
        }
        base[length] = '\0';
    }
    char whole[8192];
    snprintf(whole, sizeof whole, "%s/%s", base, path);
    return strstr(whole, part) != nullptr;
}

// The tests for a null part and a negative descriptor come first, because descriptorPathContains
// passes the part straight to strstr.
bool descriptorIsWatched(int descriptor) {
    return failure().part != nullptr && descriptor >= 0 &&
           descriptorPathContains(descriptor, failure().part);
}

/// Counts a call on a watched file; true when it is the one to fail (errno
/// then set).
bool failsNow(Kind kind, bool watched) {
    // Calls on other files do not advance the number, so k stays the same however much unrelated
    // input and output the program does.
    if (!watched) {
        return false;
    }
    const long number = ++counts[kind];
    // Equality makes this a single failure: with TALVEN_FAIL_AT at 2, the first call passes, the
    // second fails and a retry, the third, passes again.
    if (failure().kind == kind && failure().at == number) {
        failed = 1;
        errno = failure().error;
        return true;
    }
    return false;
}

// Runs at a normal exit or when the library is unloaded; a process ended by _exit or a signal
// leaves no counts.
__attribute__((destructor)) void writeCounts() {
    const char* path = getenv("TALVEN_FAIL_COUNTS");
    if (path == nullptr) {
        return;
    }
    // Ample for the report: 17 lines of at most 31 characters (a name of 9, a blank, 20 for the
    // number, a line end) make 527, so the remaining size passed to snprintf stays positive.
    char text[2048];
    int length = 0;
    for (int k = 0; k < KINDS; ++k) {
        length += snprintf(text + length, sizeof text - static_cast<std::size_t>(length),
                           "%s %ld\n", KIND_NAMES[k], counts[k]);
    }
    // Tells a test whether the chosen call was reached: "failed 0" means that the run made fewer
    // than k such calls, or that none was chosen.
    length += snprintf(text + length, sizeof text - static_cast<std::size_t>(length), "failed %d\n",
                       failed);
    using OpenFunction = int (*)(const char*, int, ...);
    // Looked up past this library, so that the report itself can be neither counted nor failed by
    // the open wrapper, even when its path contains the watched part.
    static const OpenFunction realOpen = reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, "open"));
    const int file = realOpen(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file >= 0) {
        using WriteFunction = ssize_t (*)(int, const void*, size_t);
        static const WriteFunction realWrite =
            reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
        [[maybe_unused]] const ssize_t written = realWrite(file, text, static_cast<size_t>(length));
        // The text is already written, so whatever the close wrapper counts here cannot change the
        // report.
        close(file);
    }
}

// Finds the next definition of a function after this library in the search order, normally the one
// in libc. Calling the function by its plain name would lead back into the wrapper and recurse
// without end. Callers keep the result in a static, so each looks it up once.
template <typename Function>
Function real(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The caller passes a mode only with O_CREAT or O_TMPFILE, and reading an absent argument is
// undefined. O_TMPFILE contains the O_DIRECTORY bit, so all its bits are compared; a plain test
// for nonzero would take an ordinary O_DIRECTORY open for one with a mode.
mode_t modeOf(int flags, va_list arguments) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE
               ? static_cast<mode_t>(va_arg(arguments, int))
               : 0;
}

}  // namespace

// Defines one wrapper of the open family. The variable arguments are the parameters before the
// path, with their trailing comma. TALVEN_OPEN_DIRECTORY and TALVEN_OPEN_PASS are expanded where
// this macro is used, not here, so redefining them between uses switches from open to openat.
#define TALVEN_OPEN(name, ...)                                            \
    extern "C" int name(__VA_ARGS__ const char* path, int flags, ...) {   \
        va_list arguments;                                                \
        va_start(arguments, flags);                                       \
        const mode_t mode = modeOf(flags, arguments);                     \
        va_end(arguments);                                                \
        if (failsNow(OPEN, pathIsWatched(TALVEN_OPEN_DIRECTORY, path))) { \
            return -1;                                                    \
        }                                                                 \
        using Function = int (*)(__VA_ARGS__ const char*, int, ...);      \
        static const Function next = real<Function>(#name);               \
        return next(TALVEN_OPEN_PASS path, flags, mode);                  \
    }

// open takes no directory: relative paths start at the working directory, and nothing is passed on
// before the path.
#define TALVEN_OPEN_DIRECTORY AT_FDCWD
#define TALVEN_OPEN_PASS
TALVEN_OPEN(open)
TALVEN_OPEN(open64)
#undef TALVEN_OPEN_DIRECTORY
#undef TALVEN_OPEN_PASS
#define TALVEN_OPEN_DIRECTORY directory
#define TALVEN_OPEN_PASS directory,
TALVEN_OPEN(openat, int directory, )
TALVEN_OPEN(openat64, int directory, )

extern "C" ssize_t write(int descriptor, const void* bytes, size_t count) {
    // The failure comes before the real call, so no byte reaches the file; a partial write is not
    // imitated.
    if (failsNow(WRITE, descriptorIsWatched(descriptor))) {
        return -1;
    }
    static const auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
    return next(descriptor, bytes, count);
}

extern "C" ssize_t pwrite(int descriptor, const void* bytes, size_t count, off_t offset) {
    if (failsNow(PWRITE, descriptorIsWatched(descriptor))) {
        return -1;
    }
    static const auto next = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    return next(descriptor, bytes, count, offset);
}

extern "C" ssize_t pwrite64(int descriptor, const void* bytes, size_t count, off_t offset) {
    // Goes through the pwrite wrapper, which counts the call once under "pwrite" and can fail it.
    return pwrite(descriptor, bytes, count, offset);
}

extern "C" ssize_t pread(int descriptor, void* bytes, size_t count, off_t offset) {
    if (failsNow(PREAD, descriptorIsWatched(descriptor))) {
        return -1;
    }
    static const auto next = real<ssize_t (*)(int, void*, size_t, off_t)>("pread");
    return next(descriptor, bytes, count, offset);
}

extern "C" ssize_t pread64(int descriptor, void* bytes, size_t count, off_t offset) {
    return pread(descriptor, bytes, count, offset);
}

extern "C" int fsync(int descriptor) {
    if (failsNow(FSYNC, descriptorIsWatched(descriptor))) {
        return -1;
    }
    static const auto next = real<int (*)(int)>("fsync");
    return next(descriptor);
}

extern "C" int fdatasync(int descriptor) {
    // Shares the numbering of fsync: after one fsync, an fdatasync on a watched file is call 2 of
    // "fsync".
    if (failsNow(FSYNC, descriptorIsWatched(descriptor))) {
        return -1;
    }
    // A call that is let through stays an fdatasync and is not turned into a full fsync.
    static const auto next = real<int (*)(int)>("fdatasync");
    return next(descriptor);
}

extern "C" int ftruncate(int descriptor, off_t length) {
    if (failsNow(FTRUNCATE, descriptorIsWatched(descriptor))) {
        return -1;
    }
    static const auto next = real<int (*)(int, off_t)>("ftruncate");
    return next(descriptor, length);
}

extern "C" int ftruncate64(int descriptor, off_t length) {
    return ftruncate(descriptor, length);
}

extern "C" int fallocate(int descriptor, int mode, off_t offset, off_t length) {
    if (failsNow(FALLOCATE, descriptorIsWatched(descriptor))) {
        return -1;
    }
    static const auto next = real<int (*)(int, int, off_t, off_t)>("fallocate");
    return next(descriptor, mode, offset, length);
}

extern "C" int fallocate64(int descriptor, int mode, off_t offset, off_t length) {
    return fallocate(descriptor, mode, offset, length);
}

extern "C" int rename(const char* from, const char* to) {
    // The target decides, not the source: a temporary file moved into the watched directory
    // counts, while a watched file moved out of it does not.
    if (failsNow(RENAME, pathIsWatched(AT_FDCWD, to))) {
        return -1;
    }
    static const auto next = real<int (*)(const char*, const char*)>("rename");
    return next(from, to);
}

extern "C" int renameat(int fromDirectory, const char* from, int toDirectory, const char* to) {
    // A relative target belongs to toDirectory, not to the working directory or fromDirectory.
    if (failsNow(RENAME, pathIsWatched(toDirectory, to))) {
        return -1;
    }
    static const auto next = real<int (*)(int, const char*, int, const char*)>("renameat");
    return next(fromDirectory, from, toDirectory, to);
}

extern "C" int renameat2(int fromDirectory, const char* from, int toDirectory, const char* to,
                         unsigned flags) {
    if (failsNow(RENAME, pathIsWatched(toDirectory, to))) {
        return -1;
    }
    static const auto next =
        real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    return next(fromDirectory, from, toDirectory, to, flags);
}

extern "C" int link(const char* from, const char* to) {
    if (failsNow(LINK, pathIsWatched(AT_FDCWD, to))) {
        return -1;
    }
    static const auto next = real<int (*)(const char*, const char*)>("link");
    return next(from, to);
}

extern "C" int linkat(int fromDirectory, const char* from, int toDirectory, const char* to,
                      int flags) {
    // As with rename, the new name decides; the existing file may lie anywhere.
    if (failsNow(LINK, pathIsWatched(toDirectory, to))) {
        return -1;
    }
    static const auto next = real<int (*)(int, const char*, int, const char*, int)>("linkat");
    return next(fromDirectory, from, toDirectory, to, flags);
}

extern "C" int unlink(const char* path) {
    if (failsNow(UNLINK, pathIsWatched(AT_FDCWD, path))) {
        return -1;
    }
    static const auto next = real<int (*)(const char*)>("unlink");
    return next(path);
}

extern "C" int unlinkat(int directory, const char* path, int flags) {
    // The flags are not looked at, so removing a directory with AT_REMOVEDIR counts as an "unlink"
    // too.
    if (failsNow(UNLINK, pathIsWatched(directory, path))) {
        return -1;
    }
    static const auto next = real<int (*)(int, const char*, int)>("unlinkat");
    return next(directory, path, flags);
}

extern "C" int fchmod(int descriptor, mode_t mode) {
    if (failsNow(FCHMOD, descriptorIsWatched(descriptor))) {
        return -1;
    }
    static const auto next = real<int (*)(int, mode_t)>("fchmod");
    return next(descriptor, mode);
}

extern "C" int close(int descriptor) {
    // The check has to come before the real close, since the descriptor's entry under
    // /proc/self/fd, from which its path is read, disappears with it.
    if (failsNow(CLOSE, descriptorIsWatched(descriptor))) {
        // The descriptor is gone all the same, as after a close that fails
        // on Linux.
        static const auto next = real<int (*)(int)>("close");
        // The real close may change errno, so the chosen value is kept and put back for the
        // caller.
        const int error = errno;
        next(descriptor);
        errno = error;
        return -1;
    }
    static const auto next = real<int (*)(int)>("close");
    return next(descriptor);
}

extern "C" int flock(int descriptor, int operation) {
    // With the number of EWOULDBLOCK as the errno, this looks to the program like a lock held by
    // someone else.
    if (failsNow(FLOCK, descriptorIsWatched(descriptor))) {
        return -1;
    }
    static const auto next = real<int (*)(int, int)>("flock");
    return next(descriptor, operation);
}

// The command is not examined: locks, flags and duplications all count as "fcntl". The third
// argument is fetched as one pointer-sized value and handed on unchanged, whether the command
// takes a pointer or an integer.
#define TALVEN_FCNTL(name)                                            \
    extern "C" int name(int descriptor, int command, ...) {           \
        va_list arguments;                                            \
        va_start(arguments, command);                                 \
        void* argument = va_arg(arguments, void*);                    \
        va_end(arguments);                                            \
        if (failsNow(FCNTL, descriptorIsWatched(descriptor))) {       \
            return -1;                                                \
        }                                                             \
        static const auto next = real<int (*)(int, int, ...)>(#name); \
        return next(descriptor, command, argument);                   \
    }

TALVEN_FCNTL(fcntl)
TALVEN_FCNTL(fcntl64)

extern "C" int fstat(int descriptor, struct stat* status) {
    if (failsNow(FSTAT, descriptorIsWatched(descriptor))) {
        return -1;
    }
    static const auto next = real<int (*)(int, struct stat*)>("fstat");
    return next(descriptor, status);
}

extern "C" int fstat64(int descriptor, struct stat64* status) {
    // The cast relies on struct stat and struct stat64 having the same layout, as they do on
    // 64-bit Linux.
    return fstat(descriptor, reinterpret_cast<struct stat*>(status));
}

extern "C" int lstat(const char* path, struct stat* status) {
    if (failsNow(LSTAT, pathIsWatched(AT_FDCWD, path))) {
        return -1;
    }
    static const auto next = real<int (*)(const char*, struct stat*)>("lstat");
    return next(path, status);
}

extern "C" int lstat64(const char* path, struct stat64* status) {
    return lstat(path, reinterpret_cast<struct stat*>(status));
}

extern "C" int stat(const char* path, struct stat* status) {
    // The path is matched as written, so a link outside the watched directory that points into it
    // is not watched, although stat follows it.
    if (failsNow(STAT, pathIsWatched(AT_FDCWD, path))) {
        return -1;
    }
    static const auto next = real<int (*)(const char*, struct stat*)>("stat");
    return next(path, status);
}

extern "C" int stat64(const char* path, struct stat64* status) {
    // Counted once, under "stat", by the wrapper this calls.
    return stat(path, reinterpret_cast<struct stat*>(status));
}

/*
 * Decides whether names, descriptors and stat results lead to one file by comparing device and
 * inode, so that links and different spellings do not mislead it. A ring of the input files read,
 * filled by rememberInputFile and emptied by forgetInputFiles, lets isInputOfThisRun recognise an
 * input by that identity. The two lock functions put an exclusive flock on an open descriptor, one
 * with a single try, the other polling.
 */
#include "console/file_identity.h"

#include <errno.h>
#include <sys/file.h>
#include <time.h>

#include <cstdlib>

#include "console/sequential_file.h"

bool sameIdentity(const struct stat& first, const struct stat& second) {
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool isDirectory(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string directoryOf(const std::string& name) {
    const std::size_t slash = name.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    // A slash at position 0 is the root itself, where the cut would leave an empty name; "a/b.txt"
    // gives "a".
    return slash == 0 ? "/" : name.substr(0, slash);
}

std::string lastPartOf(const std::string& name) {
    const std::size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

namespace {

/// A file the run has read: its full name and identity.
struct InputFile {
    std::string path;  ///< the name made absolute, so a change of directory keeps it
    dev_t device = 0;  ///< its device
    ino_t inode = 0;   ///< its inode on the device
};

// The files read, the latest REMEMBERED_INPUTS in a ring.
InputFile inputFiles[REMEMBERED_INPUTS];
// Counts past the ring's size: the 17th file finds 16 here and goes to slot 16 % 16 = 0, over the
// oldest.
int inputCount = 0;

}  // namespace

void rememberInputFile(const std::string& name, int descriptor) {
    struct stat status;
    // The identity comes from the descriptor, so it is that of the file opened even if the name
    // has since moved on.
    if (fstat(descriptor, &status) != 0) {
        return;
    }
    InputFile& input = inputFiles[inputCount % REMEMBERED_INPUTS];
    // realpath allocates its result, freed below; on failure it gives null, which free accepts,
    // and the name is kept as given.
    char* resolved = realpath(name.c_str(), nullptr);
    input.path = resolved != nullptr ? resolved : name;
    std::free(resolved);
    input.device = status.st_dev;
    input.inode = status.st_ino;
    ++inputCount;
}

bool isInputOfThisRun(const struct stat& status) {
    const int remembered = inputCount < REMEMBERED_INPUTS ? inputCount : REMEMBERED_INPUTS;
    for (int i = 0; i < remembered; ++i) {
        const InputFile& input = inputFiles[i];
        struct stat named;
        if (input.device == status.st_dev && input.inode == status.st_ino &&
            stat(input.path.c_str(), &named) == 0 && sameIdentity(named, status)) {
            return true;
        }
    }
    return false;
}

void forgetInputFiles() {
    for (InputFile& input : inputFiles) {
        input = InputFile{};
    }
    inputCount = 0;
}

// Only regular files are locked (two runs may well both write to /dev/null).
LockAttempt tryLockAgainstOtherRuns(int descriptor, const std::string& name) {
    struct stat opened;
    if (fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        return LockAttempt::HELD;
    }
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        // A file system without locks cannot keep runs apart: go on.
        return errno != EWOULDBLOCK ? LockAttempt::HELD : LockAttempt::OTHER_RUN;
    }
    // The lock belongs to the open file, not to its name, which may have been given to another
    // file between open and flock. A name that stat cannot find counts as held.
    struct stat named;
    if (stat(name.c_str(), &named) != 0 || sameIdentity(named, opened)) {
        return LockAttempt::HELD;
    }
    return LockAttempt::NAME_MOVED_ON;
}

bool lockWithin(int descriptor, int milliseconds) {
    constexpr int POLL_MS = 10;
    // The try comes before the time check, so 0 milliseconds still gives one try, and 25 gives
    // four, at 0, 10, 20 and 30. Only the planned pauses are counted: one cut short by a signal
    // still counts as 10.
    for (int waited = 0;; waited += POLL_MS) {
        // A file system without locks cannot keep runs apart: go on.
        if (flock(descriptor, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) {
            return true;
        }
        if (waited >= milliseconds) {
            return false;
        }
        timespec pause{0, POLL_MS * 1000L * 1000L};
        nanosleep(&pause, nullptr);
    }
}

bool isSameFile(const SequentialFile& first, const SequentialFile& second) {
    if (first.descriptor < 0 || second.descriptor < 0) {
        return false;
    }
    struct stat firstStatus;
    struct stat secondStatus;
    if (fstat(first.descriptor, &firstStatus) != 0 ||
        fstat(second.descriptor, &secondStatus) != 0) {
        return false;
    }
    return sameIdentity(firstStatus, secondStatus);
}

bool namesSameFile(std::string_view first, std::string_view second) {
    const std::string firstName(first);
    const std::string secondName(second);
    struct stat firstStatus;
    struct stat secondStatus;
    const bool firstExists = stat(firstName.c_str(), &firstStatus) == 0;
    const bool secondExists = stat(secondName.c_str(), &secondStatus) == 0;
    // Once either file exists, identity alone decides; names are compared only when both are
    // missing, as with "out.txt" and "./out.txt", whose directories are both ".".
    if (firstExists || secondExists) {
        return firstExists && secondExists && sameIdentity(firstStatus, secondStatus);
    }
    return lastPartOf(firstName) == lastPartOf(secondName) &&
           stat(directoryOf(firstName).c_str(), &firstStatus) == 0 &&
           stat(directoryOf(secondName).c_str(), &secondStatus) == 0 &&
           sameIdentity(firstStatus, secondStatus);
}

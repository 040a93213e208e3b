#include "console/durable_write.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "console/file_identity.h"
#include "console/sequential_file.h"

namespace {

// How long a run waits for another run to finish adding its lines to the
// run log; a run holds it for one write, so this is ample.
constexpr int RUN_LOG_LOCK_WAIT_MS = 2000;
// Tries at the lock of a file that other runs keep renaming new files over.
constexpr int LOCK_TRIES = 8;

/// A check or step that passed, or the error that stopped it.
struct Step {
    bool ok = true;                                      ///< nothing went wrong
    RunTimeError error = RunTimeError::DEVICE_IO_ERROR;  ///< when not ok
};

Step refused(RunTimeError error) {
    return Step{false, error};
}

OutputFailure failureOf(const Step& step, std::size_t output) {
    return OutputFailure{true, step.error, output};
}

/// What a source's pieces are gathered into before they are written.
constexpr std::size_t WRITE_BUFFER_BYTES = 1 << 20;

/// The text of a REPLACE output, given whole or by its source.
long long textLength(const OutputFile& file) {
    return file.source ? sourceLength(file.source) : static_cast<long long>(file.text.size());
}

/// The output's text into its new file beside, synced and closed.
int fillBeside(OutputFile& file) {
    if (!file.source) {
        return fillFileBeside(file.beside, file.text);
    }
    const int error = writeSource(file.beside.descriptor, file.source);
    if (error != 0) {
        dropFileBeside(file.beside);
        return error;
    }
    return fillFileBeside(file.beside, "");
}

/// A device takes the output's text at its position.
int writeToDevice(int descriptor, const OutputFile& file) {
    return file.source ? writeSource(descriptor, file.source)
                       : writeWholeInPlace(descriptor, file.text, 0);
}

/// In place over the kept old text, as writeOverOldText writes a whole
/// text: from its offset on, the file cut after it and synced.
int writeOver(int descriptor, const OutputFile& file) {
    if (!file.source) {
        return writeOverOldText(descriptor, file.text, file.old);
    }
    struct stat status;
    if (fstat(descriptor, &status) != 0) {
        return errno;
    }
    if (!S_ISREG(status.st_mode)) {
        return writeSource(descriptor, file.source);
    }
    const long long length = sourceLength(file.source);
    const long long end = file.old.offset + length;
    int error = reserveSpace(descriptor, file.old.offset, length);
    if (error == 0) {
        error = writeSource(descriptor, file.source, file.old.offset);
    }
    if (error == 0 && end < status.st_size && ftruncate(descriptor, end) != 0) {
        error = errno;
    }
    if (error == 0 && fsync(descriptor) != 0 && errno != EINVAL && errno != EROFS) {
        error = errno;
    }
    return error;
}

FileMode modeOf(const OutputFile& file) {
    return file.kind == OutputKind::APPEND ? FileMode::APPEND : FileMode::WRITE;
}

void closeDescriptor(OutputFile& file) {
    if (file.descriptor >= 0) {
        close(file.descriptor);
        file.descriptor = -1;
    }
}

bool isCharacterDevice(const std::string& name) {
    struct stat status;
    return stat(name.c_str(), &status) == 0 && S_ISCHR(status.st_mode);
}

// Two outputs on one regular file would leave only the text committed last;
// a device such as /dev/null takes both.
bool namesOneFile(const std::string& first, const std::string& second) {
    return namesSameFile(first, second) && !isCharacterDevice(first);
}

bool isOtherOutput(const std::string& name, int descriptor) {
    struct stat other;
    struct stat named;
    return descriptor >= 0 && fstat(descriptor, &other) == 0 && S_ISREG(other.st_mode) &&
           stat(name.c_str(), &named) == 0 && sameIdentity(other, named);
}

// The refusals that the names alone decide.
Step refusalOfName(const OutputSet& outputs, std::size_t index) {
    const OutputFile& file = outputs.files[index];
    if (file.name.empty()) {
        return refused(RunTimeError::BAD_FILE_NAME_OR_NUMBER);
    }
    if (file.name.find('\0') != std::string::npos) {
        return refused(RunTimeError::BAD_FILE_NAME);
    }
    if (!file.runLog && namesSameFile(file.name, outputs.runLogName)) {
        return refused(RunTimeError::RESULTS_FILE_IS_RUN_LOG);
    }
    for (const std::string& input : outputs.inputs) {
        if (namesSameFile(file.name, input)) {
            return refused(file.runLog ? RunTimeError::RUN_LOG_IS_INPUT
                                       : RunTimeError::SAME_FILE_AS_INPUT);
        }
    }
    for (std::size_t earlier = 0; earlier < index; ++earlier) {
        if (namesOneFile(file.name, outputs.files[earlier].name)) {
            return refused(RunTimeError::OUTPUT_NAMED_TWICE);
        }
    }
    if (isOtherOutput(file.name, outputs.otherOutput)) {
        return refused(RunTimeError::OUTPUT_NAMED_TWICE);
    }
    return {};
}

// A missing file is made at the end: its directory must be there and take
// new files.
Step checkMissing(const OutputFile& file) {
    const std::string directory = directoryOf(file.name);
    struct stat status;
    if (stat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return refused(RunTimeError::PATH_NOT_FOUND);
    }
    if (access(directory.c_str(), W_OK | X_OK) != 0) {
        return refused(openError(errno, file.name, modeOf(file)));
    }
    return {};
}

// Opens an existing output without making it and without waiting for the
// other end of a FIFO; a missing one is checked, left closed.
Step openExisting(OutputFile& file) {
    const int flags =
        O_WRONLY | O_NONBLOCK | O_CLOEXEC | (file.kind == OutputKind::APPEND ? O_APPEND : 0);
    file.descriptor = open(file.name.c_str(), flags);
    if (file.descriptor < 0) {
        return errno == ENOENT ? checkMissing(file)
                               : refused(openError(errno, file.name, modeOf(file)));
    }
    struct stat status;
    if (fstat(file.descriptor, &status) != 0 || isRefusedFile(status, modeOf(file))) {
        closeDescriptor(file);
        return refused(RunTimeError::PATH_FILE_ACCESS_ERROR);
    }
    // Opened without waiting; from here on writes wait as usual.
    if (const int error = clearStatusFlag(file.descriptor, O_NONBLOCK); error != 0) {
        closeDescriptor(file);
        return refused(openError(error, file.name, modeOf(file)));
    }
    return {};
}

// A missing file to replace is made now, empty, and locked with the
// existing ones: from here to the commit it is this run's, and another run
// naming it is refused. Made by another run between the check and now, it
// is opened as an existing one.
Step makeMissing(OutputFile& file) {
    constexpr int FLAGS = O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK | O_CLOEXEC;
    for (int attempt = 0; attempt < LOCK_TRIES; ++attempt) {
        file.descriptor = open(file.name.c_str(), FLAGS, 0666);
        if (file.descriptor >= 0) {
            file.created = true;
            const int error = clearStatusFlag(file.descriptor, O_NONBLOCK);
            return error == 0 ? Step{} : refused(writeError(error));
        }
        if (errno != EEXIST) {
            return refused(openError(errno, file.name, FileMode::WRITE));
        }
        const Step existing = openExisting(file);
        if (!existing.ok || file.descriptor >= 0) {
            return existing;
        }
    }
    // A link to a missing file: made through the link.
    file.descriptor = open(file.name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    return file.descriptor >= 0 ? Step{} : refused(openError(errno, file.name, FileMode::WRITE));
}

// Held until the outputs are written, so another run on the same file stops
// at its question instead of mixing its text with ours. A run that renamed
// its report over the name meanwhile has left us holding the old file.
Step lockReplaced(OutputFile& file) {
    for (int attempt = 0; attempt < LOCK_TRIES && file.descriptor >= 0; ++attempt) {
        const LockAttempt lock = tryLockAgainstOtherRuns(file.descriptor, file.name);
        if (lock == LockAttempt::HELD) {
            return {};
        }
        closeDescriptor(file);
        if (lock == LockAttempt::OTHER_RUN) {
            return refused(RunTimeError::RESULTS_FILE_IN_USE);
        }
        const Step reopened = openExisting(file);
        if (!reopened.ok) {
            return reopened;
        }
    }
    return {};
}

Step checkOne(OutputSet& outputs, std::size_t index) {
    OutputFile& file = outputs.files[index];
    Step step = refusalOfName(outputs, index);
    if (step.ok) {
        step = openExisting(file);
    }
    if (!step.ok || file.descriptor < 0) {
        return step;
    }
    if (file.kind == OutputKind::APPEND) {
        // The log is opened again at the end: other runs add to it meanwhile.
        closeDescriptor(file);
        return {};
    }
    return lockReplaced(file);
}

// The files a killed run left beside an output are its to clear once the
// output is ours: an old text it was overwriting in place goes back first.
Step clearStaleFiles(const OutputFile& file) {
    struct stat status;
    if (file.descriptor < 0 || fstat(file.descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        return {};
    }
    const std::string path = replacedPath(file.name);
    const int error = removeStaleFilesBeside(path.empty() ? file.name : path);
    return error == 0 ? Step{} : refused(writeError(error));
}

Step checkReplaced(OutputSet& outputs, std::size_t index) {
    OutputFile& file = outputs.files[index];
    Step step = checkOne(outputs, index);
    if (step.ok && file.kind == OutputKind::REPLACE && file.descriptor < 0) {
        step = makeMissing(file);
        if (step.ok) {
            step = lockReplaced(file);
        }
    }
    return step.ok ? clearStaleFiles(file) : step;
}

Step refuseInput(const OutputFile& file, const struct stat& status) {
    if (!isInputOfThisRun(status)) {
        return {};
    }
    return refused(file.runLog ? RunTimeError::RUN_LOG_IS_INPUT : RunTimeError::SAME_FILE_AS_INPUT);
}

// In place: a device takes the text now, before any file changes; a
// regular file has its old text kept (beside it where it can be) and its
// space reserved, and is written at the commit.
Step prepareInPlace(OutputFile& file, const struct stat& old) {
    file.inPlace = true;
    if (S_ISREG(old.st_mode)) {
        const std::string path = replacedPath(file.name);
        int error = keepOldText(file.descriptor, path.empty() ? file.name : path, 0, file.old);
        if (error == 0) {
            error = reserveSpace(file.descriptor, 0, textLength(file));
        }
        return error == 0 ? Step{} : refused(writeError(error));
    }
    const int error = writeToDevice(file.descriptor, file);
    file.done = error == 0;
    return error == 0 ? Step{} : refused(writeError(error));
}

Step prepareReplaced(OutputFile& file) {
    if (file.descriptor < 0) {
        return refused(RunTimeError::BAD_FILE_NAME_OR_NUMBER);  // never checked
    }
    struct stat old;
    if (fstat(file.descriptor, &old) != 0) {
        return refused(writeError(errno));
    }
    const Step input = refuseInput(file, old);
    if (!input.ok) {
        return input;
    }
    const std::string path = replacedByRenaming(old) ? replacedPath(file.name) : "";
    if (path.empty()) {
        return prepareInPlace(file, old);
    }
    const int error = makeFileBeside(path, &old, file.beside);
    if (error != 0) {
        return cannotMakeFilesThere(error) ? prepareInPlace(file, old) : refused(writeError(error));
    }
    const int filled = fillBeside(file);
    return filled == 0 ? Step{} : refused(writeError(filled));
}

// Opens the file to append to, making it when missing (and noting so).
Step openAppended(OutputFile& file) {
    constexpr int FLAGS = O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC;
    file.descriptor = open(file.name.c_str(), FLAGS | O_CREAT | O_EXCL, 0666);
    file.created = file.descriptor >= 0;
    if (file.descriptor < 0 && errno == EEXIST) {
        file.descriptor = open(file.name.c_str(), FLAGS);
    }
    if (file.descriptor < 0) {
        return refused(openError(errno, file.name, FileMode::APPEND));
    }
    struct stat status;
    if (fstat(file.descriptor, &status) != 0 || isRefusedFile(status, FileMode::APPEND)) {
        return refused(RunTimeError::PATH_FILE_ACCESS_ERROR);
    }
    if (const int error = clearStatusFlag(file.descriptor, O_NONBLOCK); error != 0) {
        return refused(writeError(error));
    }
    return refuseInput(file, status);
}

// Under the lock the file's end stays where it is until our text is added,
// so a failed append can be cut back to it.
Step prepareAppended(OutputFile& file) {
    if (file.text.empty()) {
        return {};
    }
    const Step opened = openAppended(file);
    if (!opened.ok) {
        return opened;
    }
    lockWithin(file.descriptor, RUN_LOG_LOCK_WAIT_MS);
    struct stat status;
    if (fstat(file.descriptor, &status) != 0) {
        return refused(writeError(errno));
    }
    if (!S_ISREG(status.st_mode)) {
        const int error = appendWhole(file.descriptor, file.text, -1);
        file.done = error == 0;
        return error == 0 ? Step{} : refused(writeError(error));
    }
    const long long start = status.st_size > 0 ? appendStart(file.name, status.st_size) : 0;
    file.appendAt = start < status.st_size ? start : -1;
    file.oldLength = status.st_size;
    if (file.appendAt >= 0) {
        if (const int error = readFileTail(file.descriptor, file.appendAt, file.oldTail);
            error != 0) {
            return refused(writeError(error));
        }
    }
    const int error =
        reserveSpace(file.descriptor, start, static_cast<long long>(file.text.size()));
    return error == 0 ? Step{} : refused(writeError(error));
}

// The stages of a commit, in order: the files a rename replaces are kept
// under a second name, the texts in place are written, the new files are
// renamed, the appends made.
enum Stage { KEEP, IN_PLACE, RENAME, APPEND, STAGES };

Step commitOne(OutputFile& file, int stage) {
    int error = 0;
    if (stage == KEEP && file.beside.directory >= 0) {
        error = keepReplacedFile(file.beside, file.kept);
        return error == 0 ? Step{} : refused(writeError(error));
    }
    if (stage == IN_PLACE && file.inPlace && !file.done) {
        error = writeOver(file.descriptor, file);
    } else if (stage == RENAME && file.beside.directory >= 0) {
        error = renameFileBeside(file.beside);
    } else if (stage == APPEND && file.kind == OutputKind::APPEND && file.descriptor >= 0 &&
               !file.done) {
        error = appendWhole(file.descriptor, file.text, file.appendAt);
    } else {
        return {};
    }
    file.done = error == 0;
    return error == 0 ? Step{} : refused(writeError(error));
}

// Takes one committed output back; false when it cannot be (a device
// keeps what it took).
bool undoOne(OutputFile& file) {
    if (file.inPlace) {
        // A failed write may have changed the file too: its old text goes back.
        return file.old.held && restoreOldText(file.descriptor, file.old) == 0;
    }
    if (file.kind == OutputKind::APPEND) {
        int error = file.oldLength < 0 ? EIO : 0;
        if (error == 0 && file.appendAt >= 0) {
            error = writeAll(file.descriptor, file.oldTail, file.appendAt);
        }
        if (error == 0 && ftruncate(file.descriptor, file.oldLength) != 0) {
            error = errno;
        }
        if (error == 0 && fsync(file.descriptor) != 0 && errno != EINVAL) {
            error = errno;
        }
        return error == 0;
    }
    return file.kept.directory >= 0 && putKeptFileBack(file.kept) == 0;
}

}  // namespace

int writeSource(int descriptor, const TextSource& source, long long offset) {
    std::string buffer;
    buffer.reserve(WRITE_BUFFER_BYTES);
    int error = 0;
    long long at = offset;
    const auto flush = [&] {
        error = writeAll(descriptor, buffer, at);
        if (at >= 0) {
            at += static_cast<long long>(buffer.size());
        }
        buffer.clear();
        return error == 0;
    };
    const bool whole = source([&](std::string_view piece) {
        if (buffer.size() + piece.size() > WRITE_BUFFER_BYTES && !buffer.empty() && !flush()) {
            return false;
        }
        if (piece.size() >= WRITE_BUFFER_BYTES) {
            error = writeAll(descriptor, piece, at);
            if (at >= 0) {
                at += static_cast<long long>(piece.size());
            }
            return error == 0;
        }
        buffer.append(piece);
        return true;
    });
    if (whole && !buffer.empty()) {
        flush();
    }
    return error != 0 ? error : whole ? 0 : EIO;
}

long long sourceLength(const TextSource& source) {
    long long length = 0;
    source([&](std::string_view piece) {
        length += static_cast<long long>(piece.size());
        return true;
    });
    return length;
}

OutputFailure checkOutputs(OutputSet& outputs) {
    for (std::size_t i = 0; i < outputs.files.size(); ++i) {
        const Step step = checkReplaced(outputs, i);
        if (!step.ok) {
            dropOutputs(outputs);
            return failureOf(step, i);
        }
    }
    return {};
}

OutputFailure prepareOutputs(OutputSet& outputs) {
    for (std::size_t i = 0; i < outputs.files.size(); ++i) {
        OutputFile& file = outputs.files[i];
        const Step step =
            file.kind == OutputKind::APPEND ? prepareAppended(file) : prepareReplaced(file);
        if (!step.ok) {
            dropOutputs(outputs);
            return failureOf(step, i);
        }
    }
    return {};
}

// Kept files first: a failure there changes nothing. In-place texts next:
// a failure there is the likeliest (the space was reserved, but a device
// may still fail). Appends last, as the run log follows the report it
// records.
OutputFailure commitOutputs(OutputSet& outputs) {
    for (int stage = 0; stage < STAGES; ++stage) {
        for (std::size_t i = 0; i < outputs.files.size(); ++i) {
            OutputFile& file = outputs.files[i];
            const Step step = commitOne(file, stage);
            if (!step.ok) {
                // A text in place that failed part-way has its old text put
                // back with the others.
                file.done = file.done || (stage == IN_PLACE && file.inPlace);
                rollBackOutputs(outputs);
                return failureOf(step, i);
            }
        }
    }
    return {};
}

void rollBackOutputs(OutputSet& outputs) {
    for (std::size_t i = outputs.files.size(); i-- > 0;) {
        OutputFile& file = outputs.files[i];
        if (file.done) {
            file.undoFailed = !undoOne(file);
            file.done = file.undoFailed;
        }
    }
    dropOutputs(outputs);
}

void finishOutputs(OutputSet& outputs) {
    for (OutputFile& file : outputs.files) {
        dropKeptFile(file.kept);
        dropOldText(file.old);
        file.created = false;  // kept: its text is in it
        closeDescriptor(file);
    }
}

void dropOutputs(OutputSet& outputs) {
    for (OutputFile& file : outputs.files) {
        dropFileBeside(file.beside);
        if (!file.undoFailed) {
            dropKeptFile(file.kept);
            dropOldText(file.old);
        }
        // A file this run made, holding nothing of it, goes again.
        struct stat opened;
        struct stat named;
        if (file.created && !file.done && file.descriptor >= 0 &&
            fstat(file.descriptor, &opened) == 0 && opened.st_size == 0 &&
            stat(file.name.c_str(), &named) == 0 && sameIdentity(opened, named)) {
            unlink(file.name.c_str());
        }
        closeDescriptor(file);
    }
}

OutputState stateOf(const OutputFile& file) {
    if (file.done || file.undoFailed) {
        return OutputState::WRITTEN;
    }
    return file.created ? OutputState::NOT_MADE : OutputState::KEPT;
}

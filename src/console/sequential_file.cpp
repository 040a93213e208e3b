#include "console/sequential_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "console/durable_replacement.h"
#include "console/file_identity.h"
#include "console/file_registry.h"
#include "console/number_field.h"
#include "console/run_time_error.h"
#include "console/terminal.h"

namespace {

constexpr unsigned char CARRIAGE_RETURN = 13;
constexpr unsigned char LINE_FEED = 10;
constexpr unsigned char CTRL_Z = 26;
constexpr int END_OF_INPUT = -1;

// An APPEND file whose old end marker stands within this many bytes of its
// end is continued at the marker, so the marker does not hide the new text
// (FIDELITY 40).
constexpr long long END_MARKER_WINDOW = 128;

// New files get read and write for everyone the umask allows.
constexpr mode_t NEW_FILE_PERMISSIONS = 0666;

[[noreturn]] void stopAt(RunTimeError error, const SequentialFile& file, long line = 0,
                         std::string_view text = {}) {
    ErrorContext context;
    context.fileName = file.name;
    context.line = line;
    context.text = std::string(text);
    stopWithRunTimeError(error, context);
}

// Out of the registry and the descriptor closed, nothing written: the record
// is going away, and a failing write could only start another stop.
void removeIfMadeEmpty(SequentialFile& file);

void releaseQuietly(SequentialFile& file) {
    unregisterFile(file);
    if (file.mode != FileMode::READ) {
        removeIfMadeEmpty(file);
    }
    if (file.descriptor >= 0) {
        close(file.descriptor);
        file.descriptor = -1;
    }
}

// ---- Opening -----------------------------------------------------------

// A missing name is a missing file only when its directory is there; for
// WRITE and APPEND the file would be created, so it is always the path.
RunTimeError missingNameError(const std::string& name, FileMode mode) {
    if (mode == FileMode::READ && isDirectory(directoryOf(name))) {
        return RunTimeError::FILE_NOT_FOUND;
    }
    return RunTimeError::PATH_NOT_FOUND;
}

}  // namespace

RunTimeError openError(int error, const std::string& name, FileMode mode) {
    switch (error) {
        case ENOENT:
            return missingNameError(name, mode);
        case ENOTDIR:
            return RunTimeError::PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
        case ETXTBSY:
            return RunTimeError::PERMISSION_DENIED;
        case EMFILE:
        case ENFILE:
            return RunTimeError::TOO_MANY_FILES;
        case ENAMETOOLONG:
        case EINVAL:
            return RunTimeError::BAD_FILE_NAME;
        case EIO:
            return RunTimeError::DEVICE_IO_ERROR;
        case ENOSPC:
        case EDQUOT:
            return RunTimeError::DISK_FULL;
        default:  // EISDIR, ELOOP, ENXIO (a socket, a FIFO without a reader) and the
                  // like: the name is no usable file
            return RunTimeError::PATH_FILE_ACCESS_ERROR;
    }
}

namespace {

int openFlags(FileMode mode) {
    switch (mode) {
        case FileMode::READ:
            return O_RDONLY | O_CLOEXEC;
        case FileMode::WRITE:
            // No O_TRUNC: the old contents go only when new text is written.
            return O_WRONLY | O_CREAT | O_CLOEXEC;
        case FileMode::APPEND:
            // O_APPEND makes each write land at the end as a whole, so lines
            // of concurrent runs in the same log do not interleave.
            return O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC;
    }
    return O_RDONLY;
}

// Opens name for mode. O_NONBLOCK: opening a FIFO would otherwise wait for
// the other end; it is refused once opened (a FIFO without a reader already
// here). A file that WRITE or APPEND makes is noted, so that it can go
// again should nothing be written into it.
int openDescriptor(const std::string& name, FileMode mode, bool& created) {
    created = false;
    const int flags = openFlags(mode) | O_NONBLOCK;
    if ((flags & O_CREAT) == 0) {
        return open(name.c_str(), flags);
    }
    for (int attempt = 0; attempt < 4; ++attempt) {
        const int existing = open(name.c_str(), flags & ~O_CREAT);
        if (existing >= 0 || errno != ENOENT) {
            return existing;
        }
        const int made = open(name.c_str(), flags | O_EXCL, NEW_FILE_PERMISSIONS);
        if (made >= 0 || errno != EEXIST) {
            created = made >= 0;
            return made;
        }
    }
    // A link to a missing file: made through the link.
    return open(name.c_str(), flags, NEW_FILE_PERMISSIONS);
}

// A file this run made and left empty goes again (the name still leading
// to it).
void removeIfMadeEmpty(SequentialFile& file) {
    struct stat opened;
    struct stat named;
    if (file.created && file.descriptor >= 0 && fstat(file.descriptor, &opened) == 0 &&
        opened.st_size == 0 && stat(file.name.c_str(), &named) == 0 &&
        sameIdentity(opened, named)) {
        unlink(file.name.c_str());
    }
    file.created = false;
}

}  // namespace

// The tail is read through a second descriptor since the file is open for
// writing only.
long long appendStart(const std::string& name, long long size) {
    const long long tailStart = size > END_MARKER_WINDOW ? size - END_MARKER_WINDOW : 0;
    const int reader = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (reader < 0) {
        return size;
    }
    char tail[END_MARKER_WINDOW];
    const ssize_t count =
        pread(reader, tail, static_cast<std::size_t>(size - tailStart), tailStart);
    close(reader);
    for (ssize_t i = 0; i < count; ++i) {
        if (static_cast<unsigned char>(tail[i]) == CTRL_Z) {
            return tailStart + i;
        }
    }
    return size;
}

bool isRefusedFile(const struct stat& status, FileMode mode) {
    // A device such as /dev/zero never ends and may give nothing but the
    // bytes a reader drops: reading it would never finish. A FIFO or a
    // socket waits for another program that may never come.
    const bool endlessInput = mode == FileMode::READ && S_ISCHR(status.st_mode);
    const bool otherProgram = S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode);
    return S_ISDIR(status.st_mode) || endlessInput || otherProgram;
}

namespace {

// Sets what the first write must cut away: all of an existing WRITE file,
// the old end marker of an APPEND file (FIDELITY 40). Only regular files can
// be cut.
void planTruncation(SequentialFile& file, const struct stat& status) {
    if (!S_ISREG(status.st_mode) || status.st_size == 0) {
        return;
    }
    long long length = status.st_size;
    if (file.mode == FileMode::WRITE) {
        length = 0;
    } else if (file.mode == FileMode::APPEND) {
        length = appendStart(file.name, status.st_size);
    }
    file.truncatePending = length < status.st_size;
    file.truncateLength = length;
}

// Closes the descriptor of a file whose open is refused.
void closeRefused(SequentialFile& file) {
    close(file.descriptor);
    file.descriptor = -1;
}

// Checks a file just opened; false, with the descriptor closed and the
// error set, when it cannot be used.
bool checkOpened(SequentialFile& file, RunTimeError& error) {
    struct stat status;
    if (fstat(file.descriptor, &status) != 0) {
        error = openError(errno, file.name, file.mode);
        removeIfMadeEmpty(file);
        closeRefused(file);
        return false;
    }
    if (isRefusedFile(status, file.mode)) {
        error = RunTimeError::PATH_FILE_ACCESS_ERROR;
        closeRefused(file);
        return false;
    }
    // Opened without waiting; from here on reads and writes wait as usual.
    if (const int failed = clearStatusFlag(file.descriptor, O_NONBLOCK); failed != 0) {
        error = openError(failed, file.name, file.mode);
        removeIfMadeEmpty(file);
        closeRefused(file);
        return false;
    }
    planTruncation(file, status);
    return true;
}

// The failure of a file, as the error stop would name it.
ReadFailure failureOf(const SequentialFile& file, RunTimeError error, long line = 0,
                      std::string_view text = {}) {
    return ReadFailure{error, ErrorContext{file.name, line, std::string(text)}};
}

void resetRecord(SequentialFile& file, std::string_view name, FileMode mode) {
    static_cast<SequentialFileState&>(file) = SequentialFileState{};
    file.name = std::string(name);
    file.mode = mode;
}

// ---- Reading -----------------------------------------------------------

// The failure of a read the system refused, at the line reached.
ReadFailure readErrorOf(const SequentialFile& file) {
    return failureOf(file,
                     file.readError == EISDIR ? RunTimeError::PATH_FILE_ACCESS_ERROR
                                              : RunTimeError::DEVICE_IO_ERROR,
                     file.line);
}

// Reads the next chunk: the buffer never holds more than one, so a huge
// file or an endless device costs no more memory than a small one. A
// failed read ends the input; the reader reports readError when it is done.
void refill(SequentialFile& file) {
    file.buffer.resize(FILE_BUFFER_SIZE);
    file.bufferPosition = 0;
    ssize_t count;
    do {
        count = read(file.descriptor, file.buffer.data(), FILE_BUFFER_SIZE);
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
        file.readError = errno;
        file.buffer.clear();
        file.inputEnded = true;
        return;
    }
    file.buffer.resize(static_cast<std::size_t>(count));
    file.inputEnded = count == 0;
}

void endInput(SequentialFile& file) {
    file.inputEnded = true;
    file.atEnd = true;
    file.buffer.clear();
    file.bufferPosition = 0;
}

// The next byte without taking it; END_OF_INPUT at the end. Bytes of code 0
// are dropped here, and a Ctrl-Z ends the file, so no reader sees either
// (FIDELITY 40).
int peekByte(SequentialFile& file) {
    for (;;) {
        if (file.bufferPosition < file.buffer.size()) {
            const auto byte = static_cast<unsigned char>(file.buffer[file.bufferPosition]);
            if (byte == 0) {
                ++file.bufferPosition;
                continue;
            }
            if (byte == CTRL_Z) {
                endInput(file);
                return END_OF_INPUT;
            }
            return byte;
        }
        if (file.inputEnded) {
            endInput(file);
            return END_OF_INPUT;
        }
        refill(file);
    }
}

void takeByte(SequentialFile& file) {
    ++file.bufferPosition;
}

bool isLineEnd(int byte) {
    return byte == CARRIAGE_RETURN || byte == LINE_FEED;
}

// Takes CR, LF or CR LF as one line end (FIDELITY 39).
void takeLineEnd(SequentialFile& file) {
    const int first = peekByte(file);
    takeByte(file);
    if (first == CARRIAGE_RETURN && peekByte(file) == LINE_FEED) {
        takeByte(file);
    }
    ++file.line;
}

void checkMode(SequentialFile& file, bool reading) {
    if (file.descriptor < 0 && !file.inMemory) {
        stopAt(RunTimeError::BAD_FILE_NAME_OR_NUMBER, file);
    }
    if ((file.mode == FileMode::READ) != reading) {
        stopAt(RunTimeError::BAD_FILE_MODE, file);
    }
}

bool isFieldEnd(int byte) {
    return byte == END_OF_INPUT || byte == ' ' || byte == '\t' || byte == ',' || isLineEnd(byte);
}

// The second and later bytes of a UTF-8 character.
bool isContinuationByte(int byte) {
    return (byte & 0xC0) == 0x80;
}

// A text cut before a continuation byte ends in part of a character: that
// part goes, so the text stays whole characters.
void dropPartOfLastCharacter(std::string& text) {
    while (!text.empty() && isContinuationByte(static_cast<unsigned char>(text.back()))) {
        text.pop_back();
    }
    if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0) {
        text.pop_back();
    }
}

// Separators kept for a message: its quote shows no more than these.
void keepForMessage(std::string& text, int byte) {
    if (text.size() <= QUOTED_TEXT_LIMIT) {
        text.push_back(static_cast<char>(byte));
    }
}

// Skips the blanks, tabs, line ends and commas before a number. A second
// comma with only blanks since the first stands for a number left out: it
// is refused rather than read as 0.
// Refused when two commas stand with nothing between.
Reading<> skipSeparators(SequentialFile& file) {
    bool commaSeen = file.afterComma;
    file.afterComma = false;
    // The separators since the last comma, for the message: its first
    // characters only, so that a file of blanks costs no memory.
    std::string commas;
    if (commaSeen) {
        commas.push_back(',');
    }
    for (;;) {
        const int byte = peekByte(file);
        if (byte == ' ' || byte == '\t') {
            keepForMessage(commas, byte);
            takeByte(file);
        } else if (isLineEnd(byte)) {
            takeLineEnd(file);
            commaSeen = false;
            commas.clear();
        } else if (byte == ',') {
            keepForMessage(commas, ',');
            if (commaSeen) {
                return failedReading<std::monostate>(ReadFailure{
                    RunTimeError::MISSING_NUMBER, ErrorContext{file.name, file.line, commas}});
            }
            commaSeen = true;
            commas.clear();
            commas.push_back(',');
            takeByte(file);
        } else {
            return {};
        }
    }
}

std::string takeField(SequentialFile& file) {
    std::string field;
    for (int byte = peekByte(file); !isFieldEnd(byte); byte = peekByte(file)) {
        field.push_back(static_cast<char>(byte));
        takeByte(file);
    }
    return field;
}

// After a number: blanks, then one comma or one line end belong to it, so a
// following readLine starts on the next line.
void takeFieldEnd(SequentialFile& file) {
    int byte = peekByte(file);
    while (byte == ' ' || byte == '\t') {
        takeByte(file);
        byte = peekByte(file);
    }
    if (byte == ',') {
        takeByte(file);
        file.afterComma = true;
    } else if (isLineEnd(byte)) {
        takeLineEnd(file);
    }
}

// ---- Writing -----------------------------------------------------------

}  // namespace

RunTimeError writeError(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG ? RunTimeError::DISK_FULL
                                                                : RunTimeError::DEVICE_IO_ERROR;
}

namespace {

// Cuts the old contents away just before the first new text goes out.
int applyTruncation(SequentialFile& file) {
    if (!file.truncatePending) {
        return 0;
    }
    file.truncatePending = false;
    if (ftruncate(file.descriptor, file.truncateLength) != 0) {
        return errno;
    }
    return 0;
}

// Writes the whole buffer, in one write call unless the system takes only a
// part; 0 or the errno of the failure.
int writeBuffer(SequentialFile& file) {
    const int error = applyTruncation(file);
    return error != 0 ? error : writeAll(file.descriptor, file.buffer);
}

// Writes out the buffer; a failure ends the run when report is set. The
// buffer is given up either way, so the quiet close of the error stop does
// not try the same text again.
void writeOut(SequentialFile& file, bool report) {
    if (file.buffer.empty()) {
        return;
    }
    const int error = writeBuffer(file);
    file.buffer.clear();
    if (error != 0 && report) {
        stopAt(writeError(error), file);
    }
}

// ---- Files kept whole until their close -----------------------------------

// APPEND: one write after the old text, over its old end marker if any
// (FIDELITY 40).
int appendWholeText(SequentialFile& file) {
    const long long markerAt = file.truncatePending ? file.truncateLength : -1;
    file.truncatePending = false;
    return appendWhole(file.descriptor, file.buffer, markerAt);
}

// WRITE: a new file renamed over the old one; in place where no new file
// can stand beside it.
int replaceWhole(SequentialFile& file) {
    const int result = replaceThroughFileBeside(file.descriptor, file.name, file.buffer);
    if (result != WRITE_IN_PLACE) {
        file.truncatePending = false;
        return result;
    }
    // In place: from the start when the old text is still to go, else after
    // what was written before the text was kept whole.
    const off_t position = file.truncatePending ? 0 : lseek(file.descriptor, 0, SEEK_CUR);
    file.truncatePending = false;
    struct stat status;
    if (fstat(file.descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        return writeWholeInPlace(file.descriptor, file.buffer, position < 0 ? 0 : position);
    }
    // The old text is kept (beside the file where one can stand there) until
    // the new one is on disk, and put back should the write fail.
    OldText old;
    const std::string path = replacedPath(file.name);
    int error = keepOldText(file.descriptor, path.empty() ? file.name : path,
                            position < 0 ? 0 : position, old);
    if (error == 0) {
        error = writeOverOldText(file.descriptor, file.buffer, old);
    }
    if (error == 0 || restoreOldText(file.descriptor, old) == 0) {
        dropOldText(old);
    }
    return error;
}

// The close of a file kept whole: its text goes to disk in one piece, never
// into a file this run has read.
void putWholeText(SequentialFile& file) {
    if (file.buffer.empty()) {
        return;
    }
    struct stat status;
    if (fstat(file.descriptor, &status) == 0 && isInputOfThisRun(status)) {
        file.buffer.clear();
        stopAt(RunTimeError::SAME_FILE_AS_INPUT, file);
    }
    const int error = file.mode == FileMode::APPEND ? appendWholeText(file) : replaceWhole(file);
    file.buffer.clear();
    if (error != 0) {
        stopAt(writeError(error), file);
    }
}

void addOutput(SequentialFile& file, std::string_view text) {
    checkMode(file, false);
    file.buffer.append(text);
    if (!file.wholeAtClose && file.buffer.size() >= static_cast<std::size_t>(FILE_BUFFER_SIZE)) {
        writeOut(file, true);
    }
}

void closeOne(SequentialFile& file, bool report) {
    if (file.descriptor < 0) {
        return;
    }
    if (file.wholeAtClose) {
        // Only the normal close puts the text on disk; the quiet close of
        // the error stop leaves the file as it was.
        if (report) {
            putWholeText(file);
        }
        file.buffer.clear();
    } else if (file.mode != FileMode::READ) {
        writeOut(file, report);
    }
    if (file.mode != FileMode::READ) {
        removeIfMadeEmpty(file);
    }
    unregisterFile(file);
    const int descriptor = file.descriptor;
    file.descriptor = -1;
    file.buffer.clear();
    file.bufferPosition = 0;
    if (close(descriptor) != 0 && report && errno != EINTR && file.mode != FileMode::READ) {
        stopAt(writeError(errno), file);
    }
}

}  // namespace

SequentialFile::SequentialFile(SequentialFile&& other) noexcept
    : SequentialFileState(std::move(other)) {
    moveRegistration(other, *this);
    other.descriptor = -1;
}

SequentialFile& SequentialFile::operator=(SequentialFile&& other) noexcept {
    if (this != &other) {
        releaseQuietly(*this);
        static_cast<SequentialFileState&>(*this) = std::move(other);
        moveRegistration(other, *this);
        other.descriptor = -1;
    }
    return *this;
}

SequentialFile::~SequentialFile() {
    releaseQuietly(*this);
}

Reading<> openSequentialFileOrFailure(SequentialFile& file, std::string_view name, FileMode mode) {
    closeOne(file, true);
    resetRecord(file, name, mode);
    if (name.empty()) {
        return failedReading<std::monostate>(
            failureOf(file, RunTimeError::BAD_FILE_NAME_OR_NUMBER));
    }
    if (name.find('\0') != std::string_view::npos) {
        return failedReading<std::monostate>(failureOf(file, RunTimeError::BAD_FILE_NAME));
    }
    file.descriptor = openDescriptor(file.name, mode, file.created);
    if (file.descriptor < 0) {
        return failedReading<std::monostate>(failureOf(file, openError(errno, file.name, mode)));
    }
    if (RunTimeError error; !checkOpened(file, error)) {
        return failedReading<std::monostate>(failureOf(file, error));
    }
    if (!registerFile(file)) {
        removeIfMadeEmpty(file);
        closeRefused(file);
        return failedReading<std::monostate>(failureOf(file, RunTimeError::TOO_MANY_FILES));
    }
    if (mode == FileMode::READ) {
        rememberInputFile(file.name, file.descriptor);
    }
    return {};
}

void openSequentialFile(SequentialFile& file, std::string_view name, FileMode mode) {
    const Reading<> opened = openSequentialFileOrFailure(file, name, mode);
    if (!opened.ok()) {
        stopWithRunTimeError(*opened.failure.error, opened.failure.context);
    }
}

void openTextInMemory(SequentialFile& file, std::string_view name) {
    closeOne(file, true);
    resetRecord(file, name, FileMode::WRITE);
    file.inMemory = true;
    file.wholeAtClose = true;
}

void openTextForReading(SequentialFile& file, std::string_view name, std::string text) {
    closeOne(file, true);
    resetRecord(file, name, FileMode::READ);
    file.inMemory = true;
    file.buffer = std::move(text);
    file.inputEnded = true;
}

Reading<std::string> readLineOrFailure(SequentialFile& file, std::size_t keep) {
    checkMode(file, true);
    file.afterComma = false;
    if (peekByte(file) == END_OF_INPUT) {
        return failedReading<std::string>(
            file.readError != 0 ? readErrorOf(file)
                                : failureOf(file, RunTimeError::INPUT_PAST_END_OF_FILE));
    }
    Reading<std::string> reading;
    std::string& line = reading.value;
    bool cutInsideCharacter = false;
    for (int byte = peekByte(file); byte != END_OF_INPUT; byte = peekByte(file)) {
        if (isLineEnd(byte)) {
            takeLineEnd(file);
            break;
        }
        if (line.size() < keep) {
            line.push_back(static_cast<char>(byte));
        } else if (line.size() == keep && !cutInsideCharacter) {
            cutInsideCharacter = isContinuationByte(byte);
        }
        takeByte(file);
    }
    // A read that failed within the line leaves only part of it.
    if (file.readError != 0) {
        return failedReading<std::string>(readErrorOf(file));
    }
    if (cutInsideCharacter) {
        dropPartOfLastCharacter(line);
    }
    return reading;
}

namespace {

// The number as readNumberOrFailure takes it, before a failed read is looked at.
Reading<double> takeNumber(SequentialFile& file, NumberPrecision precision) {
    if (const Reading<> skipped = skipSeparators(file); !skipped.ok()) {
        return failedReading<double>(skipped.failure);
    }
    if (peekByte(file) == END_OF_INPUT) {
        return failedReading<double>(failureOf(file, RunTimeError::INPUT_PAST_END_OF_FILE));
    }
    file.numberLine = file.line;
    const std::string field = takeField(file);
    const NumberField number = parseNumberField(field, precision);
    if (number.status == NumberField::OVERFLOW) {
        return failedReading<double>(
            failureOf(file, RunTimeError::OVERFLOW, file.numberLine, field));
    }
    if (number.status != NumberField::OK) {
        return failedReading<double>(
            failureOf(file, RunTimeError::NOT_A_NUMBER, file.numberLine, field));
    }
    takeFieldEnd(file);
    Reading<double> reading;
    reading.value = number.value;
    return reading;
}

}  // namespace

Reading<double> readNumberOrFailure(SequentialFile& file, NumberPrecision precision) {
    checkMode(file, true);
    const Reading<double> reading = takeNumber(file, precision);
    // A read that failed on the way ended the input early: whatever was
    // found before it is no answer.
    if (file.readError != 0) {
        return failedReading<double>(readErrorOf(file));
    }
    return reading;
}

void writeText(SequentialFile& file, std::string_view text) {
    addOutput(file, text);
    file.column += static_cast<int>(text.size());
}

void writeLine(SequentialFile& file, std::string_view text) {
    std::string line(text);
    line += "\r\n";
    addOutput(file, line);
    file.column = 1;
}

// Files never wrap, so only the target below 1 is corrected.
void tabToColumn(SequentialFile& file, int column) {
    const int target = column < 1 ? 1 : column;
    if (file.column > target) {
        writeLine(file, "");
    }
    if (file.column < target) {
        writeText(file, std::string(static_cast<std::size_t>(target - file.column), ' '));
    }
}

void flushFile(SequentialFile& file) {
    checkMode(file, false);
    if (!file.wholeAtClose) {
        writeOut(file, true);
    }
}

void keepWholeUntilClose(SequentialFile& file) {
    checkMode(file, false);
    writeOut(file, true);  // text written before stays as it was written
    file.wholeAtClose = true;
}

namespace {

// The files a killed run left beside a file that is now this run's.
bool clearStaleFiles(SequentialFile& file) {
    struct stat status;
    if (fstat(file.descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        return true;
    }
    const std::string path = replacedPath(file.name);
    if (const int error = removeStaleFilesBeside(path.empty() ? file.name : path); error != 0) {
        stopAt(writeError(error), file);
    }
    return true;
}

}  // namespace

bool lockAgainstOtherRuns(SequentialFile& file) {
    checkMode(file, false);
    // A few tries: a run that renamed its report over the name between our
    // open and our lock has left us holding the old file.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const LockAttempt lock = tryLockAgainstOtherRuns(file.descriptor, file.name);
        if (lock != LockAttempt::NAME_MOVED_ON) {
            return lock == LockAttempt::HELD && clearStaleFiles(file);
        }
        close(file.descriptor);
        file.descriptor = openDescriptor(file.name, file.mode, file.created);
        if (file.descriptor < 0) {
            unregisterFile(file);
            stopAt(openError(errno, file.name, file.mode), file);
        }
        if (RunTimeError error; !checkOpened(file, error)) {
            stopAt(error, file);
        }
    }
    return true;
}

void closeFile(SequentialFile& file) {
    closeOne(file, true);
}

void closeAllFiles(bool report) {
    for (int slot = 0; slot < MAX_OPEN_FILES; ++slot) {
        if (SequentialFile* file = registeredFile(slot)) {
            closeOne(*file, report);
        }
    }
}

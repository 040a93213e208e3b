#include "console/sequential_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

#include "console/number_field.h"
#include "console/run_time_error.h"
#include "console/terminal.h"

namespace {

constexpr unsigned char CARRIAGE_RETURN = 13;
constexpr unsigned char LINE_FEED = 10;
constexpr unsigned char CTRL_Z = 26;
constexpr int END_OF_INPUT = -1;

// An APPEND file whose old end marker stands within this many bytes of its
// end is continued at the marker, so the marker does not hide the new text.
constexpr long long END_MARKER_WINDOW = 128;

// New files get read and write for everyone the umask allows.
constexpr mode_t NEW_FILE_PERMISSIONS = 0666;

// The open files, so that every way out can write them out.
SequentialFile* openFiles[MAX_OPEN_FILES] = {};

[[noreturn]] void stopAt(RunTimeError error, const SequentialFile& file, long line = 0,
                         std::string_view text = {}) {
    ErrorContext context;
    context.fileName = file.name;
    context.line = line;
    context.text = std::string(text);
    stopWithRunTimeError(error, context);
}

// ---- The registry ------------------------------------------------------

bool registerFile(SequentialFile& file) {
    for (SequentialFile*& slot : openFiles) {
        if (slot == nullptr) {
            slot = &file;
            return true;
        }
    }
    return false;
}

void unregisterFile(const SequentialFile& file) {
    for (SequentialFile*& slot : openFiles) {
        if (slot == &file) {
            slot = nullptr;
        }
    }
}

// The slot of a record that moves to another address follows it.
void moveRegistration(const SequentialFile& from, SequentialFile& to) {
    for (SequentialFile*& slot : openFiles) {
        if (slot == &from) {
            slot = &to;
        }
    }
}

// Out of the registry and the descriptor closed, nothing written: the record
// is going away, and a failing write could only start another stop.
void releaseQuietly(SequentialFile& file) {
    unregisterFile(file);
    if (file.descriptor >= 0) {
        close(file.descriptor);
        file.descriptor = -1;
    }
}

// ---- Opening -----------------------------------------------------------

// Two stat results of one file: the same device and inode.
bool sameIdentity(const struct stat& first, const struct stat& second) {
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool isDirectory(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The directory part of a name: "." for a plain name, "/" for "/name".
std::string directoryOf(const std::string& name) {
    const std::size_t slash = name.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : name.substr(0, slash);
}

// The last part of a name: what follows its last "/", or the whole name.
std::string lastPartOf(const std::string& name) {
    const std::size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// A missing name is a missing file only when its directory is there; for
// WRITE and APPEND the file would be created, so it is always the path.
RunTimeError missingNameError(const std::string& name, FileMode mode) {
    if (mode == FileMode::READ && isDirectory(directoryOf(name))) {
        return RunTimeError::FILE_NOT_FOUND;
    }
    return RunTimeError::PATH_NOT_FOUND;
}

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
// here).
int openDescriptor(const std::string& name, FileMode mode) {
    return open(name.c_str(), openFlags(mode) | O_NONBLOCK, NEW_FILE_PERMISSIONS);
}

// Where an APPEND file continues: at the first Ctrl-Z among its last 128
// bytes, else at its end. The tail is read through a second descriptor since
// the file is open for writing only.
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

// Sets what the first write must cut away: all of an existing WRITE file,
// the old end marker of an APPEND file. Only regular files can be cut.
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

void checkOpened(SequentialFile& file) {
    struct stat status;
    if (fstat(file.descriptor, &status) != 0) {
        const int error = errno;
        close(file.descriptor);
        file.descriptor = -1;
        stopAt(openError(error, file.name, file.mode), file);
    }
    // A device such as /dev/zero never ends and may give nothing but the
    // bytes a reader drops: reading it would never finish. A FIFO or a
    // socket waits for another program that may never come.
    const bool endlessInput = file.mode == FileMode::READ && S_ISCHR(status.st_mode);
    const bool otherProgram = S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode);
    if (S_ISDIR(status.st_mode) || endlessInput || otherProgram) {
        close(file.descriptor);
        file.descriptor = -1;
        stopAt(RunTimeError::PATH_FILE_ACCESS_ERROR, file);
    }
    // Opened without waiting; from here on reads and writes wait as usual.
    fcntl(file.descriptor, F_SETFL, fcntl(file.descriptor, F_GETFL) & ~O_NONBLOCK);
    planTruncation(file, status);
}

void resetRecord(SequentialFile& file, std::string_view name, FileMode mode) {
    static_cast<SequentialFileState&>(file) = SequentialFileState{};
    file.name = std::string(name);
    file.mode = mode;
}

// ---- Reading -----------------------------------------------------------

[[noreturn]] void stopReadError(SequentialFile& file, int error) {
    stopAt(error == EISDIR ? RunTimeError::PATH_FILE_ACCESS_ERROR : RunTimeError::DEVICE_IO_ERROR,
           file, file.line);
}

// Reads the next chunk: the buffer never holds more than one, so a huge
// file or an endless device costs no more memory than a small one.
void refill(SequentialFile& file) {
    file.buffer.resize(FILE_BUFFER_SIZE);
    file.bufferPosition = 0;
    ssize_t count;
    do {
        count = read(file.descriptor, file.buffer.data(), FILE_BUFFER_SIZE);
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
        const int error = errno;
        file.buffer.clear();
        stopReadError(file, error);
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
// are dropped here, and a Ctrl-Z ends the file, so no reader sees either.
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

// Takes CR, LF or CR LF as one line end.
void takeLineEnd(SequentialFile& file) {
    const int first = peekByte(file);
    takeByte(file);
    if (first == CARRIAGE_RETURN && peekByte(file) == LINE_FEED) {
        takeByte(file);
    }
    ++file.line;
}

void checkMode(SequentialFile& file, bool reading) {
    if (file.descriptor < 0) {
        stopAt(RunTimeError::BAD_FILE_NAME_OR_NUMBER, file);
    }
    if ((file.mode == FileMode::READ) != reading) {
        stopAt(RunTimeError::BAD_FILE_MODE, file);
    }
}

bool isFieldEnd(int byte) {
    return byte == END_OF_INPUT || byte == ' ' || byte == '\t' || byte == ',' || isLineEnd(byte);
}

// Skips the blanks, tabs, line ends and commas before a number. A second
// comma with only blanks since the first stands for a number left out: it
// is refused rather than read as 0.
// False with the failure filled in when two commas stand with nothing between.
bool skipSeparators(SequentialFile& file, ReadFailure& failure) {
    bool commaSeen = file.afterComma;
    file.afterComma = false;
    std::string commas;  // the separators since the last comma, for the message
    if (commaSeen) {
        commas.push_back(',');
    }
    for (;;) {
        const int byte = peekByte(file);
        if (byte == ' ' || byte == '\t') {
            commas.push_back(static_cast<char>(byte));
            takeByte(file);
        } else if (isLineEnd(byte)) {
            takeLineEnd(file);
            commaSeen = false;
            commas.clear();
        } else if (byte == ',') {
            commas.push_back(',');
            if (commaSeen) {
                failure = ReadFailure{RunTimeError::MISSING_NUMBER,
                                      ErrorContext{file.name, file.line, commas}};
                return false;
            }
            commaSeen = true;
            commas.clear();
            commas.push_back(',');
            takeByte(file);
        } else {
            return true;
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

RunTimeError writeError(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG ? RunTimeError::DISK_FULL
                                                                : RunTimeError::DEVICE_IO_ERROR;
}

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

// Writes all of text at the descriptor's position (or at offset when it is
// not negative); 0 or the errno of the failure.
int writeAll(int descriptor, std::string_view text, long long offset = -1) {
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

// APPEND: one write after the old text. An old end marker is overwritten
// in the same write (the report is longer than the bytes after it), so no
// moment shows the old text cut and the new one missing.
int appendWhole(SequentialFile& file) {
    if (!file.truncatePending) {
        return writeAll(file.descriptor, file.buffer);
    }
    file.truncatePending = false;
    // pwrite on an O_APPEND descriptor would still land at the end.
    fcntl(file.descriptor, F_SETFL, fcntl(file.descriptor, F_GETFL) & ~O_APPEND);
    struct stat status;
    if (fstat(file.descriptor, &status) != 0) {
        return errno;
    }
    const int error = writeAll(file.descriptor, file.buffer, file.truncateLength);
    const long long end = file.truncateLength + static_cast<long long>(file.buffer.size());
    if (error == 0 && end < status.st_size && ftruncate(file.descriptor, end) != 0) {
        return errno;
    }
    return error;
}

// The file a WRITE file's name leads to: through a symbolic link its
// target, so that the link stays a link; empty when it cannot be resolved.
std::string replacedPath(const std::string& name) {
    struct stat status;
    if (lstat(name.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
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

// Makes the new file beside path, exclusively, with the old file's
// permission bits and, where allowed, its owner; -1 with errno set when no
// file can be made there.
int makeFileBeside(const std::string& path, const struct stat& old, std::string& newPath) {
    const std::string base = lastPartOf(path);
    newPath = path.substr(0, path.size() - base.size()) + "." + base + ".XXXXXX";
    const int descriptor = mkostemp(newPath.data(), O_CLOEXEC);
    if (descriptor < 0) {
        return -1;
    }
    if (fchmod(descriptor, old.st_mode & 07777) != 0) {
        const int error = errno;
        close(descriptor);
        unlink(newPath.c_str());
        errno = error;
        return -1;
    }
    // Only root may give the file away; anyone else becomes its owner.
    if (old.st_uid != geteuid() || old.st_gid != getegid()) {
        [[maybe_unused]] const int ignored = fchown(descriptor, old.st_uid, old.st_gid);
    }
    return descriptor;
}

// Writes, syncs and renames the new file over path; 0 or the errno of the
// failure, after which the new file is gone and the old one untouched.
int replaceWith(const std::string& path, int descriptor, const std::string& newPath,
                std::string_view text) {
    int error = writeAll(descriptor, text);
    if (error == 0 && fsync(descriptor) != 0) {
        error = errno;
    }
    if (close(descriptor) != 0 && error == 0 && errno != EINTR) {
        error = errno;
    }
    if (error == 0 && rename(newPath.c_str(), path.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        unlink(newPath.c_str());
        return error;
    }
    // The rename itself reaches the disk with the directory.
    const int directory = open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        fsync(directory);
        close(directory);
    }
    return 0;
}

bool cannotMakeFilesThere(int error) {
    return error == EACCES || error == EPERM || error == EROFS;
}

// WRITE: a new file renamed over the old one; in place where no new file
// can stand beside it, where the file is no regular file, or where other
// names (hard links) share it. A file removed since it was opened is made
// anew under its name.
int replaceWhole(SequentialFile& file) {
    struct stat old;
    if (fstat(file.descriptor, &old) != 0) {
        return errno;
    }
    const std::string path =
        S_ISREG(old.st_mode) && old.st_nlink <= 1 ? replacedPath(file.name) : "";
    if (!path.empty()) {
        std::string newPath;
        const int descriptor = makeFileBeside(path, old, newPath);
        if (descriptor >= 0) {
            file.truncatePending = false;
            return replaceWith(path, descriptor, newPath, file.buffer);
        }
        if (!cannotMakeFilesThere(errno)) {
            return errno;
        }
    }
    return writeBuffer(file);
}

// The close of a file kept whole: its text goes to disk in one piece.
void putWholeText(SequentialFile& file) {
    if (file.buffer.empty()) {
        return;
    }
    const int error = file.mode == FileMode::APPEND ? appendWhole(file) : replaceWhole(file);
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

void openSequentialFile(SequentialFile& file, std::string_view name, FileMode mode) {
    closeOne(file, true);
    resetRecord(file, name, mode);
    if (name.empty()) {
        stopAt(RunTimeError::BAD_FILE_NAME_OR_NUMBER, file);
    }
    if (name.find('\0') != std::string_view::npos) {
        stopAt(RunTimeError::BAD_FILE_NAME, file);
    }
    file.descriptor = openDescriptor(file.name, mode);
    if (file.descriptor < 0) {
        stopAt(openError(errno, file.name, mode), file);
    }
    checkOpened(file);
    if (!registerFile(file)) {
        close(file.descriptor);
        file.descriptor = -1;
        stopAt(RunTimeError::TOO_MANY_FILES, file);
    }
}

std::string readLine(SequentialFile& file) {
    checkMode(file, true);
    file.afterComma = false;
    if (peekByte(file) == END_OF_INPUT) {
        stopAt(RunTimeError::INPUT_PAST_END_OF_FILE, file);
    }
    std::string line;
    for (int byte = peekByte(file); byte != END_OF_INPUT; byte = peekByte(file)) {
        if (isLineEnd(byte)) {
            takeLineEnd(file);
            break;
        }
        line.push_back(static_cast<char>(byte));
        takeByte(file);
    }
    return line;
}

NumberReading readNumberOrFailure(SequentialFile& file, NumberPrecision precision) {
    checkMode(file, true);
    NumberReading reading;
    if (!skipSeparators(file, reading.failure)) {
        reading.ok = false;
        return reading;
    }
    reading.ok = false;
    if (peekByte(file) == END_OF_INPUT) {
        reading.failure =
            ReadFailure{RunTimeError::INPUT_PAST_END_OF_FILE, ErrorContext{file.name, 0, ""}};
        return reading;
    }
    file.numberLine = file.line;
    const std::string field = takeField(file);
    const NumberField number = parseNumberField(field, precision);
    if (number.status == NumberField::OVERFLOW) {
        reading.failure =
            ReadFailure{RunTimeError::OVERFLOW, ErrorContext{file.name, file.numberLine, field}};
        return reading;
    }
    if (number.status != NumberField::OK) {
        reading.failure = ReadFailure{RunTimeError::NOT_A_NUMBER,
                                      ErrorContext{file.name, file.numberLine, field}};
        return reading;
    }
    takeFieldEnd(file);
    reading.ok = true;
    reading.value = number.value;
    return reading;
}

double readNumber(SequentialFile& file, NumberPrecision precision) {
    const NumberReading reading = readNumberOrFailure(file, precision);
    if (!reading.ok) {
        stopWithRunTimeError(reading.failure.error, reading.failure.context);
    }
    return reading.value;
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

bool lockAgainstOtherRuns(SequentialFile& file) {
    checkMode(file, false);
    // A few tries: a run that renamed its report over the name between our
    // open and our lock has left us holding the old file.
    for (int attempt = 0; attempt < 8; ++attempt) {
        struct stat opened;
        if (fstat(file.descriptor, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            return true;
        }
        if (flock(file.descriptor, LOCK_EX | LOCK_NB) != 0) {
            // A file system without locks cannot keep runs apart: go on.
            return errno != EWOULDBLOCK;
        }
        struct stat named;
        if (stat(file.name.c_str(), &named) != 0 || sameIdentity(named, opened)) {
            return true;
        }
        close(file.descriptor);
        file.descriptor = openDescriptor(file.name, file.mode);
        if (file.descriptor < 0) {
            unregisterFile(file);
            stopAt(openError(errno, file.name, file.mode), file);
        }
        checkOpened(file);
    }
    return true;
}

void closeFile(SequentialFile& file) {
    closeOne(file, true);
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
    if (firstExists || secondExists) {
        return firstExists && secondExists && sameIdentity(firstStatus, secondStatus);
    }
    return lastPartOf(firstName) == lastPartOf(secondName) &&
           stat(directoryOf(firstName).c_str(), &firstStatus) == 0 &&
           stat(directoryOf(secondName).c_str(), &secondStatus) == 0 &&
           sameIdentity(firstStatus, secondStatus);
}

void closeAllFiles(bool report) {
    for (SequentialFile* file : openFiles) {
        if (file != nullptr) {
            closeOne(*file, report);
        }
    }
}

#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "console/number_precision.h"
#include "console/reading.h"
#include "console/run_time_error.h"

/// The modes in which a text file is opened.
enum class FileMode { READ, WRITE, APPEND };

/// Eight characters shown by the run-time error stop.
inline constexpr const char* MODULE_NAME = "TALVEN  ";

/// Bytes kept in a file's buffer before they are written out.
inline constexpr int FILE_BUFFER_SIZE = 4096;

/// The state of one text file; SequentialFile adds its place in the registry.
struct SequentialFileState {
    std::string name;                ///< the name as the user typed it
    FileMode mode = FileMode::READ;  ///< how the file was opened
    int column = 1;                  ///< column of the next character written
    bool atEnd = false;              ///< reading has reached the end
    int descriptor = -1;             ///< the open file, -1 when closed
    long line = 1;                   ///< line being read (for messages)
    long numberLine = 0;             ///< line on which the last number read stood
    bool truncatePending = false;    ///< old contents (WRITE) or end marker (APPEND) not yet cut
    std::string buffer;              ///< read-ahead or pending output
    std::size_t bufferPosition = 0;  ///< next unread byte of buffer (READ)
    bool inputEnded = false;         ///< READ: the descriptor has no more bytes
    int readError = 0;               ///< READ: errno of a failed read; the file then reads as ended
    long long truncateLength = 0;    ///< length the file is cut to when truncatePending
    bool afterComma = false;         ///< READ: the last number ended at a comma
    bool wholeAtClose =
        false;              ///< the text waits in memory for the close (see keepWholeUntilClose)
    bool inMemory = false;  ///< no file: the text stays in buffer (see openTextInMemory)
    bool created = false;   ///< WRITE or APPEND: the open made the file (removed if left empty)
};

/// One open text file, registered while open so that every way out writes
/// it out. Reading: CR, LF and CR LF end a line; Ctrl-Z ends the file; bytes
/// of code 0 are dropped (FIDELITY 39, 40). Writing: lines end in CR LF. A WRITE file replaces
/// the old contents of an existing file only when the first text reaches the
/// disk, so a run that ends before writing anything loses nothing. A record
/// that goes away while open (an error stop unwinding past it) leaves the
/// registry and closes its descriptor without writing; a moved record takes
/// its place in the registry with it.
struct SequentialFile : SequentialFileState {
    SequentialFile() = default;
    SequentialFile(const SequentialFile&) = delete;
    SequentialFile& operator=(const SequentialFile&) = delete;
    SequentialFile(SequentialFile&& other) noexcept;
    SequentialFile& operator=(SequentialFile&& other) noexcept;
    ~SequentialFile();
};

/// Starts a record that collects what is written in its buffer, for a
/// caller that puts the text into a file itself: nothing is opened, closed
/// or registered, and the writers' rules (columns, tabs, line ends) hold as
/// for a file. name is what a message about it shows.
void openTextInMemory(SequentialFile& file, std::string_view name);

/// Starts a record that reads text already in memory (standard input read
/// whole), by the readers' rules for a file: nothing is opened or registered,
/// and name is what a message about it shows.
void openTextForReading(SequentialFile& file, std::string_view name, std::string text);

/// The error stop's error for an errno of a failed open of name in mode
/// (ENOENT: "File not found" for READ in an existing directory, else "Path
/// not found"; EACCES: "Permission denied"; a FIFO without a reader: "Path/File
/// access error"; ...).
RunTimeError openError(int error, const std::string& name, FileMode mode);
/// The error stop's error for an errno of a failed write: "Disk full" for a
/// full disk, quota or size limit, else "Device I/O error".
RunTimeError writeError(int error);
/// True for a file that cannot be used in mode though it opened: a
/// directory, a FIFO or a socket (another program's end, which may never
/// come), and for READ a character device (it never ends).
bool isRefusedFile(const struct stat& status, FileMode mode);
/// Where text appended to the file name of size bytes starts: at the first
/// Ctrl-Z among its last 128 bytes (an old end marker), else at its end
/// (FIDELITY 40).
long long appendStart(const std::string& name, long long size);

/// Opens name in mode; a failure comes back with the message that fits
/// ("File not found", "Path not found", "Permission denied", "Bad file name
/// or number" for an empty name, ...) and the file's name, the record closed.
Reading<> openSequentialFileOrFailure(SequentialFile& file, std::string_view name, FileMode mode);

/// Opens name in mode; a failure of openSequentialFileOrFailure ends the run
/// through the error stop (the results file and the run log of the
/// interactive run, which have nothing to go on without).
void openSequentialFile(SequentialFile& file, std::string_view name, FileMode mode);

/// The next whole line without its line end; "Input past end of file" when
/// the file has no more lines. Of a longer line only the first keep bytes
/// are kept (fewer where that would cut a UTF-8 character), so that a huge
/// line costs no more memory than its kept part; the rest is read and dropped.
Reading<std::string> readLineOrFailure(SequentialFile& file, std::size_t keep = std::string::npos);

/// The next number: fields are separated by runs of blanks, tabs, commas and
/// line ends, so empty lines hold no number. Refused, naming file, line and
/// field: a field that is no number ("Not a number"), too large for the
/// precision ("Overflow"), a missing number between two commas, and the end
/// of the file. The blanks and the one comma or line end after the number are
/// taken with it; numberLine tells its line.
Reading<double> readNumberOrFailure(SequentialFile& file, NumberPrecision precision);

// Both readers also refuse a read that the system fails ("Device I/O error",
// "Path/File access error" for a directory, with the line reached); the file
// then reads as ended. Reading a file not open for reading is a mistake of
// the program and stops the run ("Bad file mode", "Bad file name or number").

/// Adds text to the current line.
void writeText(SequentialFile& file, std::string_view text);
/// Adds text and a line end (CR LF: FIDELITY 39).
void writeLine(SequentialFile& file, std::string_view text);
/// Adds blanks up to column - 1, ending the line first when beyond it.
void tabToColumn(SequentialFile& file, int column);
/// Writes out what is buffered; failures end the run ("Disk full", ...).
/// A file kept whole until its close is not written here.
void flushFile(SequentialFile& file);
/// Writes out what is buffered and closes; closing a closed file does nothing.
void closeFile(SequentialFile& file);

/// From now on the text of a WRITE or APPEND file stays in memory and
/// reaches the disk only at closeFile, whole, so that the file is never seen
/// half-written: a WRITE file through a new file beside it (made
/// exclusively, with the old file's permission bits, synced to disk) that is
/// renamed over it; an APPEND file in one write after its text (at its old
/// end marker, if any). Where no file can be made beside it (a device, a
/// directory the user may not write) the text is written in place. A run
/// that ends before the close, the error stop included, leaves the file as
/// it was; so does a close with no text.
void keepWholeUntilClose(SequentialFile& file);

/// Takes an advisory lock on an open WRITE or APPEND file, held until the
/// file is closed, so that two runs never write one file at once; false when
/// another run holds it. Only regular files are locked (two runs may well
/// both write to /dev/null). Once it is held, the files that a killed run
/// left beside it are removed (an old text it was overwriting in place is
/// put back first; a failure to do so ends the run through the error stop).
bool lockAgainstOtherRuns(SequentialFile& file);

/// Writes out and closes every open file; errors are reported only when
/// report is set (the error stop closes quietly).
void closeAllFiles(bool report);

#pragma once

// The files of one run, written together. Every output is checked before
// any work is done, as the results-file question checks the results file:
// not an input file, not the run log (unless it is the log), not named by
// another output, no directory, FIFO or socket (refused without waiting for
// another program), not locked by another run. At the end each new text is
// made ready beside its file (or, where it goes in place, its disk space is
// reserved), and only when every one is ready are they all put in place,
// so that a failure of any leaves every old file as it was. The caller holds
// the end signals from prepareOutputs to the end of commitOutputs.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/durable_replacement.h"
#include "console/run_time_error.h"

/// Takes the next piece of a text; false when it could not be written.
using TextPiece = std::function<bool(std::string_view piece)>;

/// A text made piece by piece from what the run keeps, never held whole:
/// hands every piece to put, in order, and returns false as soon as put
/// does. It gives the same pieces every time it is called.
using TextSource = std::function<bool(const TextPiece& put)>;

/// Writes the source's pieces at the descriptor's position (or from offset
/// on when it is not negative) through a buffer of a mebibyte; 0 or the
/// errno of the first failed write.
int writeSource(int descriptor, const TextSource& source, long long offset = -1);

/// The bytes the source's text holds (counted, not kept).
long long sourceLength(const TextSource& source);

/// How an output takes its text.
enum class OutputKind {
    REPLACE,  ///< the text replaces the file's contents (made when missing)
    APPEND,   ///< the text is added at the file's end (made when missing)
};

/// What became of an output that a failed run did not write.
enum class OutputState {
    KEPT,      ///< its old file is as it was
    NOT_MADE,  ///< there was none, and there is none
    WRITTEN,   ///< it holds the new text: a device took it, or it could not be undone
};

/// One file that a run writes.
struct OutputFile {
    std::string name;                       ///< as the user named it
    OutputKind kind = OutputKind::REPLACE;  ///< replaced whole, or added to
    bool runLog = false;                    ///< the run log itself
    std::string text;                       ///< what it is to hold, or to gain
    /// For a REPLACE output, its text made piece by piece in place of text
    /// (none: text is the text): written straight into the new file, or,
    /// in place, counted first for its space and then written.
    TextSource source;

    // Filled by the check and the writing.
    int descriptor = -1;       ///< the file, open (a replaced one locked) while it exists
    bool created = false;      ///< made by this run (empty until written), removed if it fails
    bool inPlace = false;      ///< the text goes in place (a device, hard links, ...)
    bool done = false;         ///< the file holds its text (a device takes it early)
    bool undoFailed = false;   ///< its text is in place and could not be taken back
    long long appendAt = -1;   ///< APPEND: an old end marker the text goes over, or -1
    long long oldLength = -1;  ///< APPEND: the length before the text, for an undo
    std::string oldTail;       ///< APPEND: the old bytes from appendAt on, for an undo
    FileBeside beside;         ///< the new file that replaces it
    KeptFile kept;             ///< the file the rename replaced, until every output is in place
    OldText old;               ///< in place: the old text, until every output is in place
};

/// What stopped the outputs: the error and the output it concerns.
struct OutputFailure {
    bool failed = false;                                 ///< an output was refused or failed
    RunTimeError error = RunTimeError::DEVICE_IO_ERROR;  ///< what went wrong
    std::size_t output = 0;                              ///< the index of the output
};

/// The outputs of a run with what they are checked against.
struct OutputSet {
    std::vector<OutputFile> files;    ///< the outputs, in the order of their messages
    std::vector<std::string> inputs;  ///< the names of the files the run reads
    std::string runLogName;           ///< the run log, which no other output may name
    int otherOutput = -1;             ///< a descriptor the run writes too (standard output)
};

/// The checks of every output before the run does any work; the existing
/// files stay open from here on, a replaced one locked against other runs.
/// A missing file is made (empty) and locked at once, so that another run
/// naming it is refused until this one is done; it is removed again should
/// the run write nothing into it. Files left beside an output by a run that
/// was killed are removed (an old text it was overwriting in place is put
/// back first). Names are refused, in this order: empty ("Bad file name or number"), the
/// run log ("Results file is the run log"), an input ("Results file is an
/// input file", "Run log is an input file" for the log), another output or
/// the other descriptor's file ("Two outputs name one file"), a missing
/// directory ("Path not found"), one where no file may be made ("Permission
/// denied"), a directory, FIFO or socket ("Path/File access error"), a file
/// another run holds ("Results file in use by another run").
OutputFailure checkOutputs(OutputSet& outputs);

/// Makes every text ready without changing any old file: a new file beside
/// each replaced file, written and synced; for a text that goes in place,
/// its space reserved (a device takes its text now); the run log opened,
/// locked and its space reserved. An APPEND output with no text is left
/// alone. On a failure everything made so far is removed.
OutputFailure prepareOutputs(OutputSet& outputs);

/// Puts every prepared text in place: the in-place texts, then the renames,
/// then the appends, each old file kept beside its new one. On a failure
/// every output already in place is taken back (rollBackOutputs) and the
/// rest dropped.
OutputFailure commitOutputs(OutputSet& outputs);

/// Takes back every committed output, each old file put back as it was (a
/// made file removed), and drops the outputs: for a failure after the
/// commit (standard output). An output that cannot be taken back says so
/// in its state.
void rollBackOutputs(OutputSet& outputs);

/// Ends a commit that stands: the old files kept for an undo are removed
/// and every descriptor closed.
void finishOutputs(OutputSet& outputs);

/// What became of an output of a run that failed (after dropOutputs or
/// rollBackOutputs).
OutputState stateOf(const OutputFile& file);

/// Gives up every output: the new files beside them removed, a run log this
/// run made removed again, every descriptor closed.
void dropOutputs(OutputSet& outputs);

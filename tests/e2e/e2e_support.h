#pragma once

// A small harness for end-to-end tests of the built program: runs it with
// redirected input and output, or in a detached tmux session of 80 x 25 whose
// screen can be read cell by cell (text and colours).

#include <string>
#include <vector>

namespace e2e {

/// The path of the built program.
const char* talvenBinary();
/// The program under test is built with the address sanitizer (these tests,
/// or TALVEN_E2E_SANITIZED=1 with TALVEN_E2E_BUILD naming its build).
bool programSanitized();
/// The directory of the example files.
const char* examplesDir();

/// A fresh empty directory under /tmp (named after tag); removed by nobody,
/// so a failing test leaves its files to look at.
std::string makeTempDir(const std::string& tag);
/// Writes bytes to path (replacing it).
void writeFile(const std::string& path, const std::string& bytes);
/// The bytes of path; empty when it cannot be read.
std::string readFile(const std::string& path);
/// True when path exists.
bool fileExists(const std::string& path);
/// The names in dir (without "." and ".."), sorted.
std::vector<std::string> directoryEntries(const std::string& dir);
/// Copies an example file (e.g. "example.dat") into dir under the same name.
void copyExample(const std::string& name, const std::string& dir);

/// What a redirected run left behind.
struct RunResult {
    int exitStatus = -1;  ///< exit status; 128 + n when killed by signal n; -1 on timeout
    std::string out;      ///< everything written to standard output
    std::string err;      ///< everything written to standard error
};

/// Runs the program in workDir with stdinBytes as standard input and both
/// outputs redirected to files. env holds extra "NAME=value" settings (a
/// bare "NAME" removes the variable). Kills the program after timeoutSeconds.
RunResult runRedirected(const std::string& stdinBytes, const std::string& workDir,
                        const std::vector<std::string>& env = {}, int timeoutSeconds = 60);

/// A run started with runRedirected's setting, not yet waited for.
struct StartedRun {
    int pid = -1;         ///< the program's process id
    std::string scratch;  ///< the directory of its standard input, output and error
};

/// Starts the program as runRedirected does, without waiting for it.
StartedRun startRedirected(const std::string& stdinBytes, const std::string& workDir,
                           const std::vector<std::string>& env = {});
/// Waits for a started run (killing it after timeoutSeconds) and collects it.
RunResult finishRedirected(const StartedRun& run, int timeoutSeconds = 60);

/// A gate in the program's write(2) (tests/support/write_gate.cpp, preloaded
/// through environment()): the first write to a file whose path contains the
/// name waits until open() is called, so a test acts while a report is
/// being written.
struct WriteGate {
    std::string dir;  ///< where the gate's marks are; set by environment()
    /// The settings for runRedirected that put the gate before writes to
    /// files whose path contains name.
    std::vector<std::string> environment(const std::string& name);
    /// True once the program waits at the gate; false after timeoutMs.
    bool waitUntilHeld(int timeoutMs = 10000);
    /// Lets the held write, and every later one, go through.
    void open();
};

/// Runs the program with arguments (after the program name) in workDir,
/// standard input from /dev/null and both outputs redirected to files, as a
/// script would run it. Kills the program after timeoutSeconds.
RunResult runWithArguments(const std::vector<std::string>& arguments, const std::string& workDir,
                           int timeoutSeconds = 60);

/// How startProgram starts the program.
struct Launch {
    std::vector<std::string> arguments;  ///< after the program name; none: the interactive program
    std::string input;                   ///< standard input (a file of answers)
    std::vector<std::string> env;        ///< as runRedirected
    /// As a user without special rights: root drops to nobody in the child,
    /// the program and any preloaded library copied where nobody may read.
    bool unprivileged = false;
    /// Where standard output goes (a device such as /dev/full); empty: a
    /// file that finishRedirected reads.
    std::string standardOutput;
};

/// Starts the program in workDir with standard input from launch.input and
/// both outputs redirected to files, without waiting (finishRedirected
/// collects it).
StartedRun startProgram(const Launch& launch, const std::string& workDir);

/// The path of the preloaded library that fails one call of the write path
/// (tests/support/fail_call.cpp).
const char* failCallLibrary();
/// The path of the preloaded library that puts one directory on a full
/// disk (tests/support/full_disk.cpp).
const char* fullDiskLibrary();
/// The settings for a run whose files with paths containing part stand on
/// a disk with freeBytes free.
/// With reservable false the disk cannot reserve space ahead (fallocate is
/// not supported there), so a write meets the full disk part-way.
std::vector<std::string> fullDiskEnvironment(const std::string& part, long long freeBytes = 0,
                                             bool reservable = true);

/// One cell of a captured pane. Colours are PC numbers (0..15 foreground,
/// 0..7 background, the SGR colours mapped back); -1 is the terminal default.
struct PaneCell {
    std::string text = " ";  ///< the character as UTF-8
    int foreground = -1;     ///< PC colour number, -1 default
    int background = -1;     ///< PC colour number, -1 default
};

/// A captured pane: cells[row - 1][column - 1] for rows 1..height.
struct PaneGrid {
    std::vector<std::vector<PaneCell>> cells;  ///< rows of cells, 1-based access via cell()
    /// The cell at a 1-based row and column (a blank default cell outside).
    const PaneCell& cell(int row, int column) const;
    /// The text of a 1-based row, trailing blanks kept.
    std::string rowText(int row) const;
};

/// Parses the output of `tmux capture-pane -p -e -N` into cells of the given
/// width and height.
PaneGrid parseCapturedPane(const std::string& captured, int width, int height);

/// The program running in a detached tmux session on its own server socket.
/// The pane runs a wrapper shell with job control (the program is the
/// foreground job, as under an interactive shell) that records `stty -g`
/// before and after the program and its exit status; the pane stays as the
/// program left it. A stopped program (Ctrl-Z) stays stopped until
/// resumeInForeground, which does what `fg` at a prompt does.
struct TmuxSession {
    std::string socket;    ///< tmux -L name, unique per session
    std::string workDir;   ///< the program's working directory
    std::string stateDir;  ///< where the wrapper writes its records
    int width = 80;        ///< pane columns
    int height = 25;       ///< pane rows
    /// Set before start: the pane's shell ignores SIGHUP, so that it outlives
    /// the terminal closed by kill and still records the exit status.
    bool outliveHangUp = false;

    TmuxSession() = default;
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;
    /// Kills this session (see kill) and takes other's place.
    TmuxSession& operator=(TmuxSession&& other) noexcept;
    /// Kills the session: no test leaves a tmux server or a pane's shell behind.
    ~TmuxSession();

    /// Starts the program in workDir at width x height. env as runRedirected.
    bool start(const std::string& directory, int columns = 80, int rows = 25,
               const std::vector<std::string>& env = {});
    /// Sends keys as tmux send-keys arguments (key names such as "Enter",
    /// "F2", "Escape", "C-c"); literal text is sent with sendText.
    void sendKeys(const std::vector<std::string>& keys);
    /// Sends text literally (send-keys -l).
    void sendText(const std::string& text);
    /// The pane as plain text, one line per row, trailing blanks removed.
    std::string capturePlain();
    /// The pane's cells with their colours.
    PaneGrid captureCells();
    /// Polls the pane until text appears (true) or timeoutMs passes (false).
    bool waitForText(const std::string& text, int timeoutMs = 10000);
    /// Waits for the program to end; its exit status, or -1 on timeout.
    int waitForExit(int timeoutMs = 10000);
    /// Waits until the program has stopped (SIGTSTP); false on timeout.
    bool waitForStop(int timeoutMs = 10000);
    /// `stty -g` of the pane's terminal while the program was stopped.
    std::string sttyWhileStopped();
    /// Continues a stopped program as the foreground job (like `fg`).
    void resumeInForeground();
    /// The program's process id (0 when not known yet).
    int programPid();
    /// `stty -g` of the pane's terminal before the program started.
    std::string sttyBefore();
    /// `stty -g` of the pane's terminal after the program ended.
    std::string sttyAfter();
    /// Kills the tmux server of this session: the terminal closes, as when
    /// its window is closed; the pane's shell goes with it (a program that
    /// outlives it is told by its terminal, a stopped one by the kernel).
    void kill();
    /// Runs tmux with the session's socket and the given arguments; returns
    /// its standard output.
    std::string tmux(const std::vector<std::string>& arguments);
};

/// Starts the program in dir and, past the title screen, answers the
/// dialogue's questions from the name of the data file on, each followed by
/// Enter.
void startAndAnswer(TmuxSession& session, const std::string& dir,
                    const std::vector<std::string>& answers);

/// From the Enter wait after the results: Enter, the classification
/// screen, Enter again; the program ends with status 0 and leaves the
/// terminal's settings as they were.
void endAtTheClassification(TmuxSession& session);

}  // namespace e2e

#include "e2e/e2e_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "support/address_sanitizer.h"

#ifndef TALVEN_BINARY
#define TALVEN_BINARY "talven"
#endif
#ifndef TALVEN_WRITE_GATE
#define TALVEN_WRITE_GATE "libtalven_write_gate.so"
#endif
#ifndef TALVEN_FULL_DISK
#define TALVEN_FULL_DISK "libtalven_full_disk.so"
#endif
#ifndef TALVEN_EXAMPLES_DIR
#define TALVEN_EXAMPLES_DIR "examples"
#endif

namespace e2e {

namespace {

void sleepMs(int ms) {
    timespec pause{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

long nowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

// Applies "NAME=value" (set) and "NAME" (unset) in the child before exec.
void applyEnvironment(const std::vector<std::string>& env) {
    for (const std::string& setting : env) {
        std::size_t equals = setting.find('=');
        if (equals == std::string::npos) {
            unsetenv(setting.c_str());
        } else {
            setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
        }
    }
}

std::vector<char*> argvOf(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    return argv;
}

// The exit status as a shell reports it: 128 + n for a death by signal n.
int shellStatus(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return -1;
}

// Waits for pid up to timeoutMs; kills it on timeout (status -1).
int waitWithTimeout(pid_t pid, int timeoutMs) {
    long deadline = nowMs() + timeoutMs;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (nowMs() > deadline) {
            ::kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        sleepMs(5);
    }
    return shellStatus(status);
}

// Runs a command with stdin from /dev/null and returns its standard output.
// The output goes through a file, not a pipe: a tmux server started by the
// command keeps the descriptors it inherited, so a pipe would never close.
std::string captureCommand(const std::vector<std::string>& arguments) {
    char path[] = "/tmp/talven-e2e-out-XXXXXX";
    int output = mkstemp(path);
    if (output < 0) {
        return "";
    }
    pid_t pid = fork();
    if (pid == 0) {
        int nullInput = open("/dev/null", O_RDWR);
        dup2(nullInput, 0);
        dup2(output, 1);
        dup2(nullInput, 2);
        std::vector<char*> argv = argvOf(arguments);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(output);
    waitWithTimeout(pid, 10000);
    std::string captured = readFile(path);
    unlink(path);
    return captured;
}

// In a forked child: standard input from inputPath, standard output and
// error into the files stdout and stderr of scratch, and workDir as the
// working directory (exit status 126 when it cannot be entered).
void redirectChild(const std::string& inputPath, const std::string& scratch,
                   const std::string& workDir) {
    int input = open(inputPath.c_str(), O_RDONLY);
    int output = open((scratch + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int error = open((scratch + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(input, 0);
    dup2(output, 1);
    dup2(error, 2);
    if (chdir(workDir.c_str()) != 0) {
        _exit(126);
    }
}

// Quotes a text for sh: single quotes, with ' written as '\''.
std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::string trimTrailingNewline(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

/// A file of the build under test: TALVEN_E2E_BUILD names another build
/// directory whose program and preload libraries are run instead of this
/// build's (CI runs these tests once more on a sanitized program so).
const char* builtFile(const char* ownPath, const char* name) {
    const char* other = std::getenv("TALVEN_E2E_BUILD");
    if (other == nullptr || *other == '\0') {
        return ownPath;
    }
    static const std::string program = std::string(other) + "/talven";
    static const std::string gate = std::string(other) + "/libtalven_write_gate.so";
    static const std::string full = std::string(other) + "/libtalven_full_disk.so";
    static const std::string fail = std::string(other) + "/libtalven_fail_call.so";
    const std::string wanted(name);
    return wanted == "talven" ? program.c_str()
           : wanted == "gate" ? gate.c_str()
           : wanted == "fail" ? fail.c_str()
                              : full.c_str();
}

}  // namespace

const char* talvenBinary() {
    return builtFile(TALVEN_BINARY, "talven");
}

bool programSanitized() {
    const char* sanitized = std::getenv("TALVEN_E2E_SANITIZED");
    return ADDRESS_SANITIZER || (sanitized != nullptr && std::string(sanitized) == "1");
}
const char* examplesDir() {
    return TALVEN_EXAMPLES_DIR;
}

std::string makeTempDir(const std::string& tag) {
    std::string pattern = "/tmp/talven-e2e-" + tag + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const char* made = mkdtemp(buffer.data());
    return made != nullptr ? std::string(made) : std::string();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
}

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

bool fileExists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

std::vector<std::string> directoryEntries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* listing = opendir(dir.c_str())) {
        while (const dirent* entry = readdir(listing)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(listing);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void copyExample(const std::string& name, const std::string& dir) {
    writeFile(dir + "/" + name, readFile(std::string(examplesDir()) + "/" + name));
}

StartedRun startRedirected(const std::string& stdinBytes, const std::string& workDir,
                           const std::vector<std::string>& env) {
    // Files instead of pipes: no deadlock however much the program writes.
    std::string scratch = makeTempDir("io");
    writeFile(scratch + "/stdin", stdinBytes);
    pid_t pid = fork();
    if (pid == 0) {
        redirectChild(scratch + "/stdin", scratch, workDir);
        applyEnvironment(env);
        execl(talvenBinary(), talvenBinary(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return StartedRun{pid, scratch};
}

RunResult finishRedirected(const StartedRun& run, int timeoutSeconds) {
    RunResult result;
    result.exitStatus = waitWithTimeout(run.pid, timeoutSeconds * 1000);
    result.out = readFile(run.scratch + "/stdout");
    result.err = readFile(run.scratch + "/stderr");
    return result;
}

RunResult runRedirected(const std::string& stdinBytes, const std::string& workDir,
                        const std::vector<std::string>& env, int timeoutSeconds) {
    return finishRedirected(startRedirected(stdinBytes, workDir, env), timeoutSeconds);
}

std::vector<std::string> WriteGate::environment(const std::string& name) {
    dir = makeTempDir("gate");
    // The sanitizers' runtime would refuse to come after a preloaded library.
    return {std::string("LD_PRELOAD=") + builtFile(TALVEN_WRITE_GATE, "gate"),
            "TALVEN_GATE_NAME=" + name, "TALVEN_GATE_DIR=" + dir,
            "ASAN_OPTIONS=verify_asan_link_order=0"};
}

bool WriteGate::waitUntilHeld(int timeoutMs) {
    const long deadline = nowMs() + timeoutMs;
    while (!fileExists(dir + "/held")) {
        if (nowMs() > deadline) {
            return false;
        }
        sleepMs(5);
    }
    return true;
}

void WriteGate::open() {
    writeFile(dir + "/open", "");
}

RunResult runWithArguments(const std::vector<std::string>& arguments, const std::string& workDir,
                           int timeoutSeconds) {
    std::string scratch = makeTempDir("io");
    pid_t pid = fork();
    if (pid == 0) {
        redirectChild("/dev/null", scratch, workDir);
        std::vector<std::string> command = {talvenBinary()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv = argvOf(command);
        execv(talvenBinary(), argv.data());
        _exit(127);
    }
    return finishRedirected(StartedRun{pid, scratch}, timeoutSeconds);
}

namespace {

/// The unprivileged user a root test run drops to.
constexpr uid_t NOBODY = 65534;

/// A copy of path in dir that everyone may read and run.
std::string sharedCopy(const std::string& path, const std::string& dir) {
    const std::string copy = dir + "/" + path.substr(path.find_last_of('/') + 1);
    writeFile(copy, readFile(path));
    chmod(copy.c_str(), 0755);
    return copy;
}

}  // namespace

StartedRun startProgram(const Launch& launch, const std::string& workDir) {
    const std::string scratch = makeTempDir("io");
    writeFile(scratch + "/stdin", launch.input);
    std::string program = talvenBinary();
    std::vector<std::string> env = launch.env;
    if (launch.unprivileged) {
        // The build tree may lie below a directory that only root can enter.
        chmod(scratch.c_str(), 0755);
        program = sharedCopy(program, scratch);
        for (std::string& setting : env) {
            if (setting.rfind("LD_PRELOAD=", 0) == 0) {
                setting = "LD_PRELOAD=" + sharedCopy(setting.substr(11), scratch);
            }
        }
    }
    std::vector<std::string> command = {program};
    command.insert(command.end(), launch.arguments.begin(), launch.arguments.end());
    const pid_t pid = fork();
    if (pid == 0) {
        redirectChild(scratch + "/stdin", scratch, workDir);
        if (!launch.standardOutput.empty()) {
            const int output = open(launch.standardOutput.c_str(), O_WRONLY);
            dup2(output, 1);
        }
        applyEnvironment(env);
        if (launch.unprivileged && geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0)) {
            _exit(125);
        }
        std::vector<char*> argv = argvOf(command);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return StartedRun{pid, scratch};
}

const char* failCallLibrary() {
    return builtFile(TALVEN_FAIL_CALL, "fail");
}

const char* fullDiskLibrary() {
    return builtFile(TALVEN_FULL_DISK, "full");
}

std::vector<std::string> fullDiskEnvironment(const std::string& part, long long freeBytes,
                                             bool reservable) {
    return {std::string("LD_PRELOAD=") + fullDiskLibrary(), "TALVEN_FULL_NAME=" + part,
            "TALVEN_FULL_FREE=" + std::to_string(freeBytes),
            std::string("TALVEN_FULL_RESERVES=") + (reservable ? "1" : "0"),
            "ASAN_OPTIONS=verify_asan_link_order=0"};
}

const PaneCell& PaneGrid::cell(int row, int column) const {
    static const PaneCell outside;
    if (row < 1 || row > static_cast<int>(cells.size())) {
        return outside;
    }
    const std::vector<PaneCell>& line = cells[row - 1];
    if (column < 1 || column > static_cast<int>(line.size())) {
        return outside;
    }
    return line[column - 1];
}

std::string PaneGrid::rowText(int row) const {
    std::string text;
    if (row >= 1 && row <= static_cast<int>(cells.size())) {
        for (const PaneCell& c : cells[row - 1]) {
            text += c.text;
        }
    }
    return text;
}

namespace {

// SGR colour index in ANSI order (0 black, 1 red, 2 green, 3 yellow, 4 blue,
// 5 magenta, 6 cyan, 7 white) to the PC palette order (1 blue, 4 red, ...).
int pcFromAnsi(int ansi) {
    static const int PC[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    if (ansi < 8) {
        return PC[ansi];
    }
    return ansi < 16 ? PC[ansi - 8] + 8 : ansi;
}

struct SgrState {
    int foreground = -1;
    int background = -1;
};

// Applies the parameters of one ESC [ ... m.
void applySgr(const std::vector<int>& parameters, SgrState& state) {
    if (parameters.empty()) {
        state = SgrState{};
    }
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        int p = parameters[i];
        if (p == 0) {
            state = SgrState{};
        } else if (p >= 30 && p <= 37) {
            state.foreground = pcFromAnsi(p - 30);
        } else if (p >= 90 && p <= 97) {
            state.foreground = pcFromAnsi(p - 90 + 8);
        } else if (p == 39) {
            state.foreground = -1;
        } else if (p >= 40 && p <= 47) {
            state.background = pcFromAnsi(p - 40);
        } else if (p >= 100 && p <= 107) {
            state.background = pcFromAnsi(p - 100 + 8);
        } else if (p == 49) {
            state.background = -1;
        } else if ((p == 38 || p == 48) && i + 2 < parameters.size() && parameters[i + 1] == 5) {
            (p == 38 ? state.foreground : state.background) = pcFromAnsi(parameters[i + 2]);
            i += 2;
        }
    }
}

// Length of the UTF-8 character that starts with lead.
std::size_t utf8Length(unsigned char lead) {
    if (lead < 0xC0) {
        return 1;
    }
    if (lead < 0xE0) {
        return 2;
    }
    return lead < 0xF0 ? 3 : 4;
}

// Reads one CSI sequence at text[i] (just after ESC [); returns the index
// after it and, for SGR, applies it.
std::size_t consumeCsi(const std::string& text, std::size_t i, SgrState& state) {
    std::vector<int> parameters;
    int current = 0;
    bool any = false;
    while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) ||
                               text[i] == ';' || text[i] == ':')) {
        if (text[i] == ';' || text[i] == ':') {
            parameters.push_back(current);
            current = 0;
            any = false;
        } else {
            current = current * 10 + (text[i] - '0');
            any = true;
        }
        ++i;
    }
    if (any || !parameters.empty()) {
        parameters.push_back(current);
    }
    if (i < text.size() && text[i] == 'm') {
        applySgr(parameters, state);
    }
    return i + 1;
}

}  // namespace

PaneGrid parseCapturedPane(const std::string& captured, int width, int height) {
    PaneGrid grid;
    grid.cells.assign(height, std::vector<PaneCell>());
    SgrState state;
    int row = 0;
    std::size_t i = 0;
    while (i < captured.size() && row < height) {
        unsigned char c = static_cast<unsigned char>(captured[i]);
        if (c == '\n') {
            ++row;
            ++i;
        } else if (c == 0x1B && i + 1 < captured.size() && captured[i + 1] == '[') {
            i = consumeCsi(captured, i + 2, state);
        } else if (c == 0x1B) {
            i += 2;  // a two-byte escape (character set selection): no cell
        } else {
            std::size_t length = utf8Length(c);
            grid.cells[row].push_back(
                PaneCell{captured.substr(i, length), state.foreground, state.background});
            i += length;
        }
    }
    for (std::vector<PaneCell>& line : grid.cells) {
        line.resize(width);
    }
    return grid;
}

std::string TmuxSession::tmux(const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {"tmux", "-L", socket, "-f", stateDir + "/tmux.conf"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return captureCommand(command);
}

namespace {

// The pane's shell, written as a script: job control on (the program gets
// its own process group, as under an interactive shell, so Ctrl-C and Ctrl-Z
// reach it alone and a stop really stops it); the terminal modes before and
// after; the exit status; a stopped program is resumed with fg once the test
// asks for it.
std::string wrapperScript(const std::string& stateDir, bool outliveHangUp) {
    // The waits end with the test's process (@T@), so that no shell or tmux
    // server is left behind by a test that was killed: the wait for its word
    // to continue a stopped program, and the last one.
    std::string script = R"(echo $$ > @D@/wrapper-pid
set -m
stty -g > @D@/stty-before
@LAUNCH@
s=$?
while [ "$s" -eq 148 ]; do
  stty -g > @D@/stty-stopped
  : > @D@/stopped
  while [ ! -e @D@/continue ] && kill -0 @T@ 2> /dev/null; do sleep 0.02; done
  rm -f @D@/continue @D@/stopped
  fg > /dev/null
  s=$?
done
echo $s > @D@/status.tmp
stty -g > @D@/stty-after
mv @D@/status.tmp @D@/status
while kill -0 @T@ 2> /dev/null; do sleep 1; done
)";
    // A shell that ignores the hang-up lives on after the terminal has gone,
    // so that it can record how the program ended (the program itself is
    // told of the hang-up by its terminal alone). A subshell records it: the
    // job-control shell gives up when it cannot take the closed terminal back.
    const std::string launch =
        outliveHangUp ? "trap '' HUP\n(sh @D@/launch.sh; s=$?; echo $s > @D@/status.tmp; "
                        "mv @D@/status.tmp @D@/status; exit $s)"
                      : "sh @D@/launch.sh";
    script.replace(script.find("@LAUNCH@"), 8, launch);
    const std::string test = std::to_string(getpid());
    for (std::size_t at = script.find("@T@"); at != std::string::npos;
         at = script.find("@T@", at + test.size())) {
        script.replace(at, 3, test);
    }
    // The last wait keeps the pane as the program left it until the session
    // is killed (tmux's own remain-on-exit would scroll a notice in).
    const std::string quoted = shellQuote(stateDir);
    for (std::size_t at = script.find("@D@"); at != std::string::npos;
         at = script.find("@D@", at + quoted.size())) {
        script.replace(at, 3, quoted);
    }
    return script;
}

// Records the program's pid, then becomes the program.
std::string launchScript(const std::string& stateDir, const std::vector<std::string>& env) {
    std::string unsets = "-u NO_COLOR";
    std::string settings = "LC_ALL=C.UTF-8 TERM=xterm-256color";
    for (const std::string& setting : env) {
        if (setting.find('=') == std::string::npos) {
            unsets += " -u " + setting;
        } else {
            settings += " " + shellQuote(setting);
        }
    }
    return "echo $$ > " + shellQuote(stateDir + "/pid") + "\nexec env " + unsets + " " + settings +
           " " + shellQuote(talvenBinary()) + "\n";
}

}  // namespace

bool TmuxSession::start(const std::string& directory, int columns, int rows,
                        const std::vector<std::string>& env) {
    static std::atomic<int> serial{0};
    workDir = directory;
    width = columns;
    height = rows;
    stateDir = makeTempDir("tmux");
    socket = "talven-e2e-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
    // No status line: the pane gets all rows.
    writeFile(stateDir + "/tmux.conf", "set -g status off\nset -g history-limit 0\n");
    writeFile(stateDir + "/wrapper.sh", wrapperScript(stateDir, outliveHangUp));
    writeFile(stateDir + "/launch.sh", launchScript(stateDir, env));
    // On a busy machine a new server now and then never runs its pane's
    // command; the pane's shell writes the program's pid first thing, so a
    // session without it after a while is started afresh, once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        tmux({"new-session", "-d", "-s", "talven", "-x", std::to_string(columns), "-y",
              std::to_string(rows), "-c", directory, "sh " + shellQuote(stateDir + "/wrapper.sh")});
        const long deadline = nowMs() + 10000;
        while (!fileExists(stateDir + "/pid") && nowMs() < deadline) {
            sleepMs(10);
        }
        if (fileExists(stateDir + "/pid")) {
            return !tmux({"list-sessions"}).empty();
        }
        tmux({"kill-server"});
    }
    return false;
}

bool TmuxSession::waitForStop(int timeoutMs) {
    long deadline = nowMs() + timeoutMs;
    while (!fileExists(stateDir + "/stopped")) {
        if (nowMs() > deadline) {
            return false;
        }
        sleepMs(20);
    }
    return true;
}

std::string TmuxSession::sttyWhileStopped() {
    return trimTrailingNewline(readFile(stateDir + "/stty-stopped"));
}

void TmuxSession::resumeInForeground() {
    writeFile(stateDir + "/continue", "");
}

void TmuxSession::sendKeys(const std::vector<std::string>& keys) {
    std::vector<std::string> arguments = {"send-keys", "-t", "talven"};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    tmux(arguments);
}

void TmuxSession::sendText(const std::string& text) {
    tmux({"send-keys", "-t", "talven", "-l", text});
}

std::string TmuxSession::capturePlain() {
    return tmux({"capture-pane", "-p", "-t", "talven"});
}

PaneGrid TmuxSession::captureCells() {
    return parseCapturedPane(tmux({"capture-pane", "-p", "-e", "-N", "-t", "talven"}), width,
                             height);
}

bool TmuxSession::waitForText(const std::string& text, int timeoutMs) {
    long deadline = nowMs() + timeoutMs;
    while (capturePlain().find(text) == std::string::npos) {
        if (nowMs() > deadline) {
            return false;
        }
        sleepMs(20);
    }
    return true;
}

int TmuxSession::waitForExit(int timeoutMs) {
    long deadline = nowMs() + timeoutMs;
    while (!fileExists(stateDir + "/status")) {
        if (nowMs() > deadline) {
            return -1;
        }
        sleepMs(20);
    }
    return std::atoi(readFile(stateDir + "/status").c_str());
}

int TmuxSession::programPid() {
    long deadline = nowMs() + 5000;
    while (trimTrailingNewline(readFile(stateDir + "/pid")).empty() && nowMs() < deadline) {
        sleepMs(10);
    }
    return std::atoi(readFile(stateDir + "/pid").c_str());
}

std::string TmuxSession::sttyBefore() {
    return trimTrailingNewline(readFile(stateDir + "/stty-before"));
}

std::string TmuxSession::sttyAfter() {
    return trimTrailingNewline(readFile(stateDir + "/stty-after"));
}

// The pane's shell leads its own process group; a shell that ignores the
// hang-up (outliveHangUp, and its last sleep) would outlive the server.
void TmuxSession::kill() {
    if (!socket.empty()) {
        tmux({"kill-server"});
        socket.clear();
        const int wrapper = std::atoi(readFile(stateDir + "/wrapper-pid").c_str());
        if (wrapper > 1) {
            ::kill(-wrapper, SIGKILL);
        }
    }
}

TmuxSession& TmuxSession::operator=(TmuxSession&& other) noexcept {
    if (this != &other) {
        kill();
        socket = std::move(other.socket);
        workDir = std::move(other.workDir);
        stateDir = std::move(other.stateDir);
        width = other.width;
        height = other.height;
        outliveHangUp = other.outliveHangUp;
        other.socket.clear();
    }
    return *this;
}

TmuxSession::~TmuxSession() {
    kill();
}

void startAndAnswer(TmuxSession& session, const std::string& dir,
                    const std::vector<std::string>& answers) {
    ASSERT_TRUE(session.start(dir));
    ASSERT_TRUE(session.waitForText("Press any key to continue...")) << session.capturePlain();
    session.sendKeys({"Space"});
    ASSERT_TRUE(session.waitForText("Name of file with data")) << session.capturePlain();
    for (const std::string& answer : answers) {
        session.sendText(answer);
        session.sendKeys({"Enter"});
    }
}

void endAtTheClassification(TmuxSession& session) {
    session.sendKeys({"Enter"});
    ASSERT_TRUE(session.waitForText("Probability case belongs to")) << session.capturePlain();
    session.sendKeys({"Enter"});
    EXPECT_EQ(session.waitForExit(), 0);
    EXPECT_EQ(session.sttyAfter(), session.sttyBefore());
}

}  // namespace e2e

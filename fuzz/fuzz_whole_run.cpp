// A whole run in-process: the input is split at the first two separator
// lines into a data file, a constraint file and the typed answers. The two
// files are written into a private temporary directory, which is the current
// directory of the run; the answers become the key script (with "/" taken
// out, so every name typed stays inside that directory). The run ends by its
// normal end or the dialogue's quiet end, where runProgram returns, or by the
// error stop, taken over by a handler that unwinds back here; a pass limit
// bounds the loop.
// Checked: only the refusals that data and answers can cause, no file left
// open, and no non-number text in any file the run wrote.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/program_driver.h"
#include "console/keyboard.h"
#include "console/sequential_file.h"
#include "fuzz_support.h"

namespace {

/// Passes after which the loop ends as if Esc had been pressed: far more
/// than the example needs (42), yet each input stays quick.
constexpr int PASS_LIMIT = 200;

constexpr std::string_view SEPARATOR = "\n====\n";
constexpr const char* DATA_FILE = "data.txt";
constexpr const char* CONSTRAINT_FILE = "con.txt";

std::string workDirectory;

void removeWorkFiles() {
    DIR* directory = opendir(".");
    FUZZ_CHECK(directory != nullptr);
    while (dirent* entry = readdir(directory)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            unlink(name.c_str());
        }
    }
    closedir(directory);
}

void removeWorkDirectory() {
    if (!workDirectory.empty() && chdir(workDirectory.c_str()) == 0) {
        removeWorkFiles();
        if (chdir("/") == 0) {
            rmdir(workDirectory.c_str());
        }
    }
}

void writeWorkFile(const char* name, std::string_view contents) {
    const int descriptor = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    FUZZ_CHECK(descriptor >= 0);
    FUZZ_CHECK(write(descriptor, contents.data(), contents.size()) ==
               static_cast<ssize_t>(contents.size()));
    close(descriptor);
}

std::string readWorkFile(const char* name) {
    std::string contents;
    const int descriptor = open(name, O_RDONLY);
    if (descriptor < 0) {
        return contents;
    }
    char chunk[4096];
    ssize_t got;
    while ((got = read(descriptor, chunk, sizeof chunk)) > 0) {
        contents.append(chunk, static_cast<std::size_t>(got));
    }
    close(descriptor);
    return contents;
}

int openDescriptors() {
    int count = 0;
    DIR* directory = opendir("/proc/self/fd");
    FUZZ_CHECK(directory != nullptr);
    while (readdir(directory) != nullptr) {
        ++count;
    }
    closedir(directory);
    return count;
}

/// The renderings of a value that is not a number ("%NaN", "%Inf",
/// "%-Inf"); "Inf" alone would match the report's own words.
bool holdsNonNumberText(std::string_view text) {
    return text.find("NaN") != std::string_view::npos ||
           text.find("%Inf") != std::string_view::npos ||
           text.find("%-Inf") != std::string_view::npos;
}

/// The text with its NUL bytes left out, as the file reader takes it.
std::string withoutNuls(std::string_view text) {
    std::string kept;
    for (char c : text) {
        if (c != '\0') {
            kept += c;
        }
    }
    return kept;
}

/// Errors that arbitrary files and answers can cause; the others (too many
/// files, a file used in the wrong mode) would mean a record left open.
bool isExpectedStop(RunTimeError error) {
    return error != RunTimeError::TOO_MANY_FILES && error != RunTimeError::BAD_FILE_MODE &&
           error != RunTimeError::DISK_FULL && error != RunTimeError::DEVICE_IO_ERROR;
}

/// Every file the run wrote: none may show a value that is not a number.
void checkWrittenFiles(std::string_view data, std::string_view constraints) {
    DIR* directory = opendir(".");
    FUZZ_CHECK(directory != nullptr);
    while (dirent* entry = readdir(directory)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const std::string contents = readWorkFile(name.c_str());
        if ((name == DATA_FILE && contents == data) ||
            (name == CONSTRAINT_FILE && contents == constraints)) {
            continue;
        }
        if (holdsNonNumberText(contents)) {
            std::fprintf(stderr, "non-number text in %s:\n%s\n", name.c_str(), contents.c_str());
            std::abort();
        }
    }
    closedir(directory);
}

std::string_view nextPart(std::string_view& rest) {
    const std::size_t at = rest.find(SEPARATOR);
    if (at == std::string_view::npos) {
        const std::string_view part = rest;
        rest = {};
        return part;
    }
    const std::string_view part = rest.substr(0, at);
    rest.remove_prefix(at + SEPARATOR.size());
    return part;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietStandardStreams();
    char name[] = "/tmp/talven-fuzz-XXXXXX";
    FUZZ_CHECK(mkdtemp(name) != nullptr);
    workDirectory = name;
    FUZZ_CHECK(chdir(name) == 0);
    std::atexit(removeWorkDirectory);
    setErrorStopHandler(fuzz::throwErrorStop);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(bytes), size);
    const std::string_view data = nextPart(rest);
    const std::string_view constraints = nextPart(rest);
    std::string answers(rest);
    for (char& c : answers) {
        if (c == '/') {
            c = '_';
        }
    }
    removeWorkFiles();
    writeWorkFile(DATA_FILE, data);
    writeWorkFile(CONSTRAINT_FILE, constraints);

    const int descriptorsBefore = openDescriptors();
    resetRun();
    setKeyScript(answers);
    try {
        RunOptions options;
        options.maxPasses = PASS_LIMIT;
        FUZZ_CHECK(runProgram(options) == 0);
    } catch (const fuzz::ErrorStop& stop) {
        FUZZ_CHECK(isExpectedStop(stop.error));
        closeAllFiles(false);
    }
    FUZZ_CHECK(openDescriptors() == descriptorsBefore);
    // The reader drops NUL bytes, so "%I", NULs and "nf" in a title become
    // the user's own "%Inf" in the report and the log.
    if (!holdsNonNumberText(withoutNuls(data)) && !holdsNonNumberText(constraints) &&
        !holdsNonNumberText(answers)) {
        checkWrittenFiles(data, constraints);
    }
    resetRun();
    return 0;
}

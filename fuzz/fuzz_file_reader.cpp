// The line and number readers over arbitrary file bytes. The bytes are put
// in an in-memory file opened by its /proc path, so no disk is touched. The
// first byte chooses the precision of each number, the second which reads
// are whole lines; the rest is the file.

#include <sys/mman.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/sequential_file.h"
#include "fuzz_support.h"

namespace {

/// Reads after the title line: enough to cross several lines and buffers.
constexpr int READS = 20;

int memoryFile = -1;
std::string memoryFilePath;

bool isExpectedRefusal(RunTimeError error) {
    return error == RunTimeError::NOT_A_NUMBER || error == RunTimeError::OVERFLOW ||
           error == RunTimeError::MISSING_NUMBER || error == RunTimeError::INPUT_PAST_END_OF_FILE;
}

/// A line read, or a refusal a file's bytes may earn; false when refused.
bool checkLine(const Reading<std::string>& line) {
    if (!line.ok()) {
        FUZZ_CHECK(isExpectedRefusal(*line.failure.error));
        return false;
    }
    for (char c : line.value) {
        // Line ends, the end marker and dropped zero bytes never reach a line.
        FUZZ_CHECK(c != '\r' && c != '\n' && c != '\0' && c != '\x1a');
    }
    return true;
}

/// A number read, or a refusal a file's bytes may earn; false when refused.
bool checkNumber(const Reading<double>& number, NumberPrecision precision,
                 const SequentialFile& file, long lineEnds) {
    if (!number.ok()) {
        FUZZ_CHECK(isExpectedRefusal(*number.failure.error));
        return false;
    }
    FUZZ_CHECK(std::isfinite(number.value));
    if (precision == NumberPrecision::SINGLE) {
        FUZZ_CHECK(static_cast<double>(static_cast<float>(number.value)) == number.value);
    }
    FUZZ_CHECK(file.numberLine >= 1 && file.numberLine <= lineEnds + 1);
    return true;
}

long countLineEnds(const std::uint8_t* bytes, std::size_t size) {
    long count = 0;
    for (std::size_t i = 0; i < size; ++i) {
        count += bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 == size || bytes[i + 1] != '\n'));
    }
    return count;
}

/// The title, then the reads the first two bytes chose, up to the first
/// refusal.
void readFile(SequentialFile& file, unsigned precisions, unsigned lineReads, long lineEnds) {
    FUZZ_CHECK(openSequentialFileOrFailure(file, memoryFilePath, FileMode::READ).ok());
    bool reading = checkLine(readLineOrFailure(file));
    for (int i = 0; i < READS && reading; ++i) {
        if ((lineReads >> (i % 8)) & 1u) {
            reading = checkLine(readLineOrFailure(file));
            continue;
        }
        const NumberPrecision precision =
            (precisions >> (i % 8)) & 1u ? NumberPrecision::DOUBLE : NumberPrecision::SINGLE;
        reading = checkNumber(readNumberOrFailure(file, precision), precision, file, lineEnds);
    }
    closeFile(file);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietStandardStreams();
    memoryFile = memfd_create("talven-fuzz", 0);
    FUZZ_CHECK(memoryFile >= 0);
    memoryFilePath = "/proc/self/fd/" + std::to_string(memoryFile);
    // The readers refuse bad bytes as values: no input may reach the stop.
    setErrorStopHandler(fuzz::abortOnErrorStop);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::uint8_t* bytes = data + 2;
    const std::size_t length = size - 2;
    FUZZ_CHECK(ftruncate(memoryFile, 0) == 0);
    FUZZ_CHECK(pwrite(memoryFile, bytes, length, 0) == static_cast<ssize_t>(length));
    SequentialFile file;
    readFile(file, data[0], data[1], countLineEnds(bytes, length));
    FUZZ_CHECK(file.descriptor < 0);
    return 0;
}

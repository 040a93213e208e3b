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

void checkLine(const std::string& line) {
    for (char c : line) {
        // Line ends, the end marker and dropped zero bytes never reach a line.
        FUZZ_CHECK(c != '\r' && c != '\n' && c != '\0' && c != '\x1a');
    }
}

void checkNumber(double value, NumberPrecision precision, const SequentialFile& file,
                 long lineEnds) {
    FUZZ_CHECK(std::isfinite(value));
    if (precision == NumberPrecision::SINGLE) {
        FUZZ_CHECK(static_cast<double>(static_cast<float>(value)) == value);
    }
    FUZZ_CHECK(file.numberLine >= 1 && file.numberLine <= lineEnds + 1);
}

long countLineEnds(const std::uint8_t* bytes, std::size_t size) {
    long count = 0;
    for (std::size_t i = 0; i < size; ++i) {
        count += bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 == size || bytes[i + 1] != '\n'));
    }
    return count;
}

void readFile(SequentialFile& file, unsigned precisions, unsigned lineReads, long lineEnds) {
    openSequentialFile(file, memoryFilePath, FileMode::READ);
    checkLine(readLine(file));
    for (int i = 0; i < READS; ++i) {
        if ((lineReads >> (i % 8)) & 1u) {
            checkLine(readLine(file));
            continue;
        }
        const NumberPrecision precision =
            (precisions >> (i % 8)) & 1u ? NumberPrecision::DOUBLE : NumberPrecision::SINGLE;
        checkNumber(readNumber(file, precision), precision, file, lineEnds);
    }
    closeFile(file);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietStandardStreams();
    memoryFile = memfd_create("talven-fuzz", 0);
    FUZZ_CHECK(memoryFile >= 0);
    memoryFilePath = "/proc/self/fd/" + std::to_string(memoryFile);
    setErrorStopHandler(fuzz::throwErrorStop);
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
    // The record lives outside the try block: the error stop's unwinding must
    // not end its life while it is still registered as open.
    SequentialFile file;
    try {
        readFile(file, data[0], data[1], countLineEnds(bytes, length));
    } catch (const fuzz::ErrorStop& stop) {
        FUZZ_CHECK(isExpectedRefusal(stop.error));
        closeAllFiles(false);
    }
    FUZZ_CHECK(file.descriptor < 0);
    return 0;
}

#include "console/sequential_file.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "console/file_identity.h"
#include "console/file_registry.h"
#include "console/keyboard.h"
#include "console/run_time_error.h"
#include "console/screen_grid.h"
#include "support/error_stop.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

// The error stop, taken over: the report travels up as an exception so the
// test can look at it (destructors of the reader's locals still run).
struct StopReport {
    RunTimeError error;
    ErrorContext context;
};

void throwStop(RunTimeError error, const ErrorContext& context) {
    throw StopReport{error, context};
}

// A literal with its NUL bytes kept.
template <std::size_t N>
std::string bytes(const char (&text)[N]) {
    return std::string(text, N - 1);
}

// Every test works in a fresh directory of its own, with short file names
// as a user would type them.
class SequentialFileTest : public ScratchDirectoryTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(enterScratchDirectory("/tmp/talven_file_test_XXXXXX"));
        resetConsole();
        setKeyScript("");
        setErrorStopHandler(throwStop);
    }

    void TearDown() override {
        closeAllFiles(false);
        setErrorStopHandler(nullptr);
        clearKeyScript();
        leaveScratchDirectory();
    }

    // The two lines of the error stop (the message, the place), or
    // "no stop" when the action ran through.
    static std::string stopMessage(const std::function<void()>& action) {
        try {
            action();
        } catch (const StopReport& report) {
            return runTimeErrorLine(report.error, report.context) + "\n" +
                   runTimeErrorPlace(report.context);
        }
        return "no stop";
    }

    // The next number, which the test expects to be read.
    static double numberOf(SequentialFile& file, NumberPrecision precision) {
        const Reading<double> reading = readNumberOrFailure(file, precision);
        EXPECT_TRUE(reading.ok()) << errorStopOf(reading);
        return reading.value;
    }

    // The next line, which the test expects to be read.
    static std::string lineOf(SequentialFile& file, std::size_t keep = std::string::npos) {
        const Reading<std::string> reading = readLineOrFailure(file, keep);
        EXPECT_TRUE(reading.ok()) << errorStopOf(reading);
        return reading.value;
    }

    // Opens as many files as the registry holds, then one more: the stop
    // message of the last open.
    std::string openOneMoreThanTheRegistryHolds() {
        put("a.txt", "1");
        for (SequentialFile& open : many) {
            openSequentialFile(open, "a.txt", FileMode::READ);
        }
        return stopMessage([&] { openSequentialFile(file, "a.txt", FileMode::READ); });
    }

    SequentialFile file;
    SequentialFile other;
    SequentialFile many[MAX_OPEN_FILES];
};

// ---- Reading numbers -------------------------------------------------

struct NumberCase {
    const char* description;
    std::string content;         // bytes of counts.dat
    NumberPrecision precision;   // precision asked for
    std::vector<double> values;  // what the reads yield, in order
    std::string stop;            // the report of the read after the last value
};

void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << c.description;
}

class ReadNumberTest : public SequentialFileTest, public testing::WithParamInterface<NumberCase> {};

TEST_P(ReadNumberTest, ReadsValuesThenStops) {
    const NumberCase& c = GetParam();
    put("counts.dat", c.content);
    openSequentialFile(file, "counts.dat", FileMode::READ);
    for (double expected : c.values) {
        EXPECT_EQ(numberOf(file, c.precision), expected);
    }
    EXPECT_EQ(errorStopOf(readNumberOrFailure(file, c.precision)), c.stop);
}

constexpr NumberPrecision DOUBLE = NumberPrecision::DOUBLE;
constexpr NumberPrecision SINGLE = NumberPrecision::SINGLE;
const std::string END = "Input past end of file\nin counts.dat";

INSTANTIATE_TEST_SUITE_P(
    Separators, ReadNumberTest,
    testing::Values(
        NumberCase{"unix lines", "30 20 15\n20 15", DOUBLE, {30, 20, 15, 20, 15}, END},
        NumberCase{"dos lines", "12,  7\r\n3\r\n", DOUBLE, {12, 7, 3}, END},
        NumberCase{"old mac lines", "1\r2\r3\r", DOUBLE, {1, 2, 3}, END},
        NumberCase{"commas blanks line ends", "1,2 3\n4", DOUBLE, {1, 2, 3, 4}, END},
        NumberCase{"tabs separate", "1\t2\t\t3", DOUBLE, {1, 2, 3}, END},
        NumberCase{"blank lines hold no number", "1\n\n  \n\t\r\n\r\n2\n\n", DOUBLE, {1, 2}, END},
        NumberCase{"comma at a line end", "1,\n2,\r\n", DOUBLE, {1, 2}, END},
        NumberCase{"commas on two lines", "1,\n,2", DOUBLE, {1, 2}, END},
        NumberCase{"ctrl-z ends the file", "1 2\x1a 3\n4", DOUBLE, {1, 2}, END},
        NumberCase{"nul bytes dropped",
                   bytes("1\0"
                         "2 \0"
                         "3"),
                   DOUBLE,
                   {12, 3},
                   END},
        NumberCase{"empty file", "", DOUBLE, {}, END},
        NumberCase{"number forms",
                   "&H1F &O17 2.5D1 1e2 7# -.5 +3",
                   DOUBLE,
                   {31, 15, 25, 100, 7, -0.5, 3},
                   END},
        NumberCase{"single precision", "0.1", SINGLE, {static_cast<double>(0.1f)}, END}));

INSTANTIATE_TEST_SUITE_P(
    Refusals, ReadNumberTest,
    testing::Values(
        NumberCase{
            "two commas", "1,,2", DOUBLE, {1}, "Missing number: \",,\"\nin counts.dat, line 1"},
        NumberCase{"two commas with blanks",
                   "1\n2 , \t, 3",
                   DOUBLE,
                   {1, 2},
                   "Missing number: \", \t,\"\nin counts.dat, line 2"},
        NumberCase{"word", "5 abc 6", DOUBLE, {5}, "Not a number: \"abc\"\nin counts.dat, line 1"},
        NumberCase{"digits and letters",
                   "30 20\r\n15\r\n12abc",
                   DOUBLE,
                   {30, 20, 15},
                   "Not a number: \"12abc\"\nin counts.dat, line 3"},
        NumberCase{"after blank lines",
                   "\n\n\n1.2.3",
                   DOUBLE,
                   {},
                   "Not a number: \"1.2.3\"\nin counts.dat, line 4"},
        NumberCase{"old mac line count",
                   "1\r2\r\rnan",
                   DOUBLE,
                   {1, 2},
                   "Not a number: \"nan\"\nin counts.dat, line 4"},
        NumberCase{"inf", "inf", DOUBLE, {}, "Not a number: \"inf\"\nin counts.dat, line 1"},
        NumberCase{"c hex", "0x1F", DOUBLE, {}, "Not a number: \"0x1F\"\nin counts.dat, line 1"},
        NumberCase{
            "single overflow", "1 1e39", SINGLE, {1}, "Overflow: \"1e39\"\nin counts.dat, line 1"},
        NumberCase{"double keeps 1e39", "1e39", DOUBLE, {1e39}, END},
        NumberCase{"double overflow",
                   "1\n-1D309",
                   DOUBLE,
                   {1},
                   "Overflow: \"-1D309\"\nin counts.dat, line 2"},
        NumberCase{"underflow is zero", "1e-400", DOUBLE, {0}, END}));

TEST_F(SequentialFileTest, NumbersAcrossChunksKeepTheirLines) {
    // Line ends fall on every byte offset of the chunk boundaries, CR LF
    // split between two reads included.
    std::string content;
    const int count = 3 * FILE_BUFFER_SIZE / 4;
    for (int k = 1; k <= count; ++k) {
        content += std::to_string(k % 10) + (k % 2 == 0 ? "\r\n" : "\n");
    }
    put("counts.dat", content + "x");
    openSequentialFile(file, "counts.dat", FileMode::READ);
    for (int k = 1; k <= count; ++k) {
        ASSERT_EQ(numberOf(file, DOUBLE), k % 10) << "number " << k;
    }
    EXPECT_EQ(errorStopOf(readNumberOrFailure(file, DOUBLE)),
              "Not a number: \"x\"\nin counts.dat, line " + std::to_string(count + 1));
}

// ---- Reading lines ---------------------------------------------------

TEST_F(SequentialFileTest, ReadLineTakesEveryLineEndAndKeepsTheText) {
    put("data.txt", bytes("  Run 1, first sample\r\nunix\nold mac\r\r\nn\0ul\x1a"
                          "after"));
    openSequentialFile(file, "data.txt", FileMode::READ);
    EXPECT_EQ(lineOf(file), "  Run 1, first sample");
    EXPECT_EQ(lineOf(file), "unix");
    EXPECT_EQ(lineOf(file), "old mac");
    EXPECT_EQ(lineOf(file), "");
    EXPECT_EQ(file.line, 5);
    EXPECT_EQ(lineOf(file), "nul");
    EXPECT_TRUE(file.atEnd);
    EXPECT_EQ(errorStopOf(readLineOrFailure(file)), "Input past end of file\nin data.txt");
}

// A line longer than the part kept is read whole, its first bytes kept,
// never half a UTF-8 character: a title of any length costs no more memory.
TEST_F(SequentialFileTest, ReadLineKeepsTheFirstBytesOfALongLine) {
    const std::string euro = "\xe2\x82\xac";  // three bytes
    put("data.txt", "abcd" + euro + "efgh\r\n" + "ab" + euro + "\r\nnext\r\n");
    openSequentialFile(file, "data.txt", FileMode::READ);
    EXPECT_EQ(lineOf(file, 5), "abcd") << "cut before the character, not inside it";
    EXPECT_EQ(lineOf(file, 5), "ab" + euro) << "a whole character at the end is kept";
    EXPECT_EQ(lineOf(file, 5), "next");
    EXPECT_EQ(file.line, 4);
}

// The blanks between two commas are quoted by their first characters, as
// the message shows them, however many there are.
TEST_F(SequentialFileTest, AMissingNumberAfterManyBlanksIsQuotedByItsStart) {
    put("counts.dat", "1," + std::string(3 * FILE_BUFFER_SIZE, ' ') + ",2");
    openSequentialFile(file, "counts.dat", FileMode::READ);
    EXPECT_EQ(numberOf(file, DOUBLE), 1);
    EXPECT_EQ(errorStopOf(readNumberOrFailure(file, DOUBLE)),
              "Missing number: \"," + std::string(QUOTED_TEXT_LIMIT - 1, ' ') +
                  "...\"\nin counts.dat, line 1");
}

TEST_F(SequentialFileTest, LastLineWithoutLineEndIsALine) {
    put("data.txt", "one\ntwo");
    openSequentialFile(file, "data.txt", FileMode::READ);
    EXPECT_EQ(lineOf(file), "one");
    EXPECT_EQ(lineOf(file), "two");
    EXPECT_EQ(errorStopOf(readLineOrFailure(file)), "Input past end of file\nin data.txt");
}

TEST_F(SequentialFileTest, TitleThenCountsOfAUnixFile) {
    put("data.txt", "title\n30 20 15\n20 15\n");
    openSequentialFile(file, "data.txt", FileMode::READ);
    EXPECT_EQ(lineOf(file), "title");
    std::vector<double> counts;
    for (int k = 0; k < 5; ++k) {
        counts.push_back(numberOf(file, DOUBLE));
    }
    EXPECT_EQ(counts, (std::vector<double>{30, 20, 15, 20, 15}));
    EXPECT_EQ(file.numberLine, 3);
}

TEST_F(SequentialFileTest, ANumberTakesItsLineEndSoReadLineStartsOnTheNextLine) {
    put("data.txt", "5  \r\nnext line\n7 , rest");
    openSequentialFile(file, "data.txt", FileMode::READ);
    EXPECT_EQ(numberOf(file, DOUBLE), 5);
    EXPECT_EQ(lineOf(file), "next line");
    EXPECT_EQ(numberOf(file, DOUBLE), 7);
    EXPECT_EQ(lineOf(file), " rest");
}

// ---- Writing ---------------------------------------------------------

TEST_F(SequentialFileTest, LinesEndInCrLfAndTabCountsColumns) {
    openSequentialFile(file, "out.txt", FileMode::WRITE);
    writeText(file, "ab");
    writeLine(file, "c");
    tabToColumn(file, 17);  // nothing on the line: 16 blanks
    writeText(file, " 2 ");
    EXPECT_EQ(file.column, 20);
    tabToColumn(file, 20);  // already there: nothing
    tabToColumn(file, 5);   // beyond: line end, then 4 blanks
    tabToColumn(file, 0);   // below 1 counts as 1: a line end
    writeLine(file, "");
    closeFile(file);
    EXPECT_EQ(contents("out.txt"), "abc\r\n" + std::string(16, ' ') + " 2 \r\n    \r\n\r\n");
}

TEST_F(SequentialFileTest, WriteReplacesOldContentsOnlyWhenTextIsWritten) {
    put("kept.txt", std::string(1000, 'o'));
    put("replaced.txt", std::string(1000, 'o'));
    openSequentialFile(file, "kept.txt", FileMode::WRITE);
    closeFile(file);
    EXPECT_EQ(contents("kept.txt"), std::string(1000, 'o'));

    openSequentialFile(file, "replaced.txt", FileMode::WRITE);
    writeText(file, "x");
    writeLine(file, "");
    EXPECT_EQ(contents("replaced.txt").size(), 1000u);  // still buffered
    closeFile(file);
    closeFile(file);  // closing a closed file does nothing
    EXPECT_EQ(contents("replaced.txt"), "x\r\n");
}

TEST_F(SequentialFileTest, LongOutputReachesTheFileWhole) {
    openSequentialFile(file, "long.txt", FileMode::WRITE);
    std::string expected;
    for (int k = 0; k < 2000; ++k) {
        const std::string line = "line " + std::to_string(k);
        writeLine(file, line);
        expected += line + "\r\n";
    }
    EXPECT_GT(contents("long.txt").size(), 0u);  // a full buffer goes out early
    closeFile(file);
    EXPECT_EQ(contents("long.txt"), expected);
}

struct AppendCase {
    const char* description;
    std::string old;       // the file before, or "<none>"
    std::string expected;  // the file after appending "new" and a line end
};

void PrintTo(const AppendCase& c, std::ostream* os) {
    *os << c.description;
}

class AppendTest : public SequentialFileTest, public testing::WithParamInterface<AppendCase> {};

TEST_P(AppendTest, ContinuesAtTheEndOrAtTheEndMarker) {
    const AppendCase& c = GetParam();
    if (c.old != "<none>") {
        put("log.txt", c.old);
    }
    openSequentialFile(file, "log.txt", FileMode::APPEND);
    writeLine(file, "new");
    closeFile(file);
    EXPECT_EQ(contents("log.txt"), c.expected);
}

const std::string LONG_TAIL(200, 't');

INSTANTIATE_TEST_SUITE_P(
    Cases, AppendTest,
    testing::Values(AppendCase{"missing file", "<none>", "new\r\n"},
                    AppendCase{"plain end", "old\r\n", "old\r\nnew\r\n"},
                    AppendCase{"end marker", "old\r\n\x1a", "old\r\nnew\r\n"},
                    AppendCase{"first of two markers", "old\x1a\x1a\x1a", "oldnew\r\n"},
                    AppendCase{"marker before the last 128 bytes", "a\x1a" + LONG_TAIL,
                               "a\x1a" + LONG_TAIL + "new\r\n"},
                    AppendCase{"marker in the last 128 bytes", LONG_TAIL + "\x1a" + "ab",
                               LONG_TAIL + "new\r\n"}));

TEST_F(SequentialFileTest, AppendWithNothingWrittenKeepsTheEndMarker) {
    put("log.txt", "old\x1a");
    openSequentialFile(file, "log.txt", FileMode::APPEND);
    closeFile(file);
    EXPECT_EQ(contents("log.txt"), "old\x1a");
}

TEST_F(SequentialFileTest, CloseAllFilesWritesEveryFileOut) {
    openSequentialFile(file, "a.txt", FileMode::WRITE);
    openSequentialFile(other, "b.txt", FileMode::APPEND);
    writeText(file, "a");
    writeLine(other, "b");
    closeAllFiles(true);
    EXPECT_EQ(file.descriptor, -1);
    EXPECT_EQ(other.descriptor, -1);
    EXPECT_EQ(contents("a.txt"), "a");
    EXPECT_EQ(contents("b.txt"), "b\r\n");
}

TEST_F(SequentialFileTest, SameFileByDeviceAndInode) {
    put("a.txt", "a");
    put("b.txt", "b");
    openSequentialFile(file, "a.txt", FileMode::READ);
    openSequentialFile(other, "./a.txt", FileMode::APPEND);
    EXPECT_TRUE(isSameFile(file, other));
    closeFile(other);
    EXPECT_FALSE(isSameFile(file, other));
    openSequentialFile(other, "b.txt", FileMode::READ);
    EXPECT_FALSE(isSameFile(file, other));
}

TEST_F(SequentialFileTest, WrongDirectionOrClosedFileIsRefused) {
    put("a.txt", "1");
    openSequentialFile(file, "a.txt", FileMode::READ);
    EXPECT_EQ(stopMessage([&] { writeLine(file, "x"); }), "Bad file mode\nin a.txt");
    openSequentialFile(other, "b.txt", FileMode::WRITE);
    EXPECT_EQ(stopMessage([&] { readLineOrFailure(other); }), "Bad file mode\nin b.txt");
    closeFile(file);
    EXPECT_EQ(stopMessage([&] { readNumberOrFailure(file, DOUBLE); }),
              "Bad file name or number\nin a.txt");
}

// ---- Files kept whole until their close -------------------------------

struct stat statusOf(const std::string& name) {
    struct stat status {};
    EXPECT_EQ(stat(name.c_str(), &status), 0) << name;
    return status;
}

std::size_t entryCount() {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("."), {}));
}

TEST_F(SequentialFileTest, WholeWriteReplacesTheFileByANewOneWithTheOldPermissions) {
    put("res.txt", "old\r\n");
    ASSERT_EQ(chmod("res.txt", 0640), 0);
    const struct stat before = statusOf("res.txt");
    openSequentialFile(file, "res.txt", FileMode::WRITE);
    keepWholeUntilClose(file);
    const std::string text(3 * FILE_BUFFER_SIZE, 'n');
    writeLine(file, text);
    flushFile(file);
    EXPECT_EQ(contents("res.txt"), "old\r\n") << "nothing on disk before the close";
    closeFile(file);
    EXPECT_EQ(contents("res.txt"), text + "\r\n");
    const struct stat after = statusOf("res.txt");
    EXPECT_NE(after.st_ino, before.st_ino) << "a new file took the old one's name";
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(entryCount(), 1u) << "no file left beside it";

    // Removed while open: the report is not lost with the old file.
    openSequentialFile(file, "res.txt", FileMode::WRITE);
    keepWholeUntilClose(file);
    writeLine(file, "again");
    ASSERT_EQ(unlink("res.txt"), 0);
    closeFile(file);
    EXPECT_EQ(contents("res.txt"), "again\r\n");
}

TEST_F(SequentialFileTest, WholeWriteThroughLinksKeepsTheLinks) {
    put("target.txt", "old");
    fs::create_symlink("target.txt", "symbolic.txt");
    put("shared.txt", "old");
    fs::create_hard_link("shared.txt", "second.txt");
    const struct stat shared = statusOf("shared.txt");
    for (const char* name : {"symbolic.txt", "shared.txt"}) {
        openSequentialFile(file, name, FileMode::WRITE);
        keepWholeUntilClose(file);
        writeLine(file, name);
        closeFile(file);
    }
    EXPECT_TRUE(fs::is_symlink("symbolic.txt"));
    EXPECT_EQ(contents("target.txt"), "symbolic.txt\r\n");
    // Hard links are written in place: every name still shows the file.
    EXPECT_EQ(statusOf("shared.txt").st_ino, shared.st_ino);
    EXPECT_EQ(contents("second.txt"), "shared.txt\r\n");
    EXPECT_EQ(entryCount(), 4u) << "no file left beside them";
    // A device takes the text in place.
    openSequentialFile(file, "/dev/null", FileMode::WRITE);
    keepWholeUntilClose(file);
    writeLine(file, "gone");
    EXPECT_EQ(stopMessage([&] { closeFile(file); }), "no stop");
}

TEST_F(SequentialFileTest, WholeAppendWritesAtTheEndOrOverTheEndMarker) {
    const struct {
        std::string old;
        std::string text;
        std::string expected;
    } cases[] = {
        {"old\r\n", "new", "old\r\nnew\r\n"},
        {"old\x1a"
         "ab",
         std::string(300, 'n'), "old" + std::string(300, 'n') + "\r\n"},
        // New text shorter than what stood after the marker: the rest goes.
        {"old\x1a" + std::string(50, 't'), "n", "oldn\r\n"},
    };
    for (const auto& c : cases) {
        put("log.txt", c.old);
        openSequentialFile(file, "log.txt", FileMode::APPEND);
        keepWholeUntilClose(file);
        writeLine(file, c.text);
        EXPECT_EQ(contents("log.txt"), c.old);
        closeFile(file);
        EXPECT_EQ(contents("log.txt"), c.expected);
    }
}

TEST_F(SequentialFileTest, WholeFileIsLeftAsItWasUnlessClosedWithText) {
    for (FileMode mode : {FileMode::WRITE, FileMode::APPEND}) {
        put("res.txt", "old\x1a");
        openSequentialFile(file, "res.txt", mode);
        keepWholeUntilClose(file);
        closeFile(file);
        EXPECT_EQ(contents("res.txt"), "old\x1a");
        // The error stop closes quietly: the text written so far is dropped.
        openSequentialFile(file, "res.txt", mode);
        keepWholeUntilClose(file);
        writeLine(file, "cut short");
        closeAllFiles(false);
        EXPECT_EQ(contents("res.txt"), "old\x1a");
        EXPECT_EQ(entryCount(), 1u);
    }
}

TEST_F(SequentialFileTest, ALockedFileIsRefusedToASecondOpen) {
    put("res.txt", "old");
    openSequentialFile(file, "res.txt", FileMode::WRITE);
    EXPECT_TRUE(lockAgainstOtherRuns(file));
    openSequentialFile(other, "./res.txt", FileMode::APPEND);
    EXPECT_FALSE(lockAgainstOtherRuns(other));
    closeFile(file);
    EXPECT_TRUE(lockAgainstOtherRuns(other));
    closeFile(other);
    // Devices are never locked: two runs may both write to /dev/null.
    openSequentialFile(file, "/dev/null", FileMode::WRITE);
    openSequentialFile(other, "/dev/null", FileMode::WRITE);
    EXPECT_TRUE(lockAgainstOtherRuns(file));
    EXPECT_TRUE(lockAgainstOtherRuns(other));
}

// A run that opened the file just before another run renamed its report
// over the name takes its lock on the file now under the name.
TEST_F(SequentialFileTest, ALockFollowsTheNameToAFileRenamedOverIt) {
    put("res.txt", "old");
    openSequentialFile(other, "res.txt", FileMode::APPEND);
    openSequentialFile(file, "res.txt", FileMode::WRITE);
    keepWholeUntilClose(file);
    writeLine(file, "first report");
    closeFile(file);
    ASSERT_TRUE(lockAgainstOtherRuns(other));
    writeLine(other, "second report");
    closeFile(other);
    EXPECT_EQ(contents("res.txt"), "first report\r\nsecond report\r\n");
}

// ---- Opening ---------------------------------------------------------

struct OpenCase {
    const char* description;
    std::string name;  // as typed; the directory holds "file.txt" and "folder"
    FileMode mode;
    std::string stop;  // the error stop's two lines
};

void PrintTo(const OpenCase& c, std::ostream* os) {
    *os << c.description;
}

class OpenTest : public SequentialFileTest, public testing::WithParamInterface<OpenCase> {};

// The refusal comes back as a value; the open that stops the run (the
// results file, the run log) ends with the same two lines.
TEST_P(OpenTest, RefusesWithTheFittingMessage) {
    const OpenCase& c = GetParam();
    put("file.txt", "1");
    fs::create_directory("folder");
    EXPECT_EQ(errorStopOf(openSequentialFileOrFailure(file, c.name, c.mode)), c.stop);
    EXPECT_EQ(file.descriptor, -1);
    EXPECT_EQ(stopMessage([&] { openSequentialFile(file, c.name, c.mode); }), c.stop);
    EXPECT_EQ(file.descriptor, -1);
}

const std::string LONG_NAME(300, 'n');

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenTest,
    testing::Values(
        OpenCase{"missing file", "missing.txt", FileMode::READ, "File not found\nin missing.txt"},
        OpenCase{"missing file in a folder", "folder/missing.txt", FileMode::READ,
                 "File not found\nin folder/missing.txt"},
        OpenCase{"missing directory", "nowhere/data.txt", FileMode::READ,
                 "Path not found\nin nowhere/data.txt"},
        OpenCase{"missing directory for write", "nowhere/out.txt", FileMode::WRITE,
                 "Path not found\nin nowhere/out.txt"},
        OpenCase{"missing directory for append", "nowhere/log.txt", FileMode::APPEND,
                 "Path not found\nin nowhere/log.txt"},
        OpenCase{"file used as directory", "file.txt/data.txt", FileMode::READ,
                 "Path not found\nin file.txt/data.txt"},
        OpenCase{"directory read", "folder", FileMode::READ, "Path/File access error\nin folder"},
        OpenCase{"directory written", "folder", FileMode::WRITE,
                 "Path/File access error\nin folder"},
        OpenCase{"empty name", "", FileMode::READ, "Bad file name or number\n"},
        OpenCase{"name with nul", bytes("a\0b"), FileMode::WRITE,
                 "Bad file name\nin " + bytes("a\0b")},
        OpenCase{"name too long", LONG_NAME, FileMode::WRITE, "Bad file name\nin " + LONG_NAME}));

TEST_F(SequentialFileTest, RefusedAccessIsPermissionDenied) {
    // Tests may run as root, whom permission bits do not stop; sysfs refuses
    // a write even to root.
    const std::string name = "/sys/kernel/notes";
    if (!fs::exists(name)) {
        GTEST_SKIP() << name << " is not there";
    }
    EXPECT_EQ(stopMessage([&] { openSequentialFile(file, name, FileMode::WRITE); }),
              "Permission denied\nin " + name);
}

// Files that would never end or would wait for another program are refused
// at the open for reading, without waiting.
TEST_F(SequentialFileTest, EndlessOrWaitingInputIsRefusedAtTheOpen) {
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    EXPECT_EQ(errorStopOf(openSequentialFileOrFailure(file, "pipe", FileMode::READ)),
              "Path/File access error\nin pipe");
    if (fs::exists("/dev/zero")) {
        EXPECT_EQ(errorStopOf(openSequentialFileOrFailure(file, "/dev/zero", FileMode::READ)),
                  "Path/File access error\nin /dev/zero");
    }
    EXPECT_EQ(file.descriptor, -1);
}

// A read the system fails is a refusal of the reader too, at the line
// reached, and the file reads as ended after it. The memory file of the
// process reads at offset 0 with an I/O error: nothing is mapped there.
TEST_F(SequentialFileTest, AFailedReadIsARefusalWithItsLine) {
    const std::string name = "/proc/self/mem";
    if (!openSequentialFileOrFailure(file, name, FileMode::READ).ok()) {
        GTEST_SKIP() << name << " cannot be opened";
    }
    EXPECT_EQ(errorStopOf(readLineOrFailure(file)), "Device I/O error\nin " + name + ", line 1");
    EXPECT_EQ(errorStopOf(readNumberOrFailure(file, DOUBLE)),
              "Device I/O error\nin " + name + ", line 1");
    closeFile(file);
}

TEST_F(SequentialFileTest, MoreFilesThanTheRegistryHoldsIsTooMany) {
    EXPECT_EQ(openOneMoreThanTheRegistryHolds(), "Too many files\nin a.txt");
}

// A stop that unwinds past a local record (the run log's close failing on a
// full disk) must not leave the record behind in the registry: every slot is
// free again afterwards, and closing all files touches only live records.
TEST_F(SequentialFileTest, ARecordUnwoundWhileOpenLeavesTheRegistry) {
    if (access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "/dev/full is not there";
    }
    fs::create_symlink("/dev/full", "talven.log");
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(stopMessage([] {
                      SequentialFile log;
                      openSequentialFile(log, "talven.log", FileMode::APPEND);
                      writeLine(log, "a line");
                      closeFile(log);
                  }),
                  "Disk full\nin talven.log");
        closeAllFiles(false);
    }
    EXPECT_EQ(openOneMoreThanTheRegistryHolds(), "Too many files\nin a.txt");
}

// A record moved to another place stays registered there: closing all files
// writes it out.
TEST_F(SequentialFileTest, AMovedRecordIsWrittenOutWhereItNowStands) {
    {
        SequentialFile first;
        openSequentialFile(first, "moved.txt", FileMode::WRITE);
        writeText(first, "kept");
        file = std::move(first);
        EXPECT_EQ(first.descriptor, -1);
    }
    closeAllFiles(true);
    EXPECT_EQ(contents("moved.txt"), "kept");
    EXPECT_EQ(file.descriptor, -1);
}

// ---- The real end of the run -----------------------------------------

// The error stop in a child process: no keyboard, no screen output mixed
// into the test's own output, the handler back to its default.
void asChild() {
    const int nothing = open("/dev/null", O_RDWR);
    dup2(nothing, STDIN_FILENO);
    dup2(nothing, STDOUT_FILENO);
    setErrorStopHandler(nullptr);
}

// A regular expression that matches exactly text.
std::string exactly(const std::string& text) {
    std::string pattern = "^";
    for (char c : text) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) {
            pattern += '\\';
        }
        pattern += c;
    }
    return pattern + "$";
}

using SequentialFileDeathTest = SequentialFileTest;

TEST_F(SequentialFileDeathTest, WriteToAFullDiskStopsWithDiskFull) {
    EXPECT_EXIT(
        {
            asChild();
            openSequentialFile(file, "/dev/full", FileMode::WRITE);
            writeLine(file, "lost");
            closeFile(file);
        },
        testing::ExitedWithCode(1), exactly("Disk full\nin /dev/full\n"));
}

TEST_F(SequentialFileDeathTest, AFullBufferIsWrittenAtOnceAndChecked) {
    EXPECT_EXIT(
        {
            asChild();
            openSequentialFile(file, "/dev/full", FileMode::APPEND);
            writeText(file, std::string(FILE_BUFFER_SIZE, 'x'));
            std::_Exit(0);  // not reached: the write already failed
        },
        testing::ExitedWithCode(1), exactly("Disk full\nin /dev/full\n"));
}

TEST_F(SequentialFileDeathTest, AFailedFlushAtTheNormalEndStillEnds) {
    // The normal end closes every file with reporting; the error stop it leads
    // to closes the rest quietly and ends with status 1, never looping.
    EXPECT_EXIT(
        {
            asChild();
            openSequentialFile(other, "kept.txt", FileMode::WRITE);
            writeLine(other, "kept");
            openSequentialFile(file, "/dev/full", FileMode::WRITE);
            writeLine(file, "lost");
            std::exit(finishProgram());
        },
        testing::ExitedWithCode(1), exactly("Disk full\nin /dev/full\n"));
    EXPECT_EQ(contents("kept.txt"), "kept\r\n");
}

TEST_F(SequentialFileDeathTest, TheNormalEndWritesEverythingOutWithStatusZero) {
    EXPECT_EXIT(
        {
            asChild();
            openSequentialFile(file, "report.txt", FileMode::WRITE);
            writeLine(file, "report");
            std::exit(finishProgram());
        },
        testing::ExitedWithCode(0), exactly(""));
    EXPECT_EQ(contents("report.txt"), "report\r\n");
}

TEST_F(SequentialFileDeathTest, AReadingErrorKeepsTheReportWrittenBefore) {
    put("counts.dat", "title\n1 2\n12abc\n");
    EXPECT_EXIT(
        {
            asChild();
            openSequentialFile(other, "report.txt", FileMode::WRITE);
            writeLine(other, "first line of the report");
            openSequentialFile(file, "counts.dat", FileMode::READ);
            readLineOrFailure(file);
            // The caller turns the refusal into the error stop, as the
            // dialogue does.
            for (;;) {
                const Reading<double> number = readNumberOrFailure(file, DOUBLE);
                if (!number.ok()) {
                    stopWithRunTimeError(*number.failure.error, number.failure.context);
                }
            }
        },
        testing::ExitedWithCode(1), exactly("Not a number: \"12abc\"\nin counts.dat, line 3\n"));
    EXPECT_EQ(contents("report.txt"), "first line of the report\r\n");
}

TEST_F(SequentialFileDeathTest, NoDescriptorLeftIsTooManyFiles) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers need descriptors of their own at exit";
#endif
    put("a.txt", "1");
    EXPECT_EXIT(
        {
            asChild();
            rlimit limit;
            limit.rlim_cur = limit.rlim_max = 3;  // standard input, output and error only
            setrlimit(RLIMIT_NOFILE, &limit);
            openSequentialFile(file, "a.txt", FileMode::READ);
        },
        testing::ExitedWithCode(1), exactly("Too many files\nin a.txt\n"));
}

}  // namespace

/*
 * Checks the words of run-time errors and what happens on screen, on standard error and in open
 * files when one stops the program. The text functions are run over tables. For the screen report
 * a handler throws out of the stop, so control comes back to the test and the rows can be read.
 * Where the process really ends, the stop runs in a child process under EXPECT_EXIT. The console,
 * the key script and the handler are shared by the whole process, so each must be set before a
 * stop, and the fixture puts the last two back afterwards.
 */
#include "console/run_time_error.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "console/keyboard.h"
#include "console/screen_grid.h"
#include "console/sequential_file.h"
#include "console/terminal.h"

namespace {

// A type of its own, so that the catch in stop() takes only what throwStop threw and lets other
// exceptions fail the test.
struct StopReport {
    RunTimeError error;
};

// Leaves stopWithRunTimeError by an exception, so the process goes on. The context is dropped
// here; the tests check it through the rows on the screen.
void throwStop(RunTimeError error, const ErrorContext&) {
    throw StopReport{error};
}

// The row's text without its trailing blanks.
std::string row(int number) {
    // For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text is
    // erased and the result is "".
    std::string text = screenRowText(number);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// The texts the user sees; a wrong word here is a wrong program.
TEST(RunTimeErrorMessage, TextsAreTheSystemsOwn) {
    const std::pair<RunTimeError, const char*> texts[] = {
        {RunTimeError::BAD_FILE_NAME_OR_NUMBER, "Bad file name or number"},
        {RunTimeError::BAD_FILE_NAME, "Bad file name"},
        {RunTimeError::FILE_NOT_FOUND, "File not found"},
        {RunTimeError::PATH_NOT_FOUND, "Path not found"},
        {RunTimeError::PERMISSION_DENIED, "Permission denied"},
        {RunTimeError::PATH_FILE_ACCESS_ERROR, "Path/File access error"},
        {RunTimeError::TOO_MANY_FILES, "Too many files"},
        {RunTimeError::INPUT_PAST_END_OF_FILE, "Input past end of file"},
        {RunTimeError::DISK_FULL, "Disk full"},
        {RunTimeError::DEVICE_IO_ERROR, "Device I/O error"},
        {RunTimeError::ILLEGAL_FUNCTION_CALL, "Illegal function call"},
        {RunTimeError::OVERFLOW, "Overflow"},
        {RunTimeError::DIVISION_BY_ZERO, "Division by zero"},
        {RunTimeError::NOT_A_NUMBER, "Not a number"},
        {RunTimeError::MISSING_NUMBER, "Missing number"},
        {RunTimeError::LIKELIHOOD_NOT_A_NUMBER, "Log likelihood is not a number"},
        {RunTimeError::BAD_FILE_MODE, "Bad file mode"},
        {RunTimeError::ANSWER_TOO_LONG, "Answer longer than 255 characters"},
        {RunTimeError::RESULTS_FILE_IS_RUN_LOG, "Results file is the run log"},
        {RunTimeError::RESULTS_FILE_IN_USE, "Results file in use by another run"},
        {RunTimeError::OUT_OF_MEMORY, "Out of memory"},
        {RunTimeError::THREADS_UNAVAILABLE, "Threads could not be started"},
        {RunTimeError::INTERRUPTED, "Interrupted"},
    };
    for (const auto& [error, text] : texts) {
        // STREQ compares the characters; EXPECT_EQ on two char pointers would compare addresses.
        EXPECT_STREQ(runTimeErrorMessage(error), text);
    }
}

TEST(RunTimeErrorLines, MessageTextAndPlace) {
    struct Case {
        RunTimeError error;
        ErrorContext context;
        const char* line;
        const char* place;
    };
    const Case cases[] = {
        {RunTimeError::INPUT_PAST_END_OF_FILE, {}, "Input past end of file", ""},
        {RunTimeError::NOT_A_NUMBER,
         {"counts.dat", 3, "12abc"},
         "Not a number: \"12abc\"",
         "in counts.dat, line 3"},
        {RunTimeError::FILE_NOT_FOUND, {"my data.txt", 0, ""}, "File not found", "in my data.txt"},
        {RunTimeError::OVERFLOW, {"", 0, "1e39"}, "Overflow: \"1e39\"", ""},
        // A refused field is quoted up to 60 characters, then "...".
        {RunTimeError::NOT_A_NUMBER,
         {"big.dat", 2, std::string(60, 'x')},
         "Not a number: \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"",
         "in big.dat, line 2"},
        {RunTimeError::NOT_A_NUMBER,
         {"big.dat", 2, std::string(10000000, 'y')},
         "Not a number: \"yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy...\"",
         "in big.dat, line 2"},
        // Never inside a UTF-8 character: the one across bytes 60 and 61 goes.
        {RunTimeError::NOT_A_NUMBER,
         {"", 0, std::string(59, 'a') + "\u00e9\u00e9"},
         "Not a number: \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa...\"",
         ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(runTimeErrorLine(c.error, c.context), c.line);
        EXPECT_EQ(runTimeErrorPlace(c.context), c.place);
    }
}

// A reading's failure outside the interactive program: the error's line, or
// the refusal's own words when it has them, placed FILE:LINE: before it.
TEST(ReadFailureWords, LineAndPlaceOfEveryKind) {
    // The failure holds an error, its context and optional words of its own; line is the message
    // alone, text the message with its place in front.
    struct Case {
        ReadFailure failure;
        bool failed;
        const char* line;
        const char* text;
    };
    const Case cases[] = {
        {{}, false, "", ""},
        {{RunTimeError::NEGATIVE_COUNT, {"c.dat", 3, "-3"}},
         true,
         "Negative count: \"-3\"",
         "c.dat:3: Negative count: \"-3\""},
        {{RunTimeError::FILE_NOT_FOUND, {"none.dat", 0}},
         true,
         "File not found",
         "none.dat: File not found"},
        {{{}, {}, "--starts: -1 is not a number of random starts"},
         true,
         "--starts: -1 is not a number of random starts",
         "--starts: -1 is not a number of random starts"},
        // Words added to an error's line stand in its place.
        {{RunTimeError::NOT_A_NUMBER, {"r.csv", 2, "x"}, "Not a number: \"x\"; read it so"},
         true,
         "Not a number: \"x\"; read it so",
         "r.csv:2: Not a number: \"x\"; read it so"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.failure.failed(), c.failed) << c.line;
        EXPECT_EQ(readFailureLine(c.failure), c.line);
        EXPECT_EQ(readFailureText(c.failure), c.text);
    }
}

// Gives every test a fresh console, no pending keys and the throwing handler, so that a stop
// returns to the test with its report still on the screen.
class ErrorStopScreenTest : public testing::Test {
  protected:
    void SetUp() override {
        resetConsole();
        setKeyScript("");
        setErrorStopHandler(throwStop);
    }
    // The handler outlives the test object, so it is taken out here; otherwise a stop in a later
    // test would throw as well.
    void TearDown() override {
        setErrorStopHandler(nullptr);
        clearKeyScript();
    }

    // Runs one stop up to the handler's exception and hands back the error the handler received.
    // Tests that only read the screen ignore the result.
    static RunTimeError stop(RunTimeError error, const ErrorContext& context) {
        try {
            stopWithRunTimeError(error, context);
        } catch (const StopReport& report) {
            return report.error;
        }
        return error;
    }
};

// The question's 15 characters leave the cursor in the middle of row 1, so the report has to end
// that line first and lands on row 2.
TEST_F(ErrorStopScreenTest, ReportStartsOnANewLineWithModuleAndAddress) {
    writeText("Name of file?  ");
    EXPECT_EQ(stop(RunTimeError::INPUT_PAST_END_OF_FILE, {}), RunTimeError::INPUT_PAST_END_OF_FILE);
    EXPECT_EQ(row(1), "Name of file?");
    // The module name keeps its two blanks; the address is derived from the
    // error, so the same failure always shows the same one.
    EXPECT_EQ(row(2), "Input past end of file in module TALVEN   at address 0001:0008");
    // An empty context adds no row for the place, and no prompt for a key appears either, so the
    // cursor waits at the start of row 3.
    EXPECT_EQ(row(3), "");
    EXPECT_EQ(console.cursorRow, 3);
    EXPECT_EQ(console.cursorColumn, 1);
}

// Nothing was written before, yet the report is on row 2: the line is ended first even when row 1
// is empty. Message and place fill rows 2 and 3, which puts the cursor on row 4.
TEST_F(ErrorStopScreenTest, AFileErrorNamesThePlaceOnTheNextRow) {
    stop(RunTimeError::NOT_A_NUMBER, {"counts.dat", 3, "12abc"});
    EXPECT_EQ(row(2), "Not a number: \"12abc\" in module TALVEN   at address 0001:000E");
    EXPECT_EQ(row(3), "in counts.dat, line 3");
    EXPECT_EQ(console.cursorRow, 4);
}

// The first report leaves the cursor at the start of row 3. The second stop ends that empty line
// too, so its message is on row 4. A stop left by an exception must not keep the next one from
// reporting in full.
TEST_F(ErrorStopScreenTest, AStopAfterAHandledStopReportsAgain) {
    stop(RunTimeError::OVERFLOW, {});
    stop(RunTimeError::DIVISION_BY_ZERO, {});
    EXPECT_EQ(row(2), "Overflow in module TALVEN   at address 0001:000C");
    EXPECT_EQ(row(4), "Division by zero in module TALVEN   at address 0001:000D");
}

// The error stop's report as the handler sees it on a terminal: rows 2 to 5
// and whether the keys typed ahead were all discarded; exits 0 when they are
// as expected, else shows them on standard error.
void checkInteractiveReport(RunTimeError, const ErrorContext&) {
    // One line for each row from 2 to 5: message, place, a blank row and the prompt.
    const std::string expected =
        "File not found in module TALVEN   at address 0001:0003\nin missing.txt\n\n"
        "Hit any key to return to system\n";
    const std::string seen = row(2) + "\n" + row(3) + "\n" + row(4) + "\n" + row(5) + "\n";
    // The script still held "typed ahead" when the stop began, so exhausted keys show that it was
    // discarded. Row 6 means that the prompt's own line was ended.
    if (seen != expected || !keysExhausted() || console.cursorRow != 6) {
        // Standard output is the pseudo-terminal here, so the rows go to standard error, where the
        // death test shows them.
        const std::string text = "seen:\n" + seen;
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, text.data(), text.size());
        // Status 3 means a wrong report, 4 a pseudo-terminal that could not be set up. _exit ends
        // the child without running exit handlers or static destructors.
        _exit(3);
    }
    _exit(0);
}

// A pseudo-terminal of 80 x 25 on standard input and output makes the
// console interactive; the key script stands in for the keys typed.
void startOnAPseudoTerminal() {
    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal. The other side
    // can be opened only after grantpt and unlockpt. The master stays open until the child ends,
    // since closing it would hang up the terminal.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        _exit(4);
    }
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    winsize size{};
    size.ws_row = SCREEN_ROWS;
    size.ws_col = SCREEN_COLUMNS;
    // The size and both descriptors are in place before startTerminal, so it starts on a terminal
    // that already has its final size.
    ioctl(terminal, TIOCSWINSZ, &size);
    dup2(terminal, STDIN_FILENO);
    dup2(terminal, STDOUT_FILENO);
    startTerminal();
}

// The block runs in a child process, so the test program keeps its own standard input and output.
// The pattern ^$ demands an empty standard error, which a differing report would fill.
TEST(ErrorStopDeathTest, OnATerminalItDiscardsKeysTypedAheadAndWaitsForOne) {
    EXPECT_EXIT(
        {
            startOnAPseudoTerminal();
            resetConsole();
            setKeyScript("typed ahead");
            setErrorStopHandler(checkInteractiveReport);
            stopWithRunTimeError(RunTimeError::FILE_NOT_FOUND, {"missing.txt", 0, ""});
        },
        testing::ExitedWithCode(0), "^$");
}

// ---- The end of the process --------------------------------------------

void asChild() {
    // With /dev/null on input and output the child has no terminal. Standard error is left alone,
    // because EXPECT_EXIT reads it. Without a handler the stop runs on to the real end of the
    // process.
    const int nothing = open("/dev/null", O_RDWR);
    dup2(nothing, STDIN_FILENO);
    dup2(nothing, STDOUT_FILENO);
    setErrorStopHandler(nullptr);
}

// The anchors make the pattern cover all of standard error, so any additional output fails the
// test.
TEST(ErrorStopDeathTest, RepeatsTheErrorOnStandardErrorWithStatusOne) {
    EXPECT_EXIT(
        {
            asChild();
            stopWithRunTimeError(RunTimeError::INPUT_PAST_END_OF_FILE);
        },
        testing::ExitedWithCode(1), "^Input past end of file\n$");
    // With a file in the context the place follows on a second line; module and address, part of
    // the screen's report, are not repeated.
    EXPECT_EXIT(
        {
            asChild();
            stopWithRunTimeError(RunTimeError::NOT_A_NUMBER, {"counts.dat", 3, "12abc"});
        },
        testing::ExitedWithCode(1), "^Not a number: \"12abc\"\nin counts\\.dat, line 3\n$");
}

TEST(ErrorStopDeathTest, WritesOutOpenFilesBeforeItEnds) {
    // mkstemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/talven_stop_test_XXXXXX";
    const int descriptor = mkstemp(pattern);
    ASSERT_GE(descriptor, 0);
    // Only the name is needed; the child opens the file itself.
    close(descriptor);
    EXPECT_EXIT(
        {
            asChild();
            static SequentialFile report;
            openSequentialFile(report, pattern, FileMode::WRITE);
            writeLine(report, "Section 1");
            writeText(report, "cut short");
            stopWithRunTimeError(RunTimeError::DIVISION_BY_ZERO);
        },
        testing::ExitedWithCode(1), "^Division by zero\n$");
    // The child has ended by now, so only what it really wrote out can be read. "Section 1" with
    // CR LF and the unfinished "cut short" make 20 bytes, well within 64.
    char written[64] = {};
    const int reader = open(pattern, O_RDONLY);
    const ssize_t length = read(reader, written, sizeof written);
    close(reader);
    unlink(pattern);
    // A failed read gives -1, which as a string length would become a huge number, so it is taken
    // as 0.
    EXPECT_EQ(std::string(written, length > 0 ? length : 0), "Section 1\r\ncut short");
}

}  // namespace

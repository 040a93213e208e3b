#include "app/setup_dialogue.h"

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/iteration_figures.h"
#include "app/key_handling.h"
#include "console/file_identity.h"
#include "console/keyboard_answer.h"
#include "console/run_time_error.h"
#include "console/screen_grid.h"
#include "console/terminal.h"
#include "estimation/model_setup.h"
#include "input/constraint_file.h"
#include "input/file_values.h"
#include "report/iteration_screen.h"
#include "report/run_log.h"

namespace {

// Code page 437 single-line box characters.
constexpr char BOX_TOP_LEFT = static_cast<char>(0xDA);
constexpr char BOX_HORIZONTAL = static_cast<char>(0xC4);
constexpr char BOX_TOP_RIGHT = static_cast<char>(0xBF);
constexpr char BOX_VERTICAL = static_cast<char>(0xB3);
constexpr char BOX_BOTTOM_LEFT = static_cast<char>(0xC0);
constexpr char BOX_BOTTOM_RIGHT = static_cast<char>(0xD9);

/// Width of the box between its edges.
constexpr int BOX_INTERIOR = 59;
/// Blanks before the left edge.
constexpr int BOX_INDENT = 9;

/// Every prompt is 47 characters, so all answers begin in column 48
/// (FIDELITY 46).
constexpr std::string_view DATA_FILE_PROMPT = "Name of file with data to be analyzed?         ";
constexpr std::string_view RESULTS_FILE_PROMPT = "Name of file to print results to?              ";
constexpr std::string_view APPEND_PROMPT = "If file exists, append? (y or n)               ";
constexpr std::string_view TRIALS_PROMPT = "Number of trials per experiment:               ";
constexpr std::string_view CLASSES_PROMPT = "Number of latent classes:                      ";
/// The line after the refusal of a data file of rows of cases.
constexpr const char* RATINGS_FILE_HINT =
    "A file of one row per case is read by: talven fit FILE -i ratings";
constexpr std::string_view CONSTRAINT_PROMPT = "Name of file with constraint information?      ";

/// Questions are blanked up to this column before they are asked again.
constexpr int LAST_QUESTION_COLUMN = 71;
/// Row of the range messages.
constexpr int MESSAGE_ROW = 23;

/// One line of the box: indent, left edge, interior, right edge, one blank.
std::string boxLine(char left, std::string_view interior, char right) {
    return std::string(BOX_INDENT, ' ') + left + std::string(interior) + right + ' ';
}

/// A text centred in the interior: half the free width before it, rounded
/// down, and the rest after it.
std::string centredLine(std::string_view text) {
    const int free = BOX_INTERIOR - static_cast<int>(text.size());
    const int before = free / 2;
    return boxLine(BOX_VERTICAL,
                   std::string(before, ' ') + std::string(text) + std::string(free - before, ' '),
                   BOX_VERTICAL);
}

std::string emptyBoxLine() {
    return boxLine(BOX_VERTICAL, std::string(BOX_INTERIOR, ' '), BOX_VERTICAL);
}

std::string edgeLine(char left, char right) {
    return boxLine(left, std::string(BOX_INTERIOR, BOX_HORIZONTAL), right);
}

/// The title stands ten blanks in, with eight after it (FIDELITY 46).
std::string titleLine() {
    return boxLine(
        BOX_VERTICAL,
        std::string(10, ' ') + "TALVEN -- ESTIMATE A MIXTURE OF BINOMIALS" + std::string(8, ' '),
        BOX_VERTICAL);
}

/// Beep, the message on row 23, a key; the caller asks again.
void showRangeMessage(std::string_view message) {
    beep();
    moveCursor(MESSAGE_ROW, 1);
    writeText(message);
    waitForAnyKey();
}

/// Limits of one numeric question and the messages that enforce them.
struct NumberQuestion {
    int row;                    ///< row the question is asked on
    std::string_view prompt;    ///< the 47-character prompt
    double minimum;             ///< smallest accepted answer (1 and up)
    double maximum;             ///< largest accepted answer
    std::string_view tooLarge;  ///< message for an answer above maximum
    std::string_view tooSmall;  ///< message for an answer from 1 below minimum
    std::string_view notWhole;  ///< message for a fractional answer
};

/// The range message an answer earns, or empty when it is accepted. A
/// fractional answer is refused: the model counts whole trials and classes.
/// FIDELITY 41
std::string_view refusalOf(const NumberQuestion& question, double answer) {
    if (answer != std::floor(answer)) {
        return question.notWhole;
    }
    if (answer > question.maximum) {
        return question.tooLarge;
    }
    if (answer < question.minimum) {
        return question.tooSmall;
    }
    return {};
}

/// What askWholeNumber returns for an answer below 1 (0 or just Enter): the
/// quiet end of the run.
constexpr int QUIET_END = 0;

/// Asks until the answer is accepted; an answer below 1 returns QUIET_END.
/// The answer is read as a single-precision number (FIDELITY 41).
float askWholeNumber(const NumberQuestion& question) {
    for (;;) {
        blankColumns(question.row, 1, LAST_QUESTION_COLUMN);
        moveCursor(question.row, 1);
        const double answer = askNumber(question.prompt, NumberPrecision::SINGLE);
        if (answer < 1) {
            return QUIET_END;
        }
        const std::string_view refusal = refusalOf(question, answer);
        if (refusal.empty()) {
            return static_cast<float>(answer);
        }
        showRangeMessage(refusal);
    }
}

/// The value of a reading of the dialogue's files: the one place where a
/// reader's refusal becomes the run-time error stop.
template <class T>
T readOrStop(Reading<T> reading) {
    if (!reading.ok()) {
        stopWithRunTimeError(*reading.failure.error, reading.failure.context);
    }
    return std::move(reading.value);
}

/// An input file that is the run log (by any name or link) would get the
/// run's log line appended to it: refused as soon as it is named.
void refuseRunLogAsInput(const std::string& name) {
    if (namesSameFile(name, RUN_LOG_NAME)) {
        stopWithRunTimeError(RunTimeError::RUN_LOG_IS_INPUT, ErrorContext{RUN_LOG_NAME, 0, ""});
    }
}

/// The data file is opened (and its title read) as soon as it is named. The
/// results file is opened next, which changes nothing on disk (a WRITE file
/// is emptied only when its first text goes out), so the data file is safe
/// until the check that the two are not the same file.
void askFileNames(RunFiles& files) {
    clearScreen();
    readOrStop(openDataFile(files.data, askLine(DATA_FILE_PROMPT)));
    refuseRunLogAsInput(files.data.name);
    files.resultsName = askLine(RESULTS_FILE_PROMPT);
    const std::string appendAnswer = askLine(APPEND_PROMPT);
    const bool append = !appendAnswer.empty() && (appendAnswer[0] == 'Y' || appendAnswer[0] == 'y');
    ErrorContext named;
    named.fileName = files.resultsName;
    // The run log is checked before the open, which would create a missing log.
    if (namesSameFile(files.resultsName, RUN_LOG_NAME)) {
        stopWithRunTimeError(RunTimeError::RESULTS_FILE_IS_RUN_LOG, named);
    }
    openSequentialFile(files.results, files.resultsName,
                       append ? FileMode::APPEND : FileMode::WRITE);
    if (isSameFile(files.results, files.data.file)) {
        // Close without cutting the data file's contents at the close.
        files.results.truncatePending = false;
        closeFile(files.results);
        stopWithRunTimeError(RunTimeError::SAME_FILE_AS_INPUT, named);
    }
    // Held from here to the end of the report: a second run on the same
    // file stops at its question instead of mixing its report with ours.
    if (!lockAgainstOtherRuns(files.results)) {
        closeFile(files.results);
        stopWithRunTimeError(RunTimeError::RESULTS_FILE_IN_USE, named);
    }
    keepWholeUntilClose(files.results);
}

/// N and the counts of the data file, then C; QUIET_END for C on the quiet end.
int askDesign(RunFiles& files, RunSetup& setup) {
    const int trials = static_cast<int>(
        askWholeNumber({4, TRIALS_PROMPT, MIN_TRIALS, MAX_TRIALS, "Maximum of 12 trials",
                        "Mimimum of 3 trials", "Number of trials must be a whole number"}));
    if (trials == QUIET_END) {
        return QUIET_END;
    }
    Reading<ScoreTable> table = readFrequencyFile(files.data, trials);
    // A file of ratings, one row per case, has words, empty cells or rows of
    // cells where counts should be: the refusal says which program reads it.
    const std::optional<RunTimeError> error = table.failure.error;
    if (!table.ok() &&
        (error == RunTimeError::NOT_A_NUMBER || error == RunTimeError::MISSING_NUMBER) &&
        looksLikeCaseRows(files.data.name)) {
        table.failure.context.hint = RATINGS_FILE_HINT;
    }
    setup.table = readOrStop(std::move(table));
    setup.title = files.data.title;
    // Any answer from 1 up is at least the minimum, so tooSmall never shows.
    return static_cast<int>(
        askWholeNumber({5, CLASSES_PROMPT, 1, MAX_LATENT_CLASSES, "Maximum of 5 latent classes", "",
                        "Number of latent classes must be a whole number"}));
}

/// More free parameters (2C - 1) than trials cannot be identified: some must
/// be fixed from a constraint file. It is read while the results file is
/// open for writing: naming the same file twice would have the report
/// overwrite its own input.
ClassDesign askConstraintsWhenNeeded(RunFiles& files, int trials, int classes) {
    if (!needsConstraints(trials, classes)) {
        return unconstrainedDesign(classes);
    }
    writeLine("");
    writeLine("For this design you must constrain one or more parameters");
    const std::string name = askLine(CONSTRAINT_PROMPT);
    SequentialFile constraints;
    readOrStop(openSequentialFileOrFailure(constraints, name, FileMode::READ));
    if (isSameFile(constraints, files.results)) {
        stopWithRunTimeError(RunTimeError::SAME_FILE_AS_INPUT,
                             ErrorContext{name, 0, files.resultsName});
    }
    refuseRunLogAsInput(name);
    return readOrStop(readConstraintFile(constraints, classes));
}

}  // namespace

void showTitleBox() {
    clearScreen();
    moveCursor(3, 1);
    writeLine(edgeLine(BOX_TOP_LEFT, BOX_TOP_RIGHT));
    writeLine(emptyBoxLine());
    writeLine(titleLine());
    writeLine(emptyBoxLine());
    writeLine(centredLine("Written by the TALVEN developers"));
    writeLine(centredLine("Latent Class Methods Workshop"));
    writeLine(centredLine("Department of Biostatistics"));
    writeLine(centredLine("1994"));
    writeLine(emptyBoxLine());
    writeLine(centredLine("(Revision of 03-07-1994)"));
    writeLine(emptyBoxLine());
    writeLine(edgeLine(BOX_BOTTOM_LEFT, BOX_BOTTOM_RIGHT));
    writeLine("");
    writeLine("");
    writeLine("");
    waitForAnyKey();
}

bool runSetupDialogue(RunFiles& files, RunSetup& setup) {
    showTitleBox();
    askFileNames(files);
    const int classes = askDesign(files, setup);
    if (classes == QUIET_END) {
        return false;
    }
    setup.design = askConstraintsWhenNeeded(files, trialCount(setup.table), classes);
    drawIterationScreen(observedFigures(setup.table, classCount(setup.design)));
    return true;
}

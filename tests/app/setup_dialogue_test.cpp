/*
 * Runs the setup dialogue in process against scripted keystrokes and checks the recorded screens,
 * the resulting setup and the files on disk. Each test gets a scratch directory with a small data
 * file and a constraint file, loads one key script holding all its answers, then calls the
 * dialogue once per script. The key script, the console and the list of recorded screens are
 * shared by the whole process, so the fixture resets the run before and after each test. Cases in
 * which the dialogue stops the program run in a child process and are judged by its exit code and
 * standard error.
 */
#include "app/setup_dialogue.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/key_handling.h"
#include "app/program_driver.h"
#include "app/screen_scheme.h"
#include "console/keyboard.h"
#include "console/run_time_error.h"
#include "console/screen_grid.h"
#include "input/frequency_file.h"
#include "support/screen_rows.h"
#include "support/screens_at_waits.h"

namespace {

/// The six prompts are 47 characters; answers follow in column 48.
const std::string DATA_PROMPT = "Name of file with data to be analyzed?         ";
// The padding is part of the expected text: prompt plus answer must equal the whole row.
const std::string TRIALS_PROMPT = "Number of trials per experiment:               ";
const std::string CLASSES_PROMPT = "Number of latent classes:                      ";

class SetupDialogueTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The reset comes before recording starts, so a test's first recorded screen is its own.
        resetRun();
        startRecordingScreens();
        // mkdtemp replaces the X's in place, so the pattern has to be a writable array and not a
        // string literal.
        char pattern[] = "/tmp/tvXXXXXX";
        directory = mkdtemp(pattern);
        dataPath = directory + "/d.dat";
        resultsPath = directory + "/r.txt";
        constraintPath = directory + "/c.con";
        // Five counts, for scores 0 to 4, spread over two lines: a design of 4 trials has to read
        // on past the first line end.
        std::ofstream(dataPath) << "Four raters, clinic sample\r\n30 20 15\r\n20 15\r\n";
        // The first line holds the three prevalences, the second the three probabilities. -1
        // leaves a value free, so only 0.05 and 0.95 are fixed.
        std::ofstream(constraintPath) << "-1 -1 -1\r\n0.05 -1 0.95\r\n";
    }
    void TearDown() override {
        stopRecordingScreens();
        resetRun();
        // Also removes the results file that a run may have created here.
        std::filesystem::remove_all(directory);
    }

    /// Title key, the two file names and the append answer, then the rest.
    std::string script(const std::string& design) const {
        // The first return answers the key wait of the title box; "n" declines appending. The
        // design must bring its own returns, and a key for each refusal message it provokes.
        return "\r" + dataPath + "\r" + resultsPath + "\rn\r" + design;
    }

    std::string directory;
    std::string dataPath;
    std::string resultsPath;
    std::string constraintPath;
    RunFiles files;
    RunSetup setup;
};

TEST_F(SetupDialogueTest, TitleBoxFillsRows3To14InTheNormalColours) {
    setNormalColours(screenScheme);
    setKeyScript("");
    showTitleBox();
    ASSERT_EQ(screensAtWaits.size(), 1u);
    const std::string screen = screensAtWaits[0];
    const std::string indent(9, ' ');
    // The frame is expected in the single-line box characters of code page 437, one byte per
    // column, so byte offsets equal columns.
    const std::string rule(59, '\xC4');
    const std::string empty = indent + "\xB3" + std::string(59, ' ') + "\xB3";
    EXPECT_EQ(rowOf(screen, 3), indent + "\xDA" + rule + "\xBF");
    EXPECT_EQ(rowOf(screen, 4), empty);
    EXPECT_EQ(rowOf(screen, 5),
              indent + "\xB3          TALVEN -- ESTIMATE A MIXTURE OF BINOMIALS        \xB3");
    for (int row : {6, 11, 13}) {
        EXPECT_EQ(rowOf(screen, row), empty) << "row " << row;
    }
    EXPECT_EQ(rowOf(screen, 14), indent + "\xC0" + rule + "\xD9");
    // Credit and revision lines: centred, half the free width before the text.
    for (int row : {7, 8, 9, 10, 12}) {
        // Indent 9, bar, 59 interior columns and bar make 70 characters; the 71st checks that
        // nothing is drawn right of the box.
        const std::string line = screenRowText(row).substr(0, 71);
        ASSERT_EQ(line.substr(0, 10), indent + "\xB3") << "row " << row;
        ASSERT_EQ(line.substr(69), "\xB3 ") << "row " << row;
        const std::string interior = line.substr(10, 59);
        const std::size_t first = interior.find_first_not_of(' ');
        const std::size_t last = interior.find_last_not_of(' ');
        ASSERT_NE(first, std::string::npos) << "row " << row;
        // With an odd remainder the spare blank goes to the right: a text of 20 leaves 39 free, so
        // it starts after 19 blanks.
        const std::size_t free = 59 - (last - first + 1);
        EXPECT_EQ(first, free / 2) << "row " << row;
    }
    EXPECT_EQ(rowOf(screen, 24), "Press any key to continue...");
    const ScreenCell& cell = console.cells[4][20];
    EXPECT_EQ(cell.foreground, 15);
    EXPECT_EQ(cell.background, 1);
}

TEST_F(SetupDialogueTest, AcceptedDesignReadsTheCountsAndDrawsTheIterationScreen) {
    setKeyScript(script("4\r2\r"));
    runSetupDialogue(files, setup);
    EXPECT_EQ(setup.title, "Four raters, clinic sample");
    const double expected[] = {30, 20, 15, 20, 15};
    for (int k = 0; k <= 4; ++k) {
        EXPECT_EQ(setup.table.count[k], expected[k]) << "score " << k;
    }
    EXPECT_EQ(setup.table.totalCases, 100);
    EXPECT_EQ(setup.table.trials, 4);
    EXPECT_EQ(setup.design.classes, 2);
    EXPECT_FALSE(setup.design.constraintsInUse);
    // Two probabilities and one prevalence, the second prevalence following from the first: 3
    // parameters, within the 4 trials, so no constraints are needed.
    EXPECT_EQ(setup.design.freeParameterCount, 3);
    // Four trials give two positives in 4 * 3 / 2 = 6 ways.
    EXPECT_EQ(setup.table.binomialCoefficient[2], 6);
    EXPECT_TRUE(std::filesystem::exists(resultsPath));
    EXPECT_TRUE(keysExhausted());
}

TEST_F(SetupDialogueTest, TrialsOutOfRangeGetTheirMessageAndTheQuestionAgainOnRow4) {
    // Replaces the fixture's data with 13 counts, as the finally accepted 12 trials need scores 0
    // to 12. The temporary stream closes at the end of the statement, before the dialogue reads
    // the file.
    std::ofstream(dataPath) << "Twelve trials\r\n1 2 3 4 5 6 7 6 5 4 3 2 1\r\n";
    // Each x is the key that dismisses a refusal; the answer after it goes to the repeated
    // question.
    setKeyScript(script("13\rx2\rx2.5\rx12\r2\r"));
    runSetupDialogue(files, setup);
    // The title wait, then one wait per refusal.
    ASSERT_EQ(screensAtWaits.size(), 4u);
    const char* messages[] = {"Maximum of 12 trials", "Mimimum of 3 trials",
                              "Number of trials must be a whole number"};
    const char* answers[] = {"13", "2", "2.5"};
    for (int i = 0; i < 3; ++i) {
        const std::string& screen = screensAtWaits[i + 1];
        EXPECT_EQ(rowOf(screen, 4), TRIALS_PROMPT + answers[i]);
        // An empty row 5 shows that the repeat reuses row 4 instead of moving down.
        EXPECT_EQ(rowOf(screen, 5), "");
        EXPECT_EQ(rowOf(screen, 23), messages[i]);
        EXPECT_EQ(rowOf(screen, 24), "Press any key to continue...");
    }
    EXPECT_EQ(setup.table.trials, 12);
}

TEST_F(SetupDialogueTest, ClassesOutOfRangeAreAskedAgainOnRow5WithoutRereadingTheCounts) {
    setKeyScript(script("4\r6\rx1.5\rx2\r"));
    runSetupDialogue(files, setup);
    // The title wait and two refusals, for 6 and for 1.5.
    ASSERT_EQ(screensAtWaits.size(), 3u);
    EXPECT_EQ(rowOf(screensAtWaits[1], 5), CLASSES_PROMPT + "6");
    EXPECT_EQ(rowOf(screensAtWaits[1], 23), "Maximum of 5 latent classes");
    EXPECT_EQ(rowOf(screensAtWaits[2], 5), CLASSES_PROMPT + "1.5");
    EXPECT_EQ(rowOf(screensAtWaits[2], 6), "");
    EXPECT_EQ(rowOf(screensAtWaits[2], 23), "Number of latent classes must be a whole number");
    EXPECT_EQ(setup.design.classes, 2);
    EXPECT_EQ(setup.table.count[4], 15);
}

TEST_F(SetupDialogueTest, AnswerThatIsNoNumberIsAskedAgainBelowRedoFromStart) {
    // No x follows 12abc, because that answer is asked again without a key wait. The 6 classes are
    // there to be refused, since only a key wait records a screen to inspect.
    setKeyScript(script("12abc\r4\r6\rx2\r"));
    runSetupDialogue(files, setup);
    ASSERT_EQ(screensAtWaits.size(), 2u);
    const std::string& screen = screensAtWaits[1];
    EXPECT_EQ(rowOf(screen, 1), DATA_PROMPT + dataPath);
    EXPECT_EQ(rowOf(screen, 4), TRIALS_PROMPT + "12abc");
    // The classes question is asked on row 5, over "Redo from start".
    EXPECT_EQ(rowOf(screen, 5), CLASSES_PROMPT + "6");
    // The repeated trials question stays visible here, one row below the classes question that
    // came after it.
    EXPECT_EQ(rowOf(screen, 6), TRIALS_PROMPT + "4");
    EXPECT_EQ(setup.table.trials, 4);
}

TEST_F(SetupDialogueTest, DesignWithMoreParametersThanTrialsReadsTheConstraintFile) {
    // Three classes have 3 probabilities and 2 free prevalences, 5 parameters against 4 trials,
    // which brings up the constraint question.
    setKeyScript(script("4\r3\r" + constraintPath + "\r"));
    runSetupDialogue(files, setup);
    EXPECT_TRUE(setup.design.constraintsInUse);
    EXPECT_EQ(setup.design.fixedProbabilityCount, 2);
    // The two fixed probabilities come off the five parameters: 5 - 2 = 3.
    EXPECT_EQ(setup.design.freeParameterCount, 3);
    EXPECT_TRUE(keysExhausted());
}

TEST_F(SetupDialogueTest, DesignThatIsIdentifiedAsksForNoConstraintFile) {
    // Were the constraint question asked, its empty answer would stop the run.
    setKeyScript(script("5\r3\r"));
    std::ofstream(dataPath) << "Five trials\r\n10 20 30 20 10 10\r\n";
    runSetupDialogue(files, setup);
    EXPECT_FALSE(setup.design.constraintsInUse);
    // Five parameters against five trials: equality still counts as identified, so this is the
    // edge next to the constrained case.
    EXPECT_EQ(setup.design.freeParameterCount, 5);
    EXPECT_EQ(setup.design.fixedProbabilityCount, 0);
}

/// Ends the error stop by showing the screen on standard error.
void dumpScreenAndExit(RunTimeError, const ErrorContext&) {
    std::fputs(screenText().c_str(), stderr);
    // _exit does not flush stdio buffers, so the text has to be flushed first.
    std::fflush(stderr);
    _exit(1);
}

using SetupDialogueDeathTest = SetupDialogueTest;

// GoogleTest runs suites whose names end in DeathTest before the others, which is what the alias
// of the fixture is for.
TEST_F(SetupDialogueDeathTest, ConstraintQuestionFollowsTheMessageOnRows7And8) {
    // A constraint file that is missing stops the run with the screen as it stood.
    setKeyScript(script("4\r3\rmissing.con\r"));
    // The statement runs in a child process, so the handler set there does not carry over to later
    // tests. The pattern is a regular expression matched against the screen the handler prints,
    // hence the escaped question mark and dots.
    EXPECT_EXIT(
        {
            setErrorStopHandler(dumpScreenAndExit);
            runSetupDialogue(files, setup);
        },
        ::testing::ExitedWithCode(1),
        "\nNumber of latent classes:                      3\n\n"
        "For this design you must constrain one or more parameters\n"
        "Name of file with constraint information\\?      missing\\.con\n"
        "(.|\n)*File not found");
}

TEST_F(SetupDialogueTest, AnswerBelowOneEndsTheDialogueQuietly) {
    // The first four stop at the trials question, the last two at the classes question. 0.5 ends
    // the dialogue too, so being below one takes precedence over not being whole; a bare return
    // counts the same way.
    const char* designs[] = {"0\r", "\r", "-3\r", "0.5\r", "4\r0\r", "4\r\r"};
    for (const char* design : designs) {
        SCOPED_TRACE(design);
        // Fresh objects for each design keep files and values of one run out of the next.
        RunFiles run;
        RunSetup quiet;
        setKeyScript(script(design));
        EXPECT_FALSE(runSetupDialogue(run, quiet));
        EXPECT_TRUE(keysExhausted());
    }
}

// The values the constraint reader returns become the model's constraints.
TEST_F(SetupDialogueTest, FixedValuesOfTheConstraintFileAreHandedOn) {
    setKeyScript(script("4\r3\r" + constraintPath + "\r"));
    ASSERT_TRUE(runSetupDialogue(files, setup));
    // Classes are numbered from 1. A free value keeps its -1 and is marked as not fixed.
    EXPECT_EQ(setup.design.prevalenceConstraint[1], -1);
    EXPECT_EQ(setup.design.probabilityConstraint[1], 0.05);
    EXPECT_TRUE(setup.design.probabilityFixed[3]);
    EXPECT_FALSE(setup.design.prevalenceFixed[1]);
}

// The results file named like the open data file (here through another
// path) is refused before anything is written to it.
TEST_F(SetupDialogueDeathTest, ResultsFileThatIsTheDataFileIsRefused) {
    const std::string data = "Four raters, clinic sample\r\n30 20 15\r\n20 15\r\n";
    // Both append answers are tried, as either would open the file for writing.
    for (const char* append : {"n", "y"}) {
        // The "/./" makes the name differ as text while it is still the same file, so comparing
        // the strings would not be enough. The script is spelled out because script() always names
        // resultsPath.
        setKeyScript("\r" + dataPath + "\r" + directory + "/./d.dat\r" + append + "\r4\r2\r");
        EXPECT_EXIT(runSetupDialogue(files, setup), ::testing::ExitedWithCode(1),
                    "Results file is an input file");
        // The child worked on the real file, so any damage it did would show here in the parent.
        std::ifstream file(dataPath, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), data) << append;
    }
}

// The constraint file is read while the results file is open for writing:
// the same file named twice is refused before anything is written to it.
TEST_F(SetupDialogueDeathTest, ConstraintFileThatIsTheResultsFileIsRefused) {
    // These are valid constraints, so the refusal can only come from the file's double role.
    const std::string contents = "-1 -1 -1\r\n0.05 -1 0.95\r\n";
    std::ofstream(resultsPath, std::ios::binary) << contents;
    setKeyScript(script("4\r3\r" + directory + "/./r.txt\r"));
    // The message quotes the results file as it was first named and ends with the other spelling,
    // given for the constraint file.
    EXPECT_EXIT(runSetupDialogue(files, setup), ::testing::ExitedWithCode(1),
                "Results file is an input file: \"" + resultsPath + "\"(.|\n)*in " + directory +
                    "/\\./r\\.txt\n");
    std::ifstream file(resultsPath, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), contents);
}

}  // namespace

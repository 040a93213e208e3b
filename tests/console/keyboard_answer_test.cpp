/*
 * Checks how a typed answer becomes a text or a number and what the screen grid shows meanwhile.
 * parseTextAnswer is tried on whole lines; askLine and askNumber read keys from a script, echo
 * them on the grid and ask again after a refused answer. Script and grid are shared state, so the
 * fixture resets the console before each test and clears the script after it, and a test must set
 * its script before it asks.
 */
#include "console/keyboard_answer.h"

#include <gtest/gtest.h>

#include <string>

#include "console/keyboard.h"
#include "console/screen_grid.h"

namespace {

class AnswerTest : public ::testing::Test {
  protected:
    void SetUp() override { resetConsole(); }
    void TearDown() override { clearKeyScript(); }
};

// --- The text field of an answer ------------------------------------------

struct TextFieldCase {
    std::string answer;  // as typed
    bool accepted;       // false: "Redo from start"
    std::string field;   // the text returned
};

class TextFieldTest : public ::testing::TestWithParam<TextFieldCase> {};

TEST_P(TextFieldTest, FieldRules) {
    const TextFieldCase& c = GetParam();
    // A refused answer makes no promise about the field, so its text is compared only when the
    // answer is accepted.
    std::string field = "unchanged";
    EXPECT_EQ(parseTextAnswer(c.answer, field), c.accepted);
    if (c.accepted) {
        EXPECT_EQ(field, c.field);
    }
}

// A comma outside quotes refuses the answer. Opening quotes are removed and keep the blanks within
// them, while quotes further on stay in the text but still protect a comma: x"a,b" comes back
// whole.
INSTANTIATE_TEST_SUITE_P(
    Answers, TextFieldTest,
    ::testing::Values(
        TextFieldCase{"data.txt", true, "data.txt"}, TextFieldCase{"  my file  ", true, "my file"},
        TextFieldCase{"\t \tlead", true, "lead"},
        TextFieldCase{"trail\t", true, "trail\t"},  // only blanks are dropped
        TextFieldCase{"", true, ""}, TextFieldCase{"   ", true, ""},
        TextFieldCase{"a,b", false, ""}, TextFieldCase{",", false, ""},
        TextFieldCase{"\"a,b\"", true, "a,b"}, TextFieldCase{"  \" x \"", true, " x "},
        TextFieldCase{"\"open", true, "open"},  // runs to the end
        TextFieldCase{"\"a\",b", false, ""}, TextFieldCase{"x\"a,b\"", true, "x\"a,b\""},
        TextFieldCase{"r\xc3\xa9sultat.txt", true, "r\xc3\xa9sultat.txt"}));

// --- Asking on the grid ---------------------------------------------------

TEST_F(AnswerTest, AskLineShowsTypingAndMovesToNextRow) {
    moveCursor(3, 1);
    setKeyScript("  my file  \r");
    EXPECT_EQ(askLine("Name? "), "my file");
    // The echo keeps the blanks that the answer loses: 6 characters of prompt and 11 typed ones
    // make 17.
    EXPECT_EQ(screenRowText(3).substr(0, 17), "Name?   my file  ");
    EXPECT_EQ(console.cursorRow, 4);
    EXPECT_EQ(console.cursorColumn, 1);
}

TEST_F(AnswerTest, BackspaceRemovesWholeCharacters) {
    // "ab", Backspace, "c", an e with acute accent (shown as code page 437
    // 0x82), a snowman (no code page 437 form: '?'), Backspace, Enter.
    setKeyScript(
        "ab\x7f"
        "c\xc3\xa9\xe2\x98\x83\b\r");
    // The snowman is three bytes in the answer but one cell on the grid, so one Backspace must
    // take away all three bytes and that single cell.
    EXPECT_EQ(askLine("? "), "ac\xc3\xa9");
    EXPECT_EQ(screenRowText(1).substr(0, 6), "? ac\x82 ");
}

TEST_F(AnswerTest, UnknownCharacterShownAsQuestionMark) {
    setKeyScript("\xe2\x98\x83\r");
    EXPECT_EQ(askLine(""), "\xe2\x98\x83");
    EXPECT_EQ(screenRowText(1).substr(0, 2), "? ");
}

TEST_F(AnswerTest, BackspaceAcrossWrappedRow) {
    // Rows have 80 columns: x and y fill columns 79 and 80, and z goes to row 3. The second
    // Backspace must step back over the row edge to clear y.
    moveCursor(2, 79);
    setKeyScript("xyz\b\b\r");
    EXPECT_EQ(askLine(""), "x");
    EXPECT_EQ(screenRowText(2).substr(78), "x ");
    EXPECT_EQ(screenRowText(3).substr(0, 1), " ");
}

TEST_F(AnswerTest, RejectedAnswerAsksAgainBelow) {
    setKeyScript("a,b\r\"a,b\"\r");
    EXPECT_EQ(askLine("File? "), "a,b");
    EXPECT_EQ(screenText(),
              "File? a,b\n"
              "Redo from start\n"
              "File? \"a,b\"\n");
}

TEST_F(AnswerTest, LongAnswerIsCutAtTheLimit) {
    setKeyScript(std::string(300, 'k') + "\r");
    EXPECT_EQ(askLine(""), std::string(MAX_ANSWER_LENGTH, 'k'));
    // Three rows take 240 characters and the fourth the other 15, so Enter moves to row 5.
    EXPECT_EQ(console.cursorRow, 5);  // 255 characters fill three rows and part of a fourth
}

TEST_F(AnswerTest, EndOfKeysGivesEmptyAnswer) {
    // With no keys left each question ends as if Enter were pressed, instead of waiting forever.
    // An empty number counts as 0.
    setKeyScript("");
    EXPECT_EQ(askLine("Q? "), "");
    EXPECT_EQ(askNumber("N? ", NumberPrecision::SINGLE), 0);
    EXPECT_EQ(screenText(), "Q?\nN?\n");
}

TEST_F(AnswerTest, UnfinishedLastLineIsTheAnswer) {
    setKeyScript("abc");
    EXPECT_EQ(askLine(""), "abc");
}

struct NumberCase {
    std::string keys;    // what is typed (every answer ends with Enter)
    double value;        // the number returned
    std::string screen;  // the grid afterwards
};

class AskNumberTest : public AnswerTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(AskNumberTest, AnswersAndReasking) {
    const NumberCase& c = GetParam();
    setKeyScript(c.keys);
    EXPECT_EQ(askNumber("N? ", NumberPrecision::SINGLE), c.value);
    EXPECT_EQ(screenText(), c.screen);
}

// A tab is echoed as a single blank. 1E40 is beyond the single range of about 3.4E38, hence the
// extra Overflow line. In the last case the keys run out after two refusals, and the empty third
// answer ends the asking with 0.
INSTANTIATE_TEST_SUITE_P(
    Answers, AskNumberTest,
    ::testing::Values(NumberCase{"4\r", 4, "N? 4\n"}, NumberCase{" 7 \r", 7, "N?  7\n"},
                      NumberCase{"\r", 0, "N?\n"}, NumberCase{"\t-2.5E1\r", -25, "N?  -2.5E1\n"},
                      NumberCase{"12abc\r3\r", 3, "N? 12abc\nRedo from start\nN? 3\n"},
                      NumberCase{"7,8\r5\r", 5, "N? 7,8\nRedo from start\nN? 5\n"},
                      NumberCase{"1E40\r2\r", 2, "N? 1E40\nOverflow\nRedo from start\nN? 2\n"},
                      NumberCase{"x\rx\r", 0,
                                 "N? x\nRedo from start\nN? x\nRedo from start\nN?\n"}));

TEST_F(AnswerTest, SingleAnswerHoldsFloatValue) {
    setKeyScript("0.1\r");
    // 0.1 has no exact binary form, and the nearest float, widened to double, differs from the
    // nearest double. Exact comparison therefore tells the two precisions apart.
    EXPECT_EQ(askNumber("", NumberPrecision::SINGLE), static_cast<double>(0.1f));
    setKeyScript("0.1\r");
    EXPECT_EQ(askNumber("", NumberPrecision::DOUBLE), 0.1);
}

}  // namespace

#include "console/screen_grid.h"

#include <gtest/gtest.h>

#include <string>

#include "console/run_time_error.h"

namespace {

class ScreenGridTest : public ::testing::Test {
  protected:
    void SetUp() override { resetConsole(); }
};

std::string repeat(char c, int count) {
    return std::string(static_cast<std::size_t>(count), c);
}

// --- Writing and wrapping -------------------------------------------------

struct WrapCase {
    const char* name;       // what the case shows
    int startColumn;        // cursor column before writing
    int length;             // characters of a text of 'x'
    bool picture;           // written as picture text (no fit rule)
    int endRow;             // cursor row afterwards
    int endColumn;          // cursor column afterwards
    int firstRowOfText;     // row of the first character
    int firstColumnOfText;  // column of the first character
};

class WrapTest : public ScreenGridTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(WrapTest, CursorAndTextPlacement) {
    const WrapCase& c = GetParam();
    // Column 81 (after the last column) is reached by writing in column 80.
    moveCursor(5, c.startColumn > SCREEN_COLUMNS ? SCREEN_COLUMNS : c.startColumn);
    if (c.startColumn > SCREEN_COLUMNS) {
        writePictureText("-");
    }
    const std::string text = "A" + repeat('x', c.length - 1);
    if (c.picture) {
        writePictureText(text);
    } else {
        writeText(text);
    }
    EXPECT_EQ(console.cursorRow, c.endRow);
    EXPECT_EQ(console.cursorColumn, c.endColumn);
    EXPECT_EQ(console.cells[c.firstRowOfText - 1][c.firstColumnOfText - 1].character, 'A');
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WrapTest,
    ::testing::Values(
        // A 19-character picture text from column 63: columns 63-80, then one in column 1.
        WrapCase{"picture_runs_into_next_row", 63, 19, true, 6, 2, 5, 63},
        // The same plain text does not fit, so it starts on the next row.
        WrapCase{"plain_text_moves_down", 63, 19, false, 6, 20, 6, 1},
        // 35 characters from 46 end exactly in column 80: the cursor stands after it.
        WrapCase{"fits_to_column_80", 46, 35, false, 5, 81, 5, 46},
        WrapCase{"one_column_too_far", 47, 35, false, 6, 36, 6, 1},
        // A text longer than a row from column 1 is not moved; it wraps.
        WrapCase{"long_text_from_column_1", 1, 100, false, 6, 21, 5, 1},
        // From column 81 a character wraps before it is written.
        WrapCase{"picture_after_last_column", 81, 1, true, 6, 2, 6, 1},
        WrapCase{"text_after_last_column", 81, 3, false, 6, 4, 6, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScreenGridTest, FullRowThenLineEndLeavesNoEmptyRow) {
    writeLine(repeat('a', 80));
    writeLine("next");
    EXPECT_EQ(screenText(), repeat('a', 80) + "\nnext\n");
    EXPECT_EQ(console.cursorRow, 3);
}

TEST_F(ScreenGridTest, CharactersTakeTheCurrentColours) {
    setColours(15, 1);
    writeText("ab");
    setColours(14, 0);
    writeText("c");
    EXPECT_EQ(console.cells[0][1].foreground, 15);
    EXPECT_EQ(console.cells[0][1].background, 1);
    EXPECT_EQ(console.cells[0][2].foreground, 14);
    EXPECT_EQ(console.cells[0][3].foreground, 7);  // untouched cell keeps its colours
}

// --- Scrolling ------------------------------------------------------------

TEST_F(ScreenGridTest, LineEndOnRow24ScrollsRows1To24Only) {
    moveCursor(25, 1);
    writePictureText("status");  // row 25 lies outside the scrolling area
    moveCursor(1, 1);
    for (int row = 1; row <= 24; ++row) {
        writeText("row" + std::to_string(row));
        if (row < 24) {
            endLine();
        }
    }
    setColours(7, 4);
    endLine();
    EXPECT_EQ(console.cursorRow, 24);
    EXPECT_EQ(console.cursorColumn, 1);
    EXPECT_EQ(screenRowText(1).substr(0, 4), "row2");
    EXPECT_EQ(screenRowText(23).substr(0, 5), "row24");
    EXPECT_EQ(screenRowText(24), repeat(' ', 80));
    EXPECT_EQ(console.cells[23][0].background, 4);  // cleared in the current colours
    EXPECT_EQ(screenRowText(25).substr(0, 6), "status");
}

TEST_F(ScreenGridTest, WrapFromRow24ScrollsAndContinuesOnRow24) {
    moveCursor(24, 75);
    writePictureText("0123456789");
    EXPECT_EQ(screenRowText(23).substr(74), "012345");  // columns 75..80
    EXPECT_EQ(screenRowText(24).substr(0, 5), "6789 ");
    EXPECT_EQ(console.cursorRow, 24);
    EXPECT_EQ(console.cursorColumn, 5);
}

// --- Tabs and blanks ------------------------------------------------------

struct TabCase {
    const char* name;
    int startColumn;  // cursor column before
    int target;       // argument of tabToColumn
    int endRow;       // row after (the start row is 3)
    int endColumn;    // column after
};

class TabTest : public ScreenGridTest, public ::testing::WithParamInterface<TabCase> {};

TEST_P(TabTest, CursorEndsAtTarget) {
    const TabCase& c = GetParam();
    moveCursor(3, c.startColumn);
    tabToColumn(c.target);
    EXPECT_EQ(console.cursorRow, c.endRow);
    EXPECT_EQ(console.cursorColumn, c.endColumn);
}

INSTANTIATE_TEST_SUITE_P(Cases, TabTest,
                         ::testing::Values(TabCase{"forward", 1, 72, 3, 72},
                                           TabCase{"beyond_ends_line", 75, 72, 4, 72},
                                           TabCase{"already_there", 10, 10, 3, 10},
                                           TabCase{"below_one_is_one", 5, -3, 4, 1},
                                           TabCase{"zero_is_one", 1, 0, 3, 1},
                                           TabCase{"above_80_reduced", 1, 85, 3, 5},
                                           TabCase{"multiple_of_80", 1, 160, 3, 80},
                                           TabCase{"column_81_reduced_to_1", 1, 81, 3, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScreenGridTest, TabWritesBlanksOverOldText) {
    moveCursor(3, 1);
    writeText(repeat('z', 80));
    moveCursor(3, 75);
    setColours(7, 2);
    tabToColumn(72);
    EXPECT_EQ(screenRowText(4).substr(0, 71), repeat(' ', 71));
    EXPECT_EQ(console.cells[3][70].background, 2);
    EXPECT_EQ(screenRowText(3), repeat('z', 80));  // the row left is untouched
}

TEST_F(ScreenGridTest, BlankColumnsStopsAtLastColumn) {
    moveCursor(23, 1);
    writeText(repeat('q', 80));
    blankColumns(23, 40, 77);
    EXPECT_EQ(screenRowText(23), repeat('q', 39) + repeat(' ', 38) + "qqq");
    EXPECT_EQ(console.cursorRow, 23);
    EXPECT_EQ(console.cursorColumn, 78);
    blankColumns(23, 1, 80);
    EXPECT_EQ(console.cursorColumn, 81);  // after the last column, no new row
    EXPECT_EQ(console.cursorRow, 23);
}

TEST_F(ScreenGridTest, ClearScreenUsesCurrentBackground) {
    writeText("old");
    moveCursor(25, 10);
    writePictureText("x");
    setColours(15, 1);
    clearScreen();
    EXPECT_EQ(screenText(), "");
    EXPECT_EQ(console.cursorRow, 1);
    EXPECT_EQ(console.cursorColumn, 1);
    EXPECT_EQ(console.cells[24][79].background, 1);
    EXPECT_EQ(console.cells[0][0].background, 1);
}

TEST_F(ScreenGridTest, ScreenTextTrimsBlanksAndTrailingRows) {
    moveCursor(2, 3);
    writeText("b  ");
    moveCursor(5, 1);
    writeText("e");
    EXPECT_EQ(screenText(), "\n  b\n\n\ne\n");
}

// --- Cursor positions -----------------------------------------------------

/// The error stop, taken over: the error unwinds as an exception.
void throwStop(RunTimeError error, const ErrorContext&) {
    throw error;
}

struct PositionCase {
    double row;
    double column;
    int expectedRow;  // 0: "Illegal function call"
    int expectedColumn;
};

class MoveCursorTest : public ScreenGridTest, public ::testing::WithParamInterface<PositionCase> {
  protected:
    void SetUp() override {
        ScreenGridTest::SetUp();
        setErrorStopHandler(throwStop);
    }
    void TearDown() override { setErrorStopHandler(nullptr); }
};

TEST_P(MoveCursorTest, RoundsHalfToEvenAndRefusesOutside) {
    const PositionCase& c = GetParam();
    try {
        moveCursor(c.row, c.column);
        EXPECT_NE(c.expectedRow, 0)
            << "moved to " << console.cursorRow << "," << console.cursorColumn;
        EXPECT_EQ(console.cursorRow, c.expectedRow);
        EXPECT_EQ(console.cursorColumn, c.expectedColumn);
    } catch (RunTimeError error) {
        EXPECT_EQ(c.expectedRow, 0);
        EXPECT_EQ(error, RunTimeError::ILLEGAL_FUNCTION_CALL);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MoveCursorTest,
                         ::testing::Values(PositionCase{1, 1, 1, 1}, PositionCase{25, 80, 25, 80},
                                           PositionCase{2.5, 3.5, 2, 4},
                                           PositionCase{3.5, 4.5, 4, 4},
                                           PositionCase{10.49, 10.51, 10, 11},
                                           PositionCase{0.5, 1, 0, 0},  // rounds to 0
                                           PositionCase{1.5, 1, 2, 1},
                                           PositionCase{25.5, 1, 0, 0},  // rounds to 26
                                           PositionCase{24.5, 80.5, 24, 80},
                                           PositionCase{26, 1, 0, 0}, PositionCase{1, 81, 0, 0},
                                           PositionCase{1, 0, 0, 0}, PositionCase{-1, 5, 0, 0}));

}  // namespace

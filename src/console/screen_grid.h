#pragma once

#include <string>
#include <string_view>

// The 80 x 25 text screen held in memory. Every screen of the run is drawn here; the terminal
// unit only copies it to the real terminal. Texts are code page 437 bytes.

inline constexpr int SCREEN_COLUMNS = 80;
inline constexpr int SCREEN_ROWS = 25;
inline constexpr int LAST_SCROLL_ROW = 24;

/// One character cell.
struct ScreenCell {
    unsigned char character = ' ';  ///< code page 437 code
    unsigned char foreground = 7;   ///< colour 0..15
    unsigned char background = 0;   ///< colour 0..7
};

/// The console: cells, cursor and current colours.
struct ConsoleState {
    int cursorRow = 1;                              ///< 1..25
    int cursorColumn = 1;                           ///< 1..81; 81 = after the last column
    int foreground = 7;                             ///< colour for the next character
    int background = 0;                             ///< background for the next character
    bool cursorVisible = true;                      ///< the blinking cursor is shown
    ScreenCell cells[SCREEN_ROWS][SCREEN_COLUMNS];  ///< cells[row - 1][column - 1]
};

/// The run-wide console.
extern ConsoleState console;

/// Puts the console back to its start values (blank screen, white on black).
void resetConsole();

/// Nothing to do on a terminal: it has no function-key legend line.
void switchOffKeyLegend();
/// Clears rows 1..25 to blanks in the current background; cursor to 1,1.
void clearScreen();
/// Moves the cursor; row 1..25, column 1..80, rounded half to even; outside
/// the screen: "Illegal function call".
void moveCursor(double row, double column);
/// Shows or hides the cursor.
void setCursorVisible(bool visible);
/// Sets the colours of the characters written next and of clearScreen.
void setColours(int foreground, int background);
/// Writes a text at the cursor; a text that does not fit before column 80
/// starts on the next row unless the cursor is in column 1.
void writeText(std::string_view text);
/// moveCursor(row, column), then writeText.
void writeTextAt(int row, int column, std::string_view text);
/// writeText, then a line end.
void writeLine(std::string_view text);
/// Writes the text of a picture: no fitting, it wraps at column 80
/// (FIDELITY 35).
void writePictureText(std::string_view text);
/// Ends the line: cursor to column 1 of the next row, scrolling rows 1..24.
void endLine();
/// Writes blanks up to column - 1 (ending the line first when beyond it).
void tabToColumn(int column);
/// Moves to row, firstColumn and writes blanks in the current colours up to
/// and including lastColumn; the cursor is left at lastColumn + 1.
void blankColumns(int row, int firstColumn, int lastColumn);

/// A drawer that holds back its drawing until the screen is looked at
/// registers how to finish it. Every function here that changes or reads the
/// grid, and everything that shows it (terminal refresh, key wait, error
/// stop, end), first completes it, so the grid is never seen or drawn over
/// half done. The hook is cleared when it runs; the drawer sets it again with
/// its next drawing. nullptr for none.
using PendingDrawing = void (*)();
void setPendingDrawing(PendingDrawing drawing);
/// Runs the pending drawing, if any.
void completeScreen();

/// The characters of a row as text (code page 437 bytes), trailing blanks kept.
std::string screenRowText(int row);
/// The whole screen as text: rows 1..25, trailing blanks removed, trailing
/// empty rows dropped, each row ended by "\n" (code page 437 bytes).
std::string screenText();

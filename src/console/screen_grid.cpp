#include "console/screen_grid.h"

#include <cmath>

#include "console/run_time_error.h"

ConsoleState console;

namespace {

/// The column the cursor takes after a character in the last column: the
/// next character wraps before it is written.
constexpr int AFTER_LAST_COLUMN = SCREEN_COLUMNS + 1;

ScreenCell& cellAt(int row, int column) {
    return console.cells[row - 1][column - 1];
}

/// A blank in the current colours, as clearing and scrolling leave behind.
ScreenCell blankCell() {
    ScreenCell blank;
    blank.foreground = static_cast<unsigned char>(console.foreground);
    blank.background = static_cast<unsigned char>(console.background);
    return blank;
}

/// Rows 1..24 move up one row; row 24 becomes blank; row 25 is left alone.
void scrollUp() {
    for (int row = 1; row < LAST_SCROLL_ROW; ++row) {
        for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
            cellAt(row, column) = cellAt(row + 1, column);
        }
    }
    for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
        cellAt(LAST_SCROLL_ROW, column) = blankCell();
    }
}

/// Writes one character at the cursor, wrapping first when the cursor stands
/// after the last column.
void putCharacter(unsigned char character) {
    if (console.cursorColumn >= AFTER_LAST_COLUMN) {
        endLine();
    }
    ScreenCell& cell = cellAt(console.cursorRow, console.cursorColumn);
    cell.character = character;
    cell.foreground = static_cast<unsigned char>(console.foreground);
    cell.background = static_cast<unsigned char>(console.background);
    console.cursorColumn += 1;
}

void putCharacters(std::string_view text) {
    // The screens are redrawn after every estimation pass: a text that ends
    // within the cursor's row is copied without the per-character wrap test.
    const std::size_t room = static_cast<std::size_t>(AFTER_LAST_COLUMN - console.cursorColumn);
    if (console.cursorColumn < AFTER_LAST_COLUMN && text.size() <= room) {
        ScreenCell* cell = &cellAt(console.cursorRow, console.cursorColumn);
        const auto foreground = static_cast<unsigned char>(console.foreground);
        const auto background = static_cast<unsigned char>(console.background);
        for (char character : text) {
            cell->character = static_cast<unsigned char>(character);
            cell->foreground = foreground;
            cell->background = background;
            ++cell;
        }
        console.cursorColumn += static_cast<int>(text.size());
        return;
    }
    for (char character : text) {
        putCharacter(static_cast<unsigned char>(character));
    }
}

/// A whole text that would run past column 80 starts on a new row, unless it
/// already starts in column 1 (then it could fit nowhere better).
void fitWholeText(std::size_t length) {
    const long lastColumn = console.cursorColumn + static_cast<long>(length) - 1;
    if (console.cursorColumn != 1 && lastColumn > SCREEN_COLUMNS) {
        endLine();
    }
}

/// Rounds to the nearest whole number, a half to the even neighbour; false
/// when the value is no number or lies outside first..last.
bool roundedPosition(double value, int first, int last, int& position) {
    // nearbyint rounds in the current mode, which is to nearest, ties even.
    const double rounded = std::nearbyint(value);
    if (!(rounded >= first && rounded <= last)) {
        return false;
    }
    position = static_cast<int>(rounded);
    return true;
}

}  // namespace

namespace {
PendingDrawing pendingDrawing = nullptr;  // the drawing held back, if any
}  // namespace

void setPendingDrawing(PendingDrawing drawing) {
    pendingDrawing = drawing;
}

void completeScreen() {
    if (pendingDrawing != nullptr) {
        const PendingDrawing drawing = pendingDrawing;
        pendingDrawing = nullptr;
        drawing();
    }
}

void resetConsole() {
    pendingDrawing = nullptr;
    console = ConsoleState{};
}

void switchOffKeyLegend() {}

void clearScreen() {
    completeScreen();
    const ScreenCell blank = blankCell();
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
        for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
            cellAt(row, column) = blank;
        }
    }
    console.cursorRow = 1;
    console.cursorColumn = 1;
}

void moveCursor(double row, double column) {
    completeScreen();
    int newRow = 0;
    int newColumn = 0;
    if (!roundedPosition(row, 1, SCREEN_ROWS, newRow) ||
        !roundedPosition(column, 1, SCREEN_COLUMNS, newColumn)) {
        stopWithRunTimeError(RunTimeError::ILLEGAL_FUNCTION_CALL);
    }
    console.cursorRow = newRow;
    console.cursorColumn = newColumn;
}

void setCursorVisible(bool visible) {
    completeScreen();
    console.cursorVisible = visible;
}

void setColours(int foreground, int background) {
    completeScreen();
    console.foreground = foreground;
    console.background = background;
}

void writeText(std::string_view text) {
    completeScreen();
    fitWholeText(text.size());
    putCharacters(text);
}

void writeTextAt(int row, int column, std::string_view text) {
    moveCursor(row, column);
    writeText(text);
}

void writeLine(std::string_view text) {
    writeText(text);
    endLine();
}

void writePictureText(std::string_view text) {
    completeScreen();
    putCharacters(text);
}

void endLine() {
    completeScreen();
    console.cursorColumn = 1;
    // Row 25 lies outside the scrolling area: a line end there, like one on
    // row 24, scrolls rows 1..24 and leaves the cursor on row 24 (FIDELITY 35).
    if (console.cursorRow >= LAST_SCROLL_ROW) {
        scrollUp();
        console.cursorRow = LAST_SCROLL_ROW;
    } else {
        console.cursorRow += 1;
    }
}

void tabToColumn(int column) {
    completeScreen();
    if (column < 1) {
        column = 1;
    }
    column = (column - 1) % SCREEN_COLUMNS + 1;
    if (console.cursorColumn > column) {
        endLine();
    }
    while (console.cursorColumn < column) {
        putCharacter(' ');
    }
}

void blankColumns(int row, int firstColumn, int lastColumn) {
    completeScreen();
    moveCursor(row, firstColumn);
    // The stretch ends with the row: blanks never wrap (FIDELITY 35).
    if (lastColumn > SCREEN_COLUMNS) {
        lastColumn = SCREEN_COLUMNS;
    }
    while (console.cursorColumn <= lastColumn) {
        putCharacter(' ');
    }
}

std::string screenRowText(int row) {
    completeScreen();
    std::string text;
    for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
        text += static_cast<char>(cellAt(row, column).character);
    }
    return text;
}

std::string screenText() {
    completeScreen();
    std::string text;
    std::string pendingEmptyRows;
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
        std::string line = screenRowText(row);
        line.erase(line.find_last_not_of(' ') + 1);
        if (line.empty()) {
            pendingEmptyRows += "\n";
            continue;
        }
        text += pendingEmptyRows + line + "\n";
        pendingEmptyRows.clear();
    }
    return text;
}

#include "console/keyboard_answer.h"

#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/number_field.h"
#include "console/run_time_error.h"
#include "console/screen_grid.h"
#include "console/terminal.h"

namespace {

constexpr int ENTER = 13;
constexpr int BACKSPACE = 8;
constexpr int TAB = 9;
constexpr int NO_BYTE = -2;

/// The answer being typed: its bytes as typed (UTF-8 kept) and where each
/// character starts, so that Backspace removes a whole character.
struct AnswerLine {
    std::string bytes;                ///< the answer so far
    std::vector<std::size_t> starts;  ///< offset of each character in bytes
    int pushedBack = NO_BYTE;         ///< a byte read ahead that starts the next key
};

int nextByte(AnswerLine& line) {
    if (line.pushedBack != NO_BYTE) {
        const int byte = line.pushedBack;
        line.pushedBack = NO_BYTE;
        return byte;
    }
    return readAnswerByte();
}

/// Continuation bytes a UTF-8 lead byte announces; -1 for a byte that
/// cannot start a character.
int continuationCount(int lead) {
    if (lead < 0x80) {
        return 0;
    }
    if (lead >= 0xC2 && lead < 0xE0) {
        return 1;
    }
    if (lead >= 0xE0 && lead < 0xF0) {
        return 2;
    }
    return lead >= 0xF0 && lead < 0xF5 ? 3 : -1;
}

/// Completes a typed character from its first byte: its bytes as typed and
/// the code page 437 code shown for it ('?' when it has none, and for bytes
/// that are no UTF-8: they are kept as typed all the same).
unsigned char completeCharacter(AnswerLine& line, int first, std::string& bytes) {
    bytes.assign(1, static_cast<char>(first));
    if (first == TAB) {
        return ' ';
    }
    const int count = continuationCount(first);
    if (count <= 0) {
        return count == 0 ? static_cast<unsigned char>(first) : '?';
    }
    char32_t code = static_cast<char32_t>(first & (0x3F >> count));
    for (int i = 0; i < count; ++i) {
        const int byte = nextByte(line);
        if (byte < 0x80 || byte > 0xBF) {
            line.pushedBack = byte < 0 ? NO_BYTE : byte;
            return '?';
        }
        bytes += static_cast<char>(byte);
        code = (code << 6) | static_cast<char32_t>(byte & 0x3F);
    }
    const int shown = codePage437OfUnicode(code);
    return shown < 0 ? '?' : static_cast<unsigned char>(shown);
}

void showCharacter(unsigned char shown) {
    const char text = static_cast<char>(shown);
    writePictureText(std::string_view(&text, 1));
}

/// Backspace: the last character leaves the answer and its cell is blanked.
void removeLastCharacter(AnswerLine& line) {
    if (line.starts.empty()) {
        return;
    }
    line.bytes.resize(line.starts.back());
    line.starts.pop_back();
    int row = console.cursorRow;
    int column = console.cursorColumn - 1;
    if (column < 1) {
        // The answer ran on from the previous row.
        if (row == 1) {
            return;
        }
        row -= 1;
        column = SCREEN_COLUMNS;
    }
    moveCursor(row, column);
    writePictureText(" ");
    moveCursor(row, column);
}

/// An answer from a file of answers cannot be typed again: cut short it
/// could name another file (and have it overwritten), so the run stops.
[[noreturn]] void refuseLongAnswer(std::string_view prompt) {
    while (!prompt.empty() && prompt.back() == ' ') {
        prompt.remove_suffix(1);
    }
    ErrorContext context;
    context.text = std::string(prompt);
    stopWithRunTimeError(RunTimeError::ANSWER_TOO_LONG, context);
}

void addCharacter(AnswerLine& line, int first, std::string_view prompt) {
    std::string bytes;
    const unsigned char shown = completeCharacter(line, first, bytes);
    if (static_cast<int>(line.starts.size()) >= MAX_ANSWER_LENGTH) {
        // Typed: a beep, and the user sees the answer go no further.
        if (!keysAreTyped()) {
            refuseLongAnswer(prompt);
        }
        beep();
        return;
    }
    line.starts.push_back(line.bytes.size());
    line.bytes += bytes;
    showCharacter(shown);
}

/// Reads the typed line up to Enter (or the end of the keys); the cursor
/// then goes to column 1 of the next row.
std::string readAnswer(std::string_view prompt) {
    AnswerLine line;
    for (;;) {
        const int byte = nextByte(line);
        if (byte < 0 || byte == ENTER) {
            endLine();
            return line.bytes;
        }
        if (byte == BACKSPACE) {
            removeLastCharacter(line);
        } else if (byte >= ' ' || byte == TAB) {
            addCharacter(line, byte, prompt);
        }
        // Other control keys (Esc, Ctrl letters) do nothing in an answer.
    }
}

bool isLeadingBlank(char c) {
    return c == ' ' || c == '\t';
}

/// True when a comma stands outside double quotes: the answer holds more
/// than one field.
bool hasSeveralFields(std::string_view answer) {
    bool quoted = false;
    for (char c : answer) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            return true;
        }
    }
    return false;
}

void redoFromStart() {
    writeLine("Redo from start");
}

}  // namespace

bool parseTextAnswer(std::string_view answer, std::string& field) {
    if (hasSeveralFields(answer)) {
        return false;
    }
    std::size_t start = 0;
    while (start < answer.size() && isLeadingBlank(answer[start])) {
        ++start;
    }
    answer.remove_prefix(start);
    if (!answer.empty() && answer.front() == '"') {
        // A quoted field runs to the next quote; what follows it is dropped.
        answer.remove_prefix(1);
        field = std::string(answer.substr(0, answer.find('"')));
        return true;
    }
    std::size_t end = answer.size();
    while (end > 0 && answer[end - 1] == ' ') {
        --end;
    }
    field = std::string(answer.substr(0, end));
    return true;
}

std::string askLine(std::string_view prompt) {
    for (;;) {
        writeText(prompt);
        std::string field;
        if (parseTextAnswer(readAnswer(prompt), field)) {
            return field;
        }
        redoFromStart();
    }
}

double askNumber(std::string_view prompt, NumberPrecision precision) {
    for (;;) {
        writeText(prompt);
        const std::string answer = readAnswer(prompt);
        if (!hasSeveralFields(answer)) {
            const NumberField number = parseNumberField(answer, precision);
            if (number.status == NumberField::OK) {
                return number.value;
            }
            if (number.status == NumberField::EMPTY) {
                return 0;
            }
            if (number.status == NumberField::OVERFLOW) {
                writeLine("Overflow");
            }
        }
        redoFromStart();
    }
}

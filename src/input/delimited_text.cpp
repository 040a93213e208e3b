#include "input/delimited_text.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "console/run_time_error.h"
#include "console/sequential_file.h"

namespace {

/// The UTF-8 byte order mark.
constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

/// The separator's character; blanks have none.
char separatorChar(FieldSeparator separator) {
    return separator == FieldSeparator::COMMA ? ',' : '\t';
}

bool endsField(char c, FieldSeparator separator) {
    return separator == FieldSeparator::BLANKS ? isBlank(c) : c == separatorChar(separator);
}

void skipBlanks(const std::string& text, std::size_t& at, FieldSeparator separator) {
    // A tab separates fields of a tab-separated line, so it is no blank there.
    while (at < text.size() &&
           (text[at] == ' ' || (text[at] == '\t' && separator != FieldSeparator::TAB))) {
        ++at;
    }
}

/// A quoted field from the opening quote at `at`; false when it is left open.
bool readQuoted(const std::string& text, std::size_t& at, std::string& field) {
    for (++at; at < text.size(); ++at) {
        if (text[at] != '"') {
            field += text[at];
        } else if (at + 1 < text.size() && text[at + 1] == '"') {
            field += '"';
            ++at;
        } else {
            ++at;
            return true;
        }
    }
    return false;
}

/// One field starting at `at`, leaving `at` on its separator or the end.
bool readField(const std::string& text, std::size_t& at, FieldSeparator separator,
               std::string& field) {
    field.clear();
    skipBlanks(text, at, separator);
    if (at < text.size() && text[at] == '"') {
        if (!readQuoted(text, at, field)) {
            return false;
        }
        // Blanks end a field of a blank separated line; elsewhere they may
        // stand before the separator.
        if (separator != FieldSeparator::BLANKS) {
            skipBlanks(text, at, separator);
        }
        return at == text.size() || endsField(text[at], separator);
    }
    const std::size_t start = at;
    while (at < text.size() && !endsField(text[at], separator)) {
        ++at;
    }
    std::size_t end = at;
    while (end > start && isBlank(text[end - 1])) {
        --end;
    }
    field = text.substr(start, end - start);
    return true;
}

}  // namespace

Checked openLineFile(LineSource& source, const std::string& fileName) {
    source.name = fileName;
    source.line = 0;
    // The other readers' opening decides what may be read and words the
    // refusal; the lines are then read from a stream of their own.
    SequentialFile file;
    const Reading<> opened = openSequentialFileOrFailure(file, fileName, FileMode::READ);
    if (!opened.ok()) {
        return refusedWith(runTimeErrorLine(opened.failure.error, ErrorContext{}));
    }
    closeFile(file);
    auto stream = std::make_unique<std::ifstream>(fileName, std::ios::binary);
    if (!stream->is_open()) {
        return refusedWith(runTimeErrorLine(RunTimeError::FILE_NOT_FOUND, ErrorContext{}));
    }
    source.owned = std::move(stream);
    source.stream = source.owned.get();
    return {};
}

void openLineText(LineSource& source, const std::string& name, const std::string& text) {
    source.name = name;
    source.line = 0;
    source.owned = std::make_unique<std::istringstream>(text, std::ios::binary);
    source.stream = source.owned.get();
}

void openLineStream(LineSource& source, const std::string& name, std::istream& stream) {
    source.name = name;
    source.line = 0;
    source.owned.reset();
    source.stream = &stream;
}

bool readLine(LineSource& source, std::string& text) {
    text.clear();
    std::streambuf* buffer = source.stream->rdbuf();
    using Traits = std::streambuf::traits_type;
    int c = buffer->sbumpc();
    if (c == Traits::eof()) {
        return false;
    }
    for (; c != Traits::eof(); c = buffer->sbumpc()) {
        if (c == '\n') {
            break;
        }
        if (c == '\r') {
            if (buffer->sgetc() == '\n') {
                buffer->sbumpc();
            }
            break;
        }
        text += static_cast<char>(c);
    }
    // Spreadsheets often save a byte order mark ahead of the first cell;
    // it would make the first cell no rating and no header's name.
    if (++source.line == 1 && text.starts_with(BYTE_ORDER_MARK)) {
        text.erase(0, BYTE_ORDER_MARK.size());
    }
    return true;
}

bool isBlankLine(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return isBlank(c); });
}

FieldSeparator separatorOf(const std::string& text) {
    bool quoted = false;
    bool tab = false;
    for (const char c : text) {
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && c == ',') {
            return FieldSeparator::COMMA;
        } else if (!quoted && c == '\t') {
            tab = true;
        }
    }
    return tab ? FieldSeparator::TAB : FieldSeparator::BLANKS;
}

bool splitFields(const std::string& text, FieldSeparator separator,
                 std::vector<std::string>& fields) {
    fields.clear();
    std::size_t at = 0;
    std::string field;
    if (separator == FieldSeparator::BLANKS) {
        skipBlanks(text, at, separator);
        while (at < text.size()) {
            if (!readField(text, at, separator, field)) {
                return false;
            }
            fields.push_back(field);
            skipBlanks(text, at, separator);
        }
        return true;
    }
    while (true) {
        if (!readField(text, at, separator, field)) {
            return false;
        }
        fields.push_back(field);
        if (at == text.size()) {
            return true;
        }
        ++at;  // the separator
    }
}

std::string cellCount(std::size_t cells) {
    return std::to_string(cells) + (cells == 1 ? " cell" : " cells");
}

Reading<bool, std::string> readFields(LineSource& source, std::vector<std::string>& fields) {
    std::string text;
    while (readLine(source, text)) {
        if (isBlankLine(text)) {
            continue;
        }
        if (!std::exchange(source.separatorKnown, true)) {
            source.separator = separatorOf(text);
        }
        if (!splitFields(text, source.separator, fields)) {
            return failedReading<bool>(std::string("a quote is not closed where its field ends"));
        }
        return Reading<bool, std::string>{true};
    }
    return Reading<bool, std::string>{false};
}

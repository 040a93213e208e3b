#include "input/delimited_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>

#include "console/number_chars.h"
#include "console/run_time_error.h"
#include "console/sequential_file.h"

namespace {

/// The UTF-8 byte order mark.
constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

/// Bytes asked of the system at a time.
constexpr std::size_t CHUNK_BYTES = 65536;

/// The separator's character; blanks have none.
char separatorChar(FieldSeparator separator) {
    switch (separator) {
        case FieldSeparator::COMMA:
            return ',';
        case FieldSeparator::SEMICOLON:
            return ';';
        default:
            return '\t';
    }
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

/// Reads the next chunk into the buffer; false at the end and when the read
/// fails (the failure then set).
bool refill(LineSource& source) {
    if (source.ended || source.descriptor < 0) {
        source.ended = true;
        return false;
    }
    source.buffer.resize(CHUNK_BYTES);
    source.at = 0;
    ssize_t count;
    do {
        count = read(source.descriptor, source.buffer.data(), CHUNK_BYTES);
    } while (count < 0 && errno == EINTR);
    if (count <= 0) {
        if (count < 0) {
            source.failure.message = std::string("cannot be read: ") + std::strerror(errno);
        }
        source.buffer.clear();
        source.ended = true;
        return false;
    }
    source.buffer.resize(static_cast<std::size_t>(count));
    return true;
}

/// The next byte without taking it; -1 at the end.
int peekByte(LineSource& source) {
    if (source.at >= source.buffer.size() && !refill(source)) {
        return -1;
    }
    return static_cast<unsigned char>(source.buffer[source.at]);
}

/// What the first bytes of a file say it is when it is no text of cells.
std::string notTextReason(const std::string& start) {
    if (start.starts_with("PK\x03\x04")) {
        return "this is an Excel workbook (or another zip archive), not text: save it as CSV";
    }
    if (start.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
        return "this is an Excel 97-2003 workbook, not text: save it as CSV";
    }
    if (start.starts_with("\xFF\xFE") || start.starts_with("\xFE\xFF")) {
        return "this file is UTF-16: save it as UTF-8";
    }
    // UTF-16 without its mark: every other byte of plain text is 0.
    const std::size_t zeros = static_cast<std::size_t>(
        std::count(start.begin(), start.begin() + std::min<std::size_t>(start.size(), 8), '\0'));
    if (zeros >= 2) {
        return "this file is UTF-16: save it as UTF-8";
    }
    if (start.find('\0') != std::string::npos) {
        return "this file holds bytes of code 0: it is no text of cells";
    }
    return {};
}

/// Counts the cells of a line too long by every separator, quotes
/// respected, from the state after its kept part.
struct CellCounter {
    bool quoted = false;
    bool inBlankRun = true;  ///< blanks separate only between cells
    long cells[4] = {1, 1, 1, 0};

    void add(char c) {
        if (c == '"') {
            quoted = !quoted;
        }
        if (quoted) {
            inBlankRun = false;
            return;
        }
        cells[0] += c == ',' ? 1 : 0;
        cells[1] += c == ';' ? 1 : 0;
        cells[2] += c == '\t' ? 1 : 0;
        if (isBlank(c)) {
            inBlankRun = true;
        } else if (std::exchange(inBlankRun, false)) {
            ++cells[3];
        }
    }
};

/// The separators' order in LineSource::longLineCells.
std::size_t separatorIndex(FieldSeparator separator) {
    return static_cast<std::size_t>(separator);
}

/// "1 MiB": the bound of a line as messages say it.
std::string lineBoundText() {
    return std::to_string(MOST_LINE_BYTES >> 20) + " MiB";
}

}  // namespace

LineSource::~LineSource() {
    if (ownsDescriptor && descriptor >= 0) {
        close(descriptor);
    }
}

Checked openLineFile(LineSource& source, const std::string& fileName) {
    source.name = fileName;
    source.line = 0;
    // The other readers' opening decides what may be read and words the
    // refusal; the lines are then read through a descriptor of their own.
    SequentialFile file;
    const Reading<> opened = openSequentialFileOrFailure(file, fileName, FileMode::READ);
    if (!opened.ok()) {
        return refusedWith(runTimeErrorLine(*opened.failure.error, ErrorContext{}));
    }
    const int descriptor = fcntl(file.descriptor, F_DUPFD_CLOEXEC, 0);
    closeFile(file);
    if (descriptor < 0) {
        return refusedWith(
            runTimeErrorLine(openError(errno, fileName, FileMode::READ), ErrorContext{}));
    }
    source.descriptor = descriptor;
    source.ownsDescriptor = true;
    return {};
}

void openLineText(LineSource& source, const std::string& name, std::string text) {
    source.name = name;
    source.line = 0;
    source.buffer = std::move(text);
    source.at = 0;
}

void openLineDescriptor(LineSource& source, const std::string& name, int descriptor) {
    source.name = name;
    source.line = 0;
    source.descriptor = descriptor;
    source.ownsDescriptor = false;
}

void forceSeparator(LineSource& source, FieldSeparator separator) {
    source.separator = separator;
    source.separatorKnown = true;
}

bool readLine(LineSource& source, std::string& text) {
    text.clear();
    if (source.failure.failed()) {
        return false;
    }
    int c = peekByte(source);
    if (c < 0) {
        return false;
    }
    bool tooLong = false;
    CellCounter counter;
    for (; c >= 0; c = peekByte(source)) {
        ++source.at;
        if (c == '\n') {
            break;
        }
        if (c == '\r') {
            if (peekByte(source) == '\n') {
                ++source.at;
            }
            break;
        }
        if (tooLong) {
            counter.add(static_cast<char>(c));
            continue;
        }
        text += static_cast<char>(c);
        if (text.size() > MOST_LINE_BYTES) {
            // The rest is counted, not kept: a line of any length costs
            // no more than the bound.
            tooLong = true;
            for (const char kept : text) {
                counter.add(kept);
            }
        }
    }
    ++source.line;
    if (source.line == 1) {
        if (std::string reason = notTextReason(text); !reason.empty()) {
            source.failure.message = std::move(reason);
            return false;
        }
        // Spreadsheets often save a byte order mark ahead of the first
        // cell; it would make the first cell no rating and no header's name.
        if (text.starts_with(BYTE_ORDER_MARK)) {
            text.erase(0, BYTE_ORDER_MARK.size());
        }
    }
    if (tooLong) {
        std::copy(std::begin(counter.cells), std::end(counter.cells), source.longLineCells);
        source.lineTooLong = true;
        source.failure.message = "line " + std::to_string(source.line) + " is longer than " +
                                 lineBoundText() + ", the most a line may hold";
        // The kept part shows the separator of a first line.
        text.resize(std::min(text.size(), std::size_t{4096}));
        return false;
    }
    // A read that failed within the line leaves it cut short: no line.
    return !source.failure.failed();
}

bool isBlankLine(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return isBlank(c); });
}

FieldSeparator separatorOf(const std::string& text) {
    bool quoted = false;
    bool tab = false;
    bool comma = false;
    for (const char c : text) {
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && c == ';') {
            return FieldSeparator::SEMICOLON;
        } else if (!quoted && c == '\t') {
            tab = true;
        } else if (!quoted && c == ',') {
            comma = true;
        }
    }
    if (tab) {
        return FieldSeparator::TAB;
    }
    return comma ? FieldSeparator::COMMA : FieldSeparator::BLANKS;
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

Reading<bool> readFields(LineSource& source, std::vector<std::string>& fields) {
    std::string text;
    fields.clear();
    while (readLine(source, text)) {
        if (isBlankLine(text)) {
            continue;
        }
        if (!std::exchange(source.separatorKnown, true)) {
            source.separator = separatorOf(text);
        }
        if (!splitFields(text, source.separator, fields)) {
            return refusedWith<bool>(("a quote is not closed where its field ends"));
        }
        return Reading<bool>{true};
    }
    if (source.failure.failed()) {
        // A line too long keeps its first bytes, which show its separator.
        if (!source.separatorKnown && !text.empty()) {
            source.separator = separatorOf(text);
            source.separatorKnown = true;
        }
        return failedReading<bool>(source.failure);
    }
    return Reading<bool>{false};
}

long cellsOfLongLine(const LineSource& source) {
    return source.lineTooLong ? source.longLineCells[separatorIndex(source.separator)] : 0;
}

bool cellNumber(const std::string& cell, FieldSeparator separator, double& value) {
    std::string text = cell;
    if (separator != FieldSeparator::COMMA) {
        std::replace(text.begin(), text.end(), ',', '.');
    }
    const char* begin = text.data();
    const char* end = begin + text.size();
    // A sign is one character: "+-1" is no number.
    if (begin != end && *begin == '+') {
        ++begin;
        if (begin != end && *begin == '-') {
            return false;
        }
    }
    const auto [stop, error] = fromChars(begin, end, value);
    return error == std::errc() && stop == end && std::isfinite(value);
}

bool looksNumeric(const std::string& cell) {
    std::size_t at = 0;
    if (at < cell.size() && (cell[at] == '+' || cell[at] == '-')) {
        ++at;
    }
    const auto digit = [&](std::size_t i) {
        return i < cell.size() && cell[i] >= '0' && cell[i] <= '9';
    };
    return digit(at) ||
           ((at < cell.size() && (cell[at] == '.' || cell[at] == ',')) && digit(at + 1));
}

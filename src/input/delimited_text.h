#pragma once

// Lines and fields of a delimited text file (comma, semicolon, tab or blank
// separated, with quoted fields), read one line at a time through a buffer of
// its own, so that a file of any size costs one line of at most
// MOST_LINE_BYTES; a read that the system fails is told apart from the end.

#include <optional>
#include <string>
#include <vector>

#include "console/reading.h"

/// How the fields of a line are separated.
enum class FieldSeparator {
    COMMA,      ///< `a,b,,c`: an empty field between two commas
    SEMICOLON,  ///< as COMMA, with semicolons (a spreadsheet of decimal commas)
    TAB,        ///< as COMMA, with tabs
    BLANKS,     ///< runs of blanks and tabs; no empty field unless quoted
};

/// What the caller says about a ratings file or a trials table beyond its
/// name.
struct ReadOptions {
    /// The separator of every line (--delimiter); none: the one the first
    /// line that is not blank shows.
    std::optional<FieldSeparator> separator;
    /// Ratings: the id column, a number (1 for the first) or the header's
    /// name; empty for none.
    std::string idColumn;
};

/// The longest line kept, in bytes: a row of the most trials with long
/// cells and an identifier takes a small part of it. A longer line is
/// refused (its cells are still counted, for the message).
inline constexpr std::size_t MOST_LINE_BYTES = std::size_t{1} << 20;

/// A text read line by line: from a file, from a descriptor of the caller's
/// (standard input) or from a text held in memory.
struct LineSource {
    std::string name;             ///< the file as named, for messages
    int descriptor = -1;          ///< what is read; -1 for a text in memory
    bool ownsDescriptor = false;  ///< closed with the source
    std::string buffer;           ///< the bytes read ahead (a text: all of it)
    std::size_t at = 0;           ///< the next byte of buffer
    bool ended = false;           ///< nothing more to read into buffer
    long line = 0;                ///< the number of the last line read
    bool separatorKnown = false;  ///< the separator is forced, or the first line showed it
    FieldSeparator separator = FieldSeparator::COMMA;  ///< of every line
    /// Why reading stopped before the end, in its message: a read the system
    /// failed, a line longer than MOST_LINE_BYTES, a file that is no text;
    /// nothing (!failed()) otherwise.
    ReadFailure failure;
    bool lineTooLong = false;  ///< the failure is a line longer than MOST_LINE_BYTES
    /// For a line too long: its cells by each separator (COMMA, SEMICOLON,
    /// TAB, BLANKS), quotes respected.
    long longLineCells[4] = {};

    LineSource() = default;
    LineSource(const LineSource&) = delete;
    LineSource& operator=(const LineSource&) = delete;
    ~LineSource();
};

/// Opens fileName for reading, with the checks and messages of the other
/// readers ("File not found", a directory refused); refused with their
/// message when it cannot be opened.
Checked openLineFile(LineSource& source, const std::string& fileName);

/// A source over text, shown in messages as name.
void openLineText(LineSource& source, const std::string& name, std::string text);

/// A source over the caller's open descriptor (standard input), left open,
/// shown in messages as name.
void openLineDescriptor(LineSource& source, const std::string& name, int descriptor);

/// Uses separator for every line in place of the one the first line shows.
void forceSeparator(LineSource& source, FieldSeparator separator);

/// Reads the next line into text without its end (LF, CR LF or CR), and the
/// first line without a UTF-8 byte order mark; false at the end of the source
/// and when reading stops early (failure then says why: "cannot be read:
/// Input/output error", "line 3 is longer than 1 MiB", "this is an Excel
/// workbook, not text: save it as CSV", "this file is UTF-16: save it as
/// UTF-8").
bool readLine(LineSource& source, std::string& text);

/// True when the line holds nothing but blanks.
bool isBlankLine(const std::string& text);

/// The separator that a first line shows: a semicolon outside quotes, else a
/// tab, else a comma, else blanks (a semicolon or a tab separated line may
/// hold decimal commas).
FieldSeparator separatorOf(const std::string& text);

/// The fields of a line, trimmed of blanks and unquoted (a doubled quote
/// inside quotes is one quote). False when a quote is left open or text
/// follows a closing quote.
bool splitFields(const std::string& text, FieldSeparator separator,
                 std::vector<std::string>& fields);

/// The fields of the next line that is not blank, split by the separator
/// forced or its first such line shows (the one of every line after it).
/// False at the end of the source; refused when a quote is left open and
/// when the source's reading stops early (its failure).
Reading<bool> readFields(LineSource& source, std::vector<std::string>& fields);

/// The cells of the line too long that stopped the source, by its separator
/// (the one its kept part shows when none was known); 0 when none did.
long cellsOfLongLine(const LineSource& source);

/// The finite number that the whole of cell is (a sign of one character;
/// a decimal comma where the separator is not a comma), if it is one.
bool cellNumber(const std::string& cell, FieldSeparator separator, double& value);

/// True when the cell is written as a number, finite or not, well formed or
/// not ("3", "-1.5", "1,5", "1e400", "0x10", "3O"): a sign, then a digit or
/// a point and a digit. No header's name looks so.
bool looksNumeric(const std::string& cell);

/// "1 cell", "3 cells": a number of cells as a message says it.
std::string cellCount(std::size_t cells);

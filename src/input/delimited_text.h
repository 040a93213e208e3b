#pragma once

// Lines and fields of a delimited text file (comma, tab or blank separated,
// with quoted fields), read one line at a time so that a file of any size
// costs only its longest line.

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "console/reading.h"

/// How the fields of a line are separated.
enum class FieldSeparator {
    COMMA,   ///< `a,b,,c`: an empty field between two commas
    TAB,     ///< as COMMA, with tabs
    BLANKS,  ///< runs of blanks and tabs; no empty field unless quoted
};

/// A text read line by line: from a file, from a text held in memory, or
/// from a stream of the caller's (standard input).
struct LineSource {
    std::string name;                     ///< the file as named, for messages
    std::unique_ptr<std::istream> owned;  ///< the open file or the text, when the source has it
    std::istream* stream = nullptr;       ///< what is read: owned, or the caller's stream
    long line = 0;                        ///< the number of the last line read
    bool separatorKnown = false;          ///< the first line that is not blank was read
    FieldSeparator separator = FieldSeparator::COMMA;  ///< the one its first such line shows
};

/// Opens fileName for reading, with the checks and messages of the other
/// readers ("File not found", a directory refused); refused with their
/// message when it cannot be opened.
Checked openLineFile(LineSource& source, const std::string& fileName);

/// A source over text, shown in messages as name.
void openLineText(LineSource& source, const std::string& name, const std::string& text);

/// A source over the caller's stream, which must outlive it, shown in
/// messages as name.
void openLineStream(LineSource& source, const std::string& name, std::istream& stream);

/// Reads the next line into text without its end (LF, CR LF or CR), and the
/// first line without a UTF-8 byte order mark; false at the end of the source.
bool readLine(LineSource& source, std::string& text);

/// True when the line holds nothing but blanks.
bool isBlankLine(const std::string& text);

/// The separator that a first line shows: a comma outside quotes, else a
/// tab, else blanks.
FieldSeparator separatorOf(const std::string& text);

/// The fields of a line, trimmed of blanks and unquoted (a doubled quote
/// inside quotes is one quote). False when a quote is left open or text
/// follows a closing quote.
bool splitFields(const std::string& text, FieldSeparator separator,
                 std::vector<std::string>& fields);

/// The fields of the next line that is not blank, split by the separator its
/// first such line shows (the one of every line after it). False at the end
/// of the source; refused when a quote is left open.
Reading<bool, std::string> readFields(LineSource& source, std::vector<std::string>& fields);

/// "1 cell", "3 cells": a number of cells as a message says it.
std::string cellCount(std::size_t cells);

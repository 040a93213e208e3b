#pragma once

#include <string>
#include <string_view>

#include "console/number_precision.h"

/// Longest answer kept; further typed characters are refused with a beep.
/// From redirected input a longer answer stops the run ("Answer longer than
/// 255 characters", naming the question), since cut short it could name
/// another file.
inline constexpr int MAX_ANSWER_LENGTH = 255;

/// Writes the prompt, reads a typed line (shown as typed, Backspace removes
/// the last character, Enter ends it; then the cursor goes to column 1 of the
/// next row) and returns it as one text field. A field with a comma outside
/// quotes gets "Redo from start" and the question again.
std::string askLine(std::string_view prompt);

/// As askLine, for a number of the given precision: empty is 0, a field that
/// is not a number gets "Redo from start", one too large "Overflow" and then
/// "Redo from start"; the question is asked again. A SINGLE result holds a
/// float value. FIDELITY 41
double askNumber(std::string_view prompt, NumberPrecision precision);

/// The text field of an answer; false when the answer holds more than one
/// field (a comma outside quotes).
bool parseTextAnswer(std::string_view answer, std::string& field);

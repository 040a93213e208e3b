#pragma once

#include <string_view>

#include "console/number_precision.h"

/// A field read as a number.
struct NumberField {
    enum Status {
        OK,            ///< value holds the number
        EMPTY,         ///< only blanks: the caller decides (an answer takes 0)
        NOT_A_NUMBER,  ///< the field is not a number ("abc", "12abc", "nan", "0x1F")
        OVERFLOW,      ///< too large for the precision
    };
    Status status = EMPTY;  ///< what was found
    double value = 0;       ///< the number; a SINGLE value holds a float value
};

/// Reads a whole field as a number: leading and trailing blanks and tabs are
/// allowed; sign, digits, point, exponent with E or D, &H hexadecimal and &O
/// octal forms, one trailing type character (# ! % &). Anything else is not a
/// number. Decimal forms are rounded correctly to the precision. FIDELITY 41
NumberField parseNumberField(std::string_view field, NumberPrecision precision);

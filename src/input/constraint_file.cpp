#include "input/constraint_file.h"

#include <charconv>
#include <string>

namespace {

/// Fixed prevalences are decimal fractions read from text; their binary sum
/// may exceed 1 by a few units in the last place when the written values sum
/// to exactly 1 (0.1 + 0.2 + 0.7). Larger excesses are real.
constexpr double PREVALENCE_SUM_TOLERANCE = 1e-12;

/// A sum for messages: twelve significant digits hide the binary rounding
/// of the addition (0.7 + 0.6 shows as 1.3, not 1.2999999999999998).
std::string sumText(double value) {
    char text[32];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 12);
    return std::string(text, result.ptr);
}

/// The next constraint value; a fixed value above 1 is no probability.
bool readConstraintValue(SequentialFile& file, double& value, FileFailure& failure) {
    const long line = file.line;
    const NumberReading number = readNumberOrFailure(file, NumberPrecision::DOUBLE);
    if (!number.ok) {
        failure = number.failure;
        return false;
    }
    if (number.value > 1) {
        failure = FileFailure{RunTimeError::CONSTRAINT_ABOVE_ONE,
                              ErrorContext{file.name, line, valueText(number.value)}};
        return false;
    }
    value = number.value;
    return true;
}

bool readPrevalences(SequentialFile& file, int classes, FixedValues& fixed, FileFailure& failure) {
    double fixedSum = 0;
    int lastFreeClass = 0;
    for (int j = 1; j <= classes; ++j) {
        if (!readConstraintValue(file, fixed.prevalenceConstraint[j], failure)) {
            return false;
        }
        if (fixed.prevalenceConstraint[j] >= 0) {
            fixed.prevalenceFixed[j] = true;
            fixed.fixedPrevalenceCount += 1;
            fixedSum += fixed.prevalenceConstraint[j];
        } else {
            lastFreeClass = j;
        }
    }
    // Fixed prevalences leave 1 - their sum to the free classes.
    if (fixedSum > 1 + PREVALENCE_SUM_TOLERANCE) {
        failure = FileFailure{RunTimeError::FIXED_PREVALENCES_ABOVE_ONE,
                              ErrorContext{file.name, 0, sumText(fixedSum)}};
        return false;
    }
    // Prevalences sum to 1: with one left free it is determined, and with
    // none free only C - 1 of them were ever independent.
    if (fixed.fixedPrevalenceCount == classes - 1) {
        const double rest = 1 - fixedSum;
        fixed.prevalenceConstraint[lastFreeClass] = rest < 0 ? 0 : rest;
        fixed.prevalenceFixed[lastFreeClass] = true;
    } else if (fixed.fixedPrevalenceCount == classes) {
        fixed.fixedPrevalenceCount = static_cast<float>(classes - 1);
    }
    return true;
}

bool readProbabilities(SequentialFile& file, int classes, FixedValues& fixed,
                       FileFailure& failure) {
    for (int j = 1; j <= classes; ++j) {
        if (!readConstraintValue(file, fixed.probabilityConstraint[j], failure)) {
            return false;
        }
        if (fixed.probabilityConstraint[j] >= 0) {
            fixed.probabilityFixed[j] = true;
            fixed.fixedProbabilityCount += 1;
        }
    }
    return true;
}

}  // namespace

ConstraintReading readConstraintFile(SequentialFile& file, int classes) {
    ConstraintReading reading;
    if (!readPrevalences(file, classes, reading.values, reading.failure) ||
        !readProbabilities(file, classes, reading.values, reading.failure)) {
        closeFile(file);
        return reading;
    }
    closeFile(file);
    reading.ok = true;
    return reading;
}

#include "input/constraint_file.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "console/number_chars.h"
#include "estimation/model_setup.h"

namespace {

/// A sum for messages: twelve significant digits hide the binary rounding
/// of the addition (0.7 + 0.6 shows as 1.3, not 1.2999999999999998).
/// FIDELITY 7
std::string sumText(double value) {
    char text[32];
    const auto result = toChars(text, text + sizeof text, value, std::chars_format::general, 12);
    return std::string(text, result.ptr);
}

/// The next constraint value; a fixed value above 1 is no probability
/// (FIDELITY 7).
Reading<double> readConstraintValue(SequentialFile& file) {
    const long line = file.line;
    const Reading<double> number = readNumberOrFailure(file, NumberPrecision::DOUBLE);
    if (number.ok() && number.value > 1) {
        return failedReading<double>(
            ReadFailure{RunTimeError::CONSTRAINT_ABOVE_ONE,
                        ErrorContext{file.name, line, valueText(number.value)}});
    }
    return number;
}

/// C values; the prevalences' fixed sum is refused once they are all read
/// (FIDELITY 7).
Reading<> readValues(SequentialFile& file, int classes, double* values, bool prevalences) {
    double fixedSum = 0;
    for (int j = 0; j < classes; ++j) {
        const Reading<double> value = readConstraintValue(file);
        if (!value.ok()) {
            return failedReading<std::monostate>(value.failure);
        }
        values[j] = value.value;
        if (values[j] >= 0) {
            fixedSum += values[j];
        }
    }
    if (prevalences) {
        // The design judges the fixed prevalences alone, every probability free.
        double allFree[MAX_CLASSES];
        std::fill(allFree, allFree + MAX_CLASSES, FREE_CONSTRAINT_VALUE);
        const Outcome<ClassDesign> design =
            constrainedDesign(classes, std::span<const double>(values, classes),
                              std::span<const double>(allFree, classes));
        // The values are at most 1 here: only their sum can be refused.
        const FailureKind kind = design.failure.kind;
        if (kind == FailureKind::FIXED_PREVALENCES_ABOVE_ONE ||
            kind == FailureKind::FIXED_PREVALENCES_BELOW_ONE) {
            const RunTimeError error = kind == FailureKind::FIXED_PREVALENCES_ABOVE_ONE
                                           ? RunTimeError::FIXED_PREVALENCES_ABOVE_ONE
                                           : RunTimeError::FIXED_PREVALENCES_BELOW_ONE;
            return failedReading<std::monostate>(
                ReadFailure{error, ErrorContext{file.name, 0, sumText(fixedSum)}});
        }
    }
    return {};
}

}  // namespace

Reading<ClassDesign> readConstraintFile(SequentialFile& file, int classes) {
    // Up to the core's classes: the command line reads files of up to 10;
    // the interactive program asks for at most 5.
    double prevalences[MAX_CLASSES] = {};
    double probabilities[MAX_CLASSES] = {};
    Reading<> read = readValues(file, classes, prevalences, true);
    if (read.ok()) {
        read = readValues(file, classes, probabilities, false);
    }
    closeFile(file);
    if (!read.ok()) {
        return failedReading<ClassDesign>(read.failure);
    }
    // Every value was checked as it was read: the design is the file's.
    Reading<ClassDesign> reading;
    reading.value = constrainedDesign(classes, std::span<const double>(prevalences, classes),
                                      std::span<const double>(probabilities, classes))
                        .value;
    return reading;
}

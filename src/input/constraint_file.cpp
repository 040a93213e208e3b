#include "input/constraint_file.h"

#include <charconv>
#include <string>

#include "estimation/model_setup.h"

namespace {

/// A sum for messages: twelve significant digits hide the binary rounding
/// of the addition (0.7 + 0.6 shows as 1.3, not 1.2999999999999998).
std::string sumText(double value) {
    char text[32];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 12);
    return std::string(text, result.ptr);
}

/// The next constraint value; a fixed value above 1 is no probability.
bool readConstraintValue(SequentialFile& file, double& value, ReadFailure& failure) {
    const long line = file.line;
    const NumberReading number = readNumberOrFailure(file, NumberPrecision::DOUBLE);
    if (!number.ok) {
        failure = number.failure;
        return false;
    }
    if (number.value > 1) {
        failure = ReadFailure{RunTimeError::CONSTRAINT_ABOVE_ONE,
                              ErrorContext{file.name, line, valueText(number.value)}};
        return false;
    }
    value = number.value;
    return true;
}

/// C values; the prevalences' fixed sum is refused once they are all read.
bool readValues(SequentialFile& file, int classes, double* values, bool prevalences,
                ReadFailure& failure) {
    double fixedSum = 0;
    for (int j = 0; j < classes; ++j) {
        if (!readConstraintValue(file, values[j], failure)) {
            return false;
        }
        if (values[j] >= 0) {
            fixedSum += values[j];
        }
    }
    if (prevalences) {
        // The design judges the fixed prevalences alone, every probability free.
        const double allFree[MAX_LATENT_CLASSES] = {-1, -1, -1, -1, -1};
        const Outcome<ClassDesign> design =
            constrainedDesign(classes, std::span<const double>(values, classes),
                              std::span<const double>(allFree, classes));
        if (design.failure.kind == FailureKind::FIXED_PREVALENCES_ABOVE_ONE) {
            failure = ReadFailure{RunTimeError::FIXED_PREVALENCES_ABOVE_ONE,
                                  ErrorContext{file.name, 0, sumText(fixedSum)}};
            return false;
        }
        if (design.failure.kind == FailureKind::FIXED_PREVALENCES_BELOW_ONE) {
            failure = ReadFailure{RunTimeError::FIXED_PREVALENCES_BELOW_ONE,
                                  ErrorContext{file.name, 0, sumText(fixedSum)}};
            return false;
        }
    }
    return true;
}

}  // namespace

ConstraintFileReading readConstraintFile(SequentialFile& file, int classes) {
    ConstraintFileReading reading;
    double prevalences[MAX_LATENT_CLASSES] = {};
    double probabilities[MAX_LATENT_CLASSES] = {};
    if (!readValues(file, classes, prevalences, true, reading.failure) ||
        !readValues(file, classes, probabilities, false, reading.failure)) {
        closeFile(file);
        return reading;
    }
    closeFile(file);
    const Outcome<ClassDesign> design =
        constrainedDesign(classes, std::span<const double>(prevalences, classes),
                          std::span<const double>(probabilities, classes));
    reading.design = design.value;
    reading.ok = design.ok();
    return reading;
}

#include "input/constraint_file.h"

#include <charconv>

#include "console/keyboard_answer.h"
#include "console/run_time_error.h"
#include "estimation/model_store.h"
#include "report/results_report.h"

std::string constraintFileName;

namespace {

/// The constraint file, open only while readConstraintFile reads it.
SequentialFile constraintFile;

/// Fixed prevalences are decimal fractions read from text; their binary sum
/// may exceed 1 by a few units in the last place when the written values sum
/// to exactly 1 (0.1 + 0.2 + 0.7). Larger excesses are real.
constexpr double PREVALENCE_SUM_TOLERANCE = 1e-12;

/// The shortest text that reads back as the value, for messages.
std::string valueText(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

/// A sum for messages: twelve significant digits hide the binary rounding
/// of the addition (0.7 + 0.6 shows as 1.3, not 1.2999999999999998).
std::string sumText(double value) {
    char text[32];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 12);
    return std::string(text, result.ptr);
}

/// The next constraint value; a fixed value above 1 is no probability.
double readConstraintValue() {
    const long line = constraintFile.line;
    const double value = readNumber(constraintFile, NumberPrecision::DOUBLE);
    if (value > 1) {
        stopWithRunTimeError(RunTimeError::CONSTRAINT_ABOVE_ONE,
                             ErrorContext{constraintFileName, line, valueText(value)});
    }
    return value;
}

/// The file is read while the results file is open for writing: naming the
/// same file twice would have the report overwrite its own input.
void openConstraintFile() {
    openSequentialFile(constraintFile, constraintFileName, FileMode::READ);
    if (isSameFile(constraintFile, resultsFile)) {
        stopWithRunTimeError(RunTimeError::SAME_FILE_AS_INPUT,
                             ErrorContext{constraintFileName, 0, resultsFileName});
    }
}

/// Fixed prevalences leave 1 - their sum to the free classes.
void refuseExcessPrevalences(double fixedSum) {
    if (fixedSum > 1 + PREVALENCE_SUM_TOLERANCE) {
        stopWithRunTimeError(RunTimeError::FIXED_PREVALENCES_ABOVE_ONE,
                             ErrorContext{constraintFileName, 0, sumText(fixedSum)});
    }
}

void readPrevalenceConstraints(int classes) {
    double fixedSum = 0;
    int lastFreeClass = 0;
    for (int j = 1; j <= classes; ++j) {
        classParameters.prevalenceFixed[j] = 0;
        classParameters.prevalenceConstraint[j] = readConstraintValue();
        if (classParameters.prevalenceConstraint[j] >= 0) {
            classParameters.prevalenceFixed[j] = 1;
            classParameters.fixedPrevalenceCount += 1;
            fixedSum += classParameters.prevalenceConstraint[j];
        } else {
            lastFreeClass = j;
        }
    }
    refuseExcessPrevalences(fixedSum);
    // Prevalences sum to 1: with one left free it is determined, and with
    // none free only C - 1 of them were ever independent.
    if (classParameters.fixedPrevalenceCount == classes - 1) {
        const double rest = 1 - fixedSum;
        classParameters.prevalenceConstraint[lastFreeClass] = rest < 0 ? 0 : rest;
        classParameters.prevalenceFixed[lastFreeClass] = 1;
    } else if (classParameters.fixedPrevalenceCount == classes) {
        classParameters.fixedPrevalenceCount = static_cast<float>(classes - 1);
    }
}

void readProbabilityConstraints(int classes) {
    for (int j = 1; j <= classes; ++j) {
        classParameters.probabilityFixed[j] = 0;
        classParameters.probabilityConstraint[j] = readConstraintValue();
        if (classParameters.probabilityConstraint[j] >= 0) {
            classParameters.probabilityFixed[j] = 1;
            classParameters.fixedProbabilityCount += 1;
        }
    }
}

}  // namespace

void readConstraintFile() {
    constraintFileName = askLine("Name of file with constraint information?      ");
    loadConstraintFile();
}

void loadConstraintFile() {
    openConstraintFile();
    modelDesign.constraintsInUse = true;
    const int classes = classCount();
    classParameters.fixedPrevalenceCount = 0;
    classParameters.fixedProbabilityCount = 0;
    readPrevalenceConstraints(classes);
    readProbabilityConstraints(classes);
    closeFile(constraintFile);
}

void resetConstraintFile() {
    closeFile(constraintFile);
    constraintFile = SequentialFile{};
    constraintFileName.clear();
}

/*
 * Turns lines of class, rater and value into a list of fixed probabilities, and lays such a list
 * over a rater design. The file and text entry points differ only in how they open the line
 * source; one shared loop then reads it to the end. The first bad line ends the reading with a
 * refusal that carries the source's name and line, so a caller gets the whole list or none of it.
 * Building the design is a separate step that takes the finished list.
 */
#include "input/rater_constraints.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <set>
#include <utility>

#include "input/delimited_text.h"

namespace {

using FixedReading = Reading<std::vector<RaterFixedValue>>;

FixedReading refused(const LineSource& source, long line, std::string message) {
    return refusedWith<std::vector<RaterFixedValue>>(std::move(message),
                                                     ErrorContext{source.name, line});
}

/// The refusal of a step at line of the source, in the step's words.
FixedReading refused(const LineSource& source, long line, const ReadFailure& failure) {
    return refused(source, line, readFailureLine(failure));
}

// Digits only, so a sign, blank or point fails. The limit of 9 digits keeps std::stol within a
// 32-bit long, so it cannot throw; value is left untouched on failure.
bool wholeNumber(const std::string& text, long& value) {
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    value = std::stol(text);
    return true;
}

bool decimalNumber(const std::string& text, double& value) {
    // On an empty text strtod stops where it starts, which is also the end, so the test below
    // would accept it as 0.
    if (text.empty()) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // The whole field must be used up: "0.5x" stops at the x and fails. errno catches numbers out
    // of a double's range.
    return errno == 0 && end == text.c_str() + text.size();
}

/// The rater a field names: a name of the header, else a number from 1.
int raterOf(const std::string& field, const std::vector<std::string>& names, int raters) {
    // Names go before numbers: with the header names "3" and "1", the field "3" is rater 0, not
    // rater 2.
    const auto found = std::find(names.begin(), names.end(), field);
    if (found != names.end()) {
        return static_cast<int>(found - names.begin());
    }
    long number = 0;
    return wholeNumber(field, number) && number >= 1 && number <= raters
               ? static_cast<int>(number - 1)
               : -1;
}

FixedReading readFixed(LineSource& source, int classes, const std::vector<std::string>& names,
                       int raters) {
    std::vector<RaterFixedValue> fixed;
    // Keyed by the resolved rater index, so a rater given once by name and once by number still
    // counts as given twice.
    std::set<std::pair<int, int>> given;
    std::vector<std::string> fields;
    bool first = true;
    for (;;) {
        const Reading<bool> read = readFields(source, fields);
        if (!read.ok()) {
            return refused(source, source.line, read.failure);
        }
        if (!read.value) {
            break;
        }
        long classIndex = 0;
        // Only the first line read can be a header. One that starts with "0" is all digits, so it
        // is taken as data and refused by the class check.
        if (first && !fields.empty() && !wholeNumber(fields[0], classIndex)) {
            first = false;
            continue;  // a header
        }
        first = false;
        if (fields.size() != 3) {
            return refused(source, source.line,
                           cellCount(fields.size()) + " where a line has 3: class, rater, value");
        }
        if (!wholeNumber(fields[0], classIndex) || classIndex < 1 || classIndex > classes) {
            return refused(source, source.line,
                           "class \"" + fields[0] + "\" is not 1 to " + std::to_string(classes));
        }
        const int rater = raterOf(fields[1], names, raters);
        if (rater < 0) {
            return refused(source, source.line, "no rater \"" + fields[1] + "\" in the ratings");
        }
        double value = 0;
        // Written as a negated range because strtod also reads "nan", for which both comparisons
        // are false.
        if (!decimalNumber(fields[2], value) || !(value >= 0 && value <= 1)) {
            return refused(source, source.line,
                           "value \"" + fields[2] + "\" is not a number from 0 to 1");
        }
        if (!given.insert({static_cast<int>(classIndex), rater}).second) {
            return refused(source, source.line,
                           "class " + fields[0] + ", rater " + fields[1] + " given twice");
        }
        fixed.push_back(RaterFixedValue{static_cast<int>(classIndex), rater, value});
    }
    if (fixed.empty()) {
        return refused(source, 0, "no fixed value");
    }
    FixedReading reading;
    reading.value = std::move(fixed);
    return reading;
}

}  // namespace

Reading<std::vector<RaterFixedValue>> readRaterConstraintFile(
    const std::string& fileName, int classes, const std::vector<std::string>& raterNames,
    int raters) {
    LineSource source;
    if (const Checked opened = openLineFile(source, fileName); !opened.ok()) {
        return refused(source, 0, opened.failure);
    }
    return readFixed(source, classes, raterNames, raters);
}

Reading<std::vector<RaterFixedValue>> readRaterConstraintText(
    const std::string& name, const std::string& text, int classes,
    const std::vector<std::string>& raterNames, int raters) {
    LineSource source;
    openLineText(source, name, text);
    return readFixed(source, classes, raterNames, raters);
}

RaterDesign raterDesignWith(int classes, int raters, const std::vector<RaterFixedValue>& fixed) {
    RaterDesign design = raterDesign(classes, raters);
    for (const RaterFixedValue& value : fixed) {
        // The class index is used from 1 and the rater from 0, as the reader stores them. Neither
        // is checked here, so classes and raters must cover every entry of the list.
        design.probabilityFixed[value.classIndex][value.rater] = true;
        design.probabilityValue[value.classIndex][value.rater] = value.value;
    }
    return design;
}

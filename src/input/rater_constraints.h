#pragma once

// A rater constraint file: the probabilities of the rater-specific model
// that are fixed, one a line, `class rater value` (commas, tabs or blanks),
// for a reference standard (a rater of specificity 1 has P(positive) 0 in
// the negative class) or a rater of known accuracy.

#include <string>
#include <vector>

#include "console/reading.h"
#include "estimation/rater_model.h"
#include "input/file_values.h"

/// One fixed probability: rater r's P(positive) in class j.
struct RaterFixedValue {
    int classIndex = 1;  ///< j, 1..C
    int rater = 0;       ///< r, from 0 in the order of the ratings' columns
    double value = 0;    ///< 0..1
};

/// Reads the fixed values of a model of `classes` classes from fileName.
/// A first line whose first field is not a whole number is a header. The
/// rater is a name of raterNames (the ratings' header) or a number from 1 to
/// raters. Refused, with the file and line: a line of other than 3 fields, a
/// class outside 1..classes, a rater not found, a value that is not a number
/// from 0 to 1, a class and rater given twice, no fixed value.
Reading<std::vector<RaterFixedValue>> readRaterConstraintFile(
    const std::string& fileName, int classes, const std::vector<std::string>& raterNames,
    int raters);

/// As readRaterConstraintFile, for a text held whole, shown as name.
Reading<std::vector<RaterFixedValue>> readRaterConstraintText(
    const std::string& name, const std::string& text, int classes,
    const std::vector<std::string>& raterNames, int raters);

/// The design of C classes and n raters with the values fixed.
RaterDesign raterDesignWith(int classes, int raters, const std::vector<RaterFixedValue>& fixed);

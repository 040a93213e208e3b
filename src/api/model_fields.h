#pragma once

// The fields of a model, listed once: every output (the JSON object of a
// model, JSON lines, the CSV model table, the R package's lists, the Python
// module's objects) is written from this list, so that a new figure is one
// row here. A field's value is a small typed value (FieldValue) that each
// output converts: none where the model has none (a p value when df <= 0, a
// failed standard error, every figure of a model not fitted).

#include <optional>
#include <string>
#include <vector>

#include "analysis/fit_record.h"
#include "api/data_set_record.h"

/// A value of a field: none, a truth value, a whole number, a number, a
/// text, a list of values or an object of named values.
struct FieldValue {
    /// What the value holds.
    enum class Kind { NONE, BOOLEAN, INTEGER, NUMBER, TEXT, LIST, OBJECT };
    Kind kind = Kind::NONE;          ///< NONE: no value (null, NA, None)
    bool boolean = false;            ///< BOOLEAN
    long long integer = 0;           ///< INTEGER
    double number = 0;               ///< NUMBER (as computed, finite or not)
    std::string text;                ///< TEXT
    std::vector<FieldValue> items;   ///< LIST: its elements; OBJECT: its members' values
    std::vector<std::string> names;  ///< OBJECT: its members' names, in order

    FieldValue() = default;
    FieldValue(bool value) : kind(Kind::BOOLEAN), boolean(value) {}              ///< a truth value
    FieldValue(int value) : kind(Kind::INTEGER), integer(value) {}               ///< a whole number
    FieldValue(long value) : kind(Kind::INTEGER), integer(value) {}              ///< a whole number
    FieldValue(long long value) : kind(Kind::INTEGER), integer(value) {}         ///< a whole number
    FieldValue(double value) : kind(Kind::NUMBER), number(value) {}              ///< a number
    FieldValue(std::string value) : kind(Kind::TEXT), text(std::move(value)) {}  ///< a text
    FieldValue(const char* value) : kind(Kind::TEXT), text(value) {}             ///< a text

    /// An empty list, and an empty object.
    static FieldValue list();
    static FieldValue object();
    /// Appends an element to a list.
    void push(FieldValue value);
    /// Appends a member to an object.
    void add(std::string name, FieldValue value);
    /// The member named `name` of an object; nullptr when it has none.
    const FieldValue* member(const std::string& name) const;
    bool none() const { return kind == Kind::NONE; }  ///< no value
};

/// A number, or none when it is missing or not finite.
FieldValue numberOrNone(double value);
FieldValue numberOrNone(const std::optional<double>& value);

/// Where a field of a model belongs.
enum class FieldGroup {
    MODEL,      ///< the model's own figures: keys of its object
    STARTS,     ///< what the many starts found: keys of its "starts" object
    BOOTSTRAP,  ///< what the bootstrap found: keys of its "bootstrap" object
    /// The rater-specific model's own figures: keys of its object, which
    /// only such a model has.
    RATERS,
    /// The test of equal accuracy of a rater-specific model fitted beside
    /// the equal-accuracy model: keys of its "equal_accuracy_test" object.
    TEST,
};

/// One field of a model.
struct ModelField {
    const char* name;     ///< its key in the JSON object
    const char* csvName;  ///< its column of the CSV table; nullptr when the table has none
    FieldGroup group;     ///< where it belongs
    /// Its value, of the model's record and the data set it was fitted to;
    /// none when the model has none.
    FieldValue (*value)(const FitRecord& record, const DataSetRecord& data);
};

/// Every field of a model, in the order written: the MODEL group, then
/// STARTS, then BOOTSTRAP.
const std::vector<ModelField>& modelFields();

/// The model has the group's figures (MODEL always; STARTS and BOOTSTRAP
/// when the analysis made them; RATERS for a rater-specific model, TEST
/// for one whose test of equal accuracy was asked for).
bool hasGroup(const FitRecord& record, FieldGroup group);

/// One model's object: the fields of its group MODEL, then its "starts" and
/// "bootstrap" objects when it has them.
FieldValue modelValue(const FitRecord& record, const DataSetRecord& data);

/// The data's object: "trials" (the largest N), then "counts" of scores
/// 0..N, or for cells of other numbers of trials "groups" (every n with
/// cases: its trials, cases and counts), then "cases".
FieldValue dataValue(const DataSetRecord& data);

/// The version of the program and the library, as the outputs write it.
const char* talvenVersion();

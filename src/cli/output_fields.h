#pragma once

// The fields of a model in the machine-readable outputs, listed once: the
// JSON object of a model (in JSON and in JSON lines) and the CSV model table
// are both written from this list, so that a new figure is one row here.
// Every value is a JSON value: null where the model has none (a p value when
// df <= 0, a failed standard error, every figure of a model not fitted),
// which the CSV writes as an empty cell.

#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "analysis/fit_record.h"
#include "cli/model_results.h"

/// Objects keep their keys in the order written.
using JsonValue = nlohmann::ordered_json;

/// Where a field of a model belongs.
enum class FieldGroup {
    MODEL,      ///< the model's own figures: keys of its object
    STARTS,     ///< what the many starts found: keys of its "starts" object
    BOOTSTRAP,  ///< what the bootstrap found: keys of its "bootstrap" object
};

/// One field of a model.
struct ModelField {
    const char* name;     ///< its key in the JSON object
    const char* csvName;  ///< its column of the CSV table; nullptr when the table has none
    FieldGroup group;     ///< where it belongs
    /// Its value, of the model's record and the data file it was fitted to;
    /// null when the model has none.
    JsonValue (*value)(const FitRecord& record, const DataFileResult& data);
};

/// Every field of a model, in the order written: the MODEL group, then
/// STARTS, then BOOTSTRAP.
const std::vector<ModelField>& modelFields();

/// A JSON number, or null when the value is missing or not finite.
JsonValue jsonNumber(double value);
JsonValue jsonNumber(const std::optional<double>& value);

#pragma once

// The results of `talven fit` as JSON: one object per data file, its models
// in the order asked for, each written from the field table
// (api/model_fields.h). Numbers are written in their shortest exact form.

#include <nlohmann/json.hpp>
#include <string>

#include "api/model_fields.h"
#include "cli/model_results.h"

/// Objects keep their keys in the order written.
using JsonValue = nlohmann::ordered_json;

/// A field's value as JSON: none is null, a number not finite null too.
JsonValue jsonOf(const FieldValue& value);

/// One model's object: the fields of its group MODEL, then its "starts" and
/// "bootstrap" objects when it has them.
JsonValue modelJson(const FitRecord& record, const DataFileResult& data);

/// One data file's object: program, version, data and models (or its error).
JsonValue dataResultJson(const DataFileResult& result);

/// The value as compact JSON text (no line end), with every floating-point
/// number in its shortest exact form.
std::string jsonText(const JsonValue& value);

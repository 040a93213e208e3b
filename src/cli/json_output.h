#pragma once

// The results of `talven fit` as JSON: one object per data file, its models
// in the order asked for. Numbers are written in their shortest exact form;
// a value that does not exist (a p value when df <= 0, a failed standard
// error, every figure of a model that was not fitted) is null.

#include <nlohmann/json.hpp>
#include <string>

#include "cli/model_results.h"

/// Objects keep their keys in the order written.
using JsonValue = nlohmann::ordered_json;

/// One model's object: classes, status and the figures.
JsonValue modelJson(const ModelResult& model);

/// One data file's object: program, version, data and models (or its error).
JsonValue dataResultJson(const DataResult& result);

/// The value as compact JSON text (no line end), with every floating-point
/// number in its shortest exact form.
std::string jsonText(const JsonValue& value);

#pragma once

// The results of `talven fit` as JSON: one object per data file, its models
// in the order asked for, each written from the field table
// (api/model_fields.h). Numbers are written in their shortest exact form.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "api/model_fields.h"
#include "cli/model_results.h"
#include "console/durable_write.h"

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

/// The JSON of the data files, piece by piece, byte for byte the text of
/// their objects (dataResultJson, jsonText): as one array ("[...]" and a line
/// end), or with lines true each object on its own line. A model is written
/// field by field, and the fields of every cell of cells (expected,
/// classification) cell by cell from the record, so that what is held at
/// once is one field of one model, never the text. False as soon as put is.
bool writeResultsJson(const std::vector<DataFileResult>& results, bool lines, const TextPiece& put);

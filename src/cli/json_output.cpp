#include "cli/json_output.h"

#include <cmath>

#include "api/number_text.h"
#include "estimation/trials_model.h"

namespace {

// Recurses through objects and arrays, appending to one string, with a space after each comma and
// colon and no line breaks, as in {"a": [1, 0.5]}. Floating-point numbers have a branch of their
// own because the library's dump would choose their digits itself.
void writeJson(const JsonValue& value, std::string& out) {
    if (value.is_object()) {
        out += '{';
        bool first = true;
        for (const auto& [key, member] : value.items()) {
            out += first ? "" : ", ";
            first = false;
            out += JsonValue(key).dump();
            out += ": ";
            writeJson(member, out);
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        for (std::size_t i = 0; i < value.size(); ++i) {
            out += i == 0 ? "" : ", ";
            writeJson(value[i], out);
        }
        out += ']';
    } else if (value.is_number_float()) {
        const std::string text = shortestNumberText(value.get<double>());
        // A number without a text becomes null, since a key with nothing after its colon would not
        // be valid JSON.
        out += text.empty() ? "null" : text;
    } else {
        // Strings are escaped as JSON requires; a title whose bytes are not
        // UTF-8 gets U+FFFD for each bad byte rather than invalid JSON.
        out += value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    }
}

}  // namespace

JsonValue jsonOf(const FieldValue& value) {
    switch (value.kind) {
        case FieldValue::Kind::NONE:
            break;
        case FieldValue::Kind::BOOLEAN:
            return JsonValue(value.boolean);
        case FieldValue::Kind::INTEGER:
            return JsonValue(value.integer);
        case FieldValue::Kind::NUMBER:
            return JsonValue(value.number);
        case FieldValue::Kind::TEXT:
            return JsonValue(value.text);
        case FieldValue::Kind::LIST: {
            JsonValue list = JsonValue::array();
            for (const FieldValue& item : value.items) {
                list.push_back(jsonOf(item));
            }
            return list;
        }
        case FieldValue::Kind::OBJECT: {
            JsonValue object = JsonValue::object();
            for (std::size_t i = 0; i < value.items.size(); ++i) {
                object[value.names[i]] = jsonOf(value.items[i]);
            }
            return object;
        }
    }
    return JsonValue(nullptr);
}

JsonValue modelJson(const FitRecord& record, const DataFileResult& data) {
    return jsonOf(modelValue(record, data));
}

JsonValue dataResultJson(const DataFileResult& result) {
    JsonValue object = JsonValue::object();
    object["program"] = "talven";
    object["version"] = talvenVersion();
    if (result.error.failed()) {
        object["data"] = {{"file", result.file}};
        object["error"] = dataFileFailureText(result.error);
        object["models"] = JsonValue::array();
        return object;
    }
    JsonValue data = {{"file", result.file}, {"title", result.title}};
    const JsonValue figures = jsonOf(dataValue(result));
    for (const auto& [key, member] : figures.items()) {
        data[key] = member;
    }
    object["data"] = data;
    JsonValue models = JsonValue::array();
    for (const FitRecord& record : result.models) {
        models.push_back(modelJson(record, result));
    }
    object["models"] = models;
    return object;
}

std::string jsonText(const JsonValue& value) {
    std::string out;
    writeJson(value, out);
    return out;
}

namespace {

/// A number as writeJson writes a field's number: null where it is not
/// finite (numberOrNone).
std::string numberText(double value) {
    const std::string text = std::isfinite(value) ? shortestNumberText(value) : "";
    return text.empty() ? "null" : text;
}

/// A key and its separator as an object's member begins: ", " before all
/// but the first.
std::string memberKey(const char* key, bool first) {
    return (first ? "" : ", ") + JsonValue(key).dump() + ": ";
}

/// A field's value as jsonText(jsonOf(value)) writes it, straight from the
/// value (no JSON document in between): null, true/false, whole numbers,
/// numbers in their shortest exact form (null where not finite), texts
/// escaped as JSON requires, lists and objects.
void appendFieldText(const FieldValue& value, std::string& out) {
    switch (value.kind) {
        case FieldValue::Kind::NONE:
            out += "null";
            return;
        case FieldValue::Kind::BOOLEAN:
            out += value.boolean ? "true" : "false";
            return;
        case FieldValue::Kind::INTEGER:
            out += std::to_string(value.integer);
            return;
        case FieldValue::Kind::NUMBER: {
            const std::string text = shortestNumberText(value.number);
            out += text.empty() ? "null" : text;
            return;
        }
        case FieldValue::Kind::TEXT:
            out += JsonValue(value.text)
                       .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
            return;
        case FieldValue::Kind::LIST:
            out += '[';
            for (std::size_t i = 0; i < value.items.size(); ++i) {
                out += i == 0 ? "" : ", ";
                appendFieldText(value.items[i], out);
            }
            out += ']';
            return;
        case FieldValue::Kind::OBJECT:
            out += '{';
            for (std::size_t i = 0; i < value.items.size(); ++i) {
                out += memberKey(value.names[i].c_str(), i == 0);
                appendFieldText(value.items[i], out);
            }
            out += '}';
            return;
    }
}

/// A field's value, a list element by element (so that no text of a long
/// list is held whole).
bool writeFieldValue(const FieldValue& value, const TextPiece& put) {
    std::string text;
    if (value.kind != FieldValue::Kind::LIST) {
        appendFieldText(value, text);
        return put(text);
    }
    text = "[";
    for (std::size_t i = 0; i < value.items.size(); ++i) {
        text += i == 0 ? "" : ", ";
        appendFieldText(value.items[i], text);
        if (!put(text)) {
            return false;
        }
        text.clear();
    }
    return put(text + "]");
}

/// Of cells: a list per group (in the data's order) of what cell(at, put)
/// writes for each grid cell of its scores 0..n, as perGroup lays them.
template <class Cell>
bool writePerGroup(const TrialsTable& table, const TextPiece& put, const Cell& cell) {
    std::string piece = "[";
    for (std::size_t g = 0; g < table.groups.size(); ++g) {
        const TrialsGroup& group = table.groups[g];
        piece += g == 0 ? "[" : ", [";
        for (int k = 0; k <= group.trials; ++k) {
            if (k > 0) {
                piece += ", ";
            }
            cell(group.firstGridCell + k, piece);
        }
        piece += ']';
        if (!put(piece)) {
            return false;
        }
        piece.clear();
    }
    piece += ']';
    return put(piece);
}

/// The decision rules a number of trials at a time: the field's value of a
/// record that holds only the rules of that n (and what the field reads
/// beside them), its list's elements in turn. False as soon as put is.
bool writeDecisionRules(const ModelField& field, const FitRecord& record,
                        const DataFileResult& data, const TextPiece& put) {
    const DecisionRules& rules = record.accuracy->rules;
    FitRecord one;
    one.design = record.design;
    one.status = record.status;
    one.accuracy.emplace();
    DecisionRules& kept = one.accuracy->rules;
    kept.positive = rules.positive;
    kept.prevalence = rules.prevalence;
    kept.prevalenceCi = rules.prevalenceCi;
    kept.givenPrevalence = rules.givenPrevalence;
    kept.bootstrapReplicates = rules.bootstrapReplicates;
    kept.tables.resize(1);
    std::string text = "[";
    bool first = true;
    for (const RuleTable& table : rules.tables) {
        kept.tables[0] = table;
        const FieldValue list = field.value(one, data);
        for (const FieldValue& rule : list.items) {
            text += first ? "" : ", ";
            first = false;
            appendFieldText(rule, text);
            if (!put(text)) {
                return false;
            }
            text.clear();
        }
    }
    return put(text + "]");
}

/// The fields of cells written cell by cell, and the decision rules a
/// number of trials at a time, as their values lay them out: true when
/// `field` is one and has been written.
bool writeCellsField(const ModelField& field, const FitRecord& record, const DataFileResult& data,
                     const TextPiece& put, bool& written) {
    written = false;
    if (std::string(field.name) == "decision_rules" && record.fitted() && record.accuracy &&
        record.accuracy->rules.positive.named && record.accuracy->rules.tables.size() > 1) {
        written = true;
        return writeDecisionRules(field, record, data, put);
    }
    if (!ofCells(data) || !record.fitted()) {
        return true;
    }
    const std::string name = field.name;
    if (name == "expected" && record.cells) {
        written = true;
        const std::vector<double>& expected = record.cells->expected;
        return writePerGroup(*data.trials, put, [&](long cell, std::string& piece) {
            piece += numberText(expected[static_cast<std::size_t>(cell)]);
        });
    }
    if (name == "classification") {
        written = true;
        const CellPosteriors posteriors =
            cellPosteriors(*data.trials, record.classes(), record.fit.estimates);
        return writePerGroup(*data.trials, put, [&](long cell, std::string& piece) {
            piece += '[';
            for (int j = 1; j <= record.classes(); ++j) {
                piece += j == 1 ? "" : ", ";
                piece += numberText(posteriors.of(cell, j));
            }
            piece += ']';
        });
    }
    return true;
}

/// The groups whose fields are keys of the model's own object; the others
/// each have an object of their own (modelValue).
bool ownObjectGroup(FieldGroup group) {
    return group != FieldGroup::STARTS && group != FieldGroup::BOOTSTRAP &&
           group != FieldGroup::TEST;
}

/// The members of the model's own object (nested false: the fields of
/// every group that is its own) or of one nested group's object, in the
/// field table's order, the fields the model has (hasGroup).
bool writeMembers(const FitRecord& record, const DataFileResult& data, bool nested,
                  FieldGroup group, const TextPiece& put) {
    bool first = true;
    for (const ModelField& field : modelFields()) {
        const bool member = nested ? field.group == group : ownObjectGroup(field.group);
        if (!member || !hasGroup(record, field.group)) {
            continue;
        }
        if (!put(memberKey(field.name, first))) {
            return false;
        }
        first = false;
        bool written = false;
        if (!writeCellsField(field, record, data, put, written)) {
            return false;
        }
        if (!written && !writeFieldValue(field.value(record, data), put)) {
            return false;
        }
    }
    return true;
}

/// A nested group's object as a member of the model's object.
bool writeNested(const FitRecord& record, const DataFileResult& data, const char* key,
                 FieldGroup group, const TextPiece& put) {
    return put(memberKey(key, false) + "{") && writeMembers(record, data, true, group, put) &&
           put("}");
}

/// One model's object as modelJson makes it (modelValue), field by field:
/// its own fields, then "equal_accuracy_test", "starts" and "bootstrap"
/// where it has them.
bool writeModelJson(const FitRecord& record, const DataFileResult& data, const TextPiece& put) {
    if (!put("{") || !writeMembers(record, data, false, FieldGroup::MODEL, put)) {
        return false;
    }
    if (hasGroup(record, FieldGroup::TEST) &&
        !writeNested(record, data, "equal_accuracy_test", FieldGroup::TEST, put)) {
        return false;
    }
    if (record.starts && !writeNested(record, data, "starts", FieldGroup::STARTS, put)) {
        return false;
    }
    if (record.bootstrap && !writeNested(record, data, "bootstrap", FieldGroup::BOOTSTRAP, put)) {
        return false;
    }
    return put("}");
}

/// One data file's object as dataResultJson makes it, a model at a time.
bool writeDataResultJson(const DataFileResult& result, const TextPiece& put) {
    if (result.error.failed()) {
        return put(jsonText(dataResultJson(result)));
    }
    JsonValue head = JsonValue::object();
    head["program"] = "talven";
    head["version"] = talvenVersion();
    JsonValue data = {{"file", result.file}, {"title", result.title}};
    const JsonValue figures = jsonOf(dataValue(result));
    for (const auto& [key, member] : figures.items()) {
        data[key] = member;
    }
    head["data"] = data;
    std::string opening = jsonText(head);
    opening.pop_back();  // the closing brace: the models follow
    if (!put(opening + memberKey("models", false) + "[")) {
        return false;
    }
    for (std::size_t m = 0; m < result.models.size(); ++m) {
        if ((m > 0 && !put(", ")) || !writeModelJson(result.models[m], result, put)) {
            return false;
        }
    }
    return put("]}");
}

}  // namespace

bool writeResultsJson(const std::vector<DataFileResult>& results, bool lines,
                      const TextPiece& put) {
    if (!lines && !put("[")) {
        return false;
    }
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (!lines && i > 0 && !put(", ")) {
            return false;
        }
        if (!writeDataResultJson(results[i], put) || (lines && !put("\n"))) {
            return false;
        }
    }
    return lines || put("]\n");
}

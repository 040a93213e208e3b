#include "cli/json_output.h"

#include <cmath>

#include "cli/number_text.h"

namespace {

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
    if (result.error) {
        object["data"] = {{"file", result.file}};
        object["error"] = *result.error;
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

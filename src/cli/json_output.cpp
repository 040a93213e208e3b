/*
 * Builds a JSON tree for each data file and turns it into text as a separate step. dataResultJson
 * assembles the file's object and calls modelJson for each record, which goes through the field
 * table and puts each value in the model's object or in a nested one for its group. jsonText then
 * walks the finished tree with writeJson, which formats floating-point numbers through
 * shortestNumberText and leaves the other plain values to the JSON library. No state is kept
 * between calls.
 */
#include "cli/json_output.h"

#include <cmath>

#include "cli/number_text.h"

#ifndef TALVEN_VERSION
// A build that does not define the macro still compiles and reports this text as its version.
#define TALVEN_VERSION "unknown"
#endif

namespace {

// Scores run from 0 to N inclusive, so a table of 4 trials gives five counts.
JsonValue countsJson(const ScoreTable& table) {
    JsonValue array = JsonValue::array();
    for (int k = 0; k <= trialCount(table); ++k) {
        array.push_back(jsonNumber(table.count[k]));
    }
    return array;
}

/// Cells of many numbers of trials: every n with cases, its cases and the
/// counts of its scores 0..n (the grid), in ascending n.
JsonValue groupsJson(const TrialsTable& table) {
    const std::vector<CasesCell> grid = cellGrid(table);
    JsonValue groups = JsonValue::array();
    for (const TrialsGroup& group : table.groups) {
        JsonValue counts = JsonValue::array();
        for (int k = 0; k <= group.trials; ++k) {
            // The group's score 0 sits at firstGridCell and score k lies k places on: with
            // firstGridCell 5 and 3 trials, cells 5 to 8 are read.
            counts.push_back(
                jsonNumber(grid[static_cast<std::size_t>(group.firstGridCell + k)].cases));
        }
        groups.push_back(
            {{"trials", group.trials}, {"cases", jsonNumber(group.cases)}, {"counts", counts}});
    }
    return groups;
}

/// The object of a group's fields within a model's object.
const char* groupKey(FieldGroup group) {
    // Every group but STARTS gives "bootstrap", so callers must deal with MODEL beforehand, as
    // modelJson does.
    return group == FieldGroup::STARTS ? "starts" : "bootstrap";
}

/// The model has the group's figures.
bool hasGroup(const FitRecord& record, FieldGroup group) {
    switch (group) {
        case FieldGroup::MODEL:
            return true;
        case FieldGroup::STARTS:
            return record.starts.has_value();
        case FieldGroup::BOOTSTRAP:
            return record.bootstrap.has_value();
    }
    // A group added to the enumeration without a case above ends here, and its fields are left
    // out.
    return false;
}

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

JsonValue modelJson(const FitRecord& record, const DataFileResult& data) {
    JsonValue object = JsonValue::object();
    for (const ModelField& field : modelFields()) {
        if (!hasGroup(record, field.group)) {
            continue;
        }
        // Indexing by the group's key creates the nested object at its first field, so the check
        // above must come first or a model without bootstrap figures would still get an entry for
        // them. The reference is taken anew for each field because adding a member to the object
        // may move the others.
        JsonValue& into = field.group == FieldGroup::MODEL ? object : object[groupKey(field.group)];
        into[field.name] = field.value(record, data);
    }
    return object;
}

JsonValue dataResultJson(const DataFileResult& result) {
    JsonValue object = JsonValue::object();
    object["program"] = "talven";
    object["version"] = TALVEN_VERSION;
    // A file with an error gets only its name as data, and an empty models array so that readers
    // can loop over it as for any other file.
    if (result.error) {
        object["data"] = {{"file", result.file}};
        object["error"] = *result.error;
        object["models"] = JsonValue::array();
        return object;
    }
    if (ofCells(result)) {
        // N is the largest number of trials; the counts are those of each n.
        object["data"] = {{"file", result.file},
                          {"title", result.title},
                          {"trials", result.trials->largestTrials},
                          {"groups", groupsJson(*result.trials)},
                          {"cases", jsonNumber(result.trials->totalCases)}};
    } else {
        object["data"] = {{"file", result.file},
                          {"title", result.title},
                          {"trials", trialCount(result.table)},
                          {"counts", countsJson(result.table)},
                          {"cases", jsonNumber(result.table.totalCases)}};
    }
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

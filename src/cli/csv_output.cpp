#include "cli/csv_output.h"

#include <algorithm>

#include "cli/number_text.h"
#include "cli/output_fields.h"
#include "estimation/model_constants.h"
#include "statistics/class_membership.h"

namespace {

/// A cell of a field's value: empty for null, numbers in their shortest
/// exact form as in the JSON.
std::string cellOf(const JsonValue& value) {
    if (value.is_null()) {
        return "";
    }
    if (value.is_boolean()) {
        return value.get<bool>() ? "true" : "false";
    }
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_number_float()) {
        return shortestNumberText(value.get<double>());
    }
    // A list of words (the warnings) in one cell, joined by "; ".
    if (value.is_array() &&
        std::all_of(value.begin(), value.end(), [](const JsonValue& v) { return v.is_string(); })) {
        std::string joined;
        for (const JsonValue& item : value) {
            joined += (joined.empty() ? "" : "; ") + item.get<std::string>();
        }
        return joined;
    }
    return value.dump();
}

/// The columns of this table: the single-valued fields of the models, those
/// of --starts and --bootstrap only when some model has them.
std::vector<const ModelField*> tableColumns(const std::vector<DataFileResult>& results) {
    bool starts = false;
    bool bootstrap = false;
    for (const DataFileResult& result : results) {
        for (const FitRecord& record : result.models) {
            starts = starts || record.starts.has_value();
            bootstrap = bootstrap || record.bootstrap.has_value();
        }
    }
    std::vector<const ModelField*> columns;
    for (const ModelField& field : modelFields()) {
        const bool shown = field.group == FieldGroup::MODEL ||
                           (field.group == FieldGroup::STARTS && starts) ||
                           (field.group == FieldGroup::BOOTSTRAP && bootstrap);
        if (shown && field.csvName != nullptr) {
            columns.push_back(&field);
        }
    }
    return columns;
}

/// Fields joined by commas, ended by LF.
std::string csvRow(const std::vector<std::string>& fields) {
    std::string row;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        row += (i == 0 ? "" : ",") + csvField(fields[i]);
    }
    return row + "\n";
}

}  // namespace

std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (char c : text) {
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
}

std::string modelTableCsv(const std::vector<DataFileResult>& results) {
    const bool withFile = results.size() > 1;
    std::vector<std::string> header;
    if (withFile) {
        header.push_back("file");
    }
    const std::vector<const ModelField*> columns = tableColumns(results);
    for (const ModelField* column : columns) {
        header.push_back(column->csvName);
    }
    std::string csv = csvRow(header);
    for (const DataFileResult& result : results) {
        for (const FitRecord& record : result.models) {
            std::vector<std::string> fields;
            if (withFile) {
                fields.push_back(result.file);
            }
            for (const ModelField* column : columns) {
                fields.push_back(cellOf(column->value(record, result.table)));
            }
            csv += csvRow(fields);
        }
    }
    return csv;
}

std::string posteriorCsv(const std::vector<DataFileResult>& results) {
    const bool withFile = results.size() > 1;
    std::vector<std::string> header;
    if (withFile) {
        header.push_back("file");
    }
    header.insert(header.end(), {"classes", "score", "count"});
    for (int j = 1; j <= MAX_LATENT_CLASSES; ++j) {
        header.push_back("p" + std::to_string(j));
    }
    header.push_back("most_likely_class");
    std::string csv = csvRow(header);
    for (const DataFileResult& result : results) {
        for (const FitRecord& record : result.models) {
            if (!record.fitted()) {
                continue;
            }
            const int classes = record.classes();
            for (int k = 0; k <= trialCount(result.table); ++k) {
                std::vector<std::string> fields;
                if (withFile) {
                    fields.push_back(result.file);
                }
                fields.push_back(std::to_string(classes));
                fields.push_back(std::to_string(k));
                fields.push_back(shortestNumberText(result.table.count[k]));
                for (int j = 1; j <= MAX_LATENT_CLASSES; ++j) {
                    fields.push_back(
                        j <= classes ? shortestNumberText(record.classification.probability[k][j])
                                     : "");
                }
                fields.push_back(
                    std::to_string(mostLikelyClass(record.classification, classes, k)));
                csv += csvRow(fields);
            }
        }
    }
    return csv;
}

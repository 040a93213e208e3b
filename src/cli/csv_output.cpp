#include "cli/csv_output.h"

#include <algorithm>

#include "cli/number_text.h"
#include "cli/output_fields.h"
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
    std::vector<std::string> header = {"file"};
    const std::vector<const ModelField*> columns = tableColumns(results);
    for (const ModelField* column : columns) {
        header.push_back(column->csvName);
    }
    std::string csv = csvRow(header);
    for (const DataFileResult& result : results) {
        if (result.error) {
            // A file that could not be read: its row says why, in the status.
            std::vector<std::string> fields(header.size());
            fields[0] = result.file;
            for (std::size_t c = 0; c < columns.size(); ++c) {
                if (std::string(columns[c]->csvName) == "status") {
                    fields[c + 1] = *result.error;
                }
            }
            csv += csvRow(fields);
        }
        for (const FitRecord& record : result.models) {
            std::vector<std::string> fields = {result.file};
            for (const ModelField* column : columns) {
                fields.push_back(cellOf(column->value(record, result.table)));
            }
            csv += csvRow(fields);
        }
    }
    return csv;
}

std::string posteriorCsv(const std::vector<DataFileResult>& results) {
    int mostClasses = 1;
    for (const DataFileResult& result : results) {
        for (const FitRecord& record : result.models) {
            mostClasses = record.fitted() ? std::max(mostClasses, record.classes()) : mostClasses;
        }
    }
    std::vector<std::string> header = {"file", "classes", "score", "count"};
    for (int j = 1; j <= mostClasses; ++j) {
        header.push_back("class_" + std::to_string(j));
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
                std::vector<std::string> fields = {result.file, std::to_string(classes),
                                                   std::to_string(k),
                                                   shortestNumberText(result.table.count[k])};
                for (int j = 1; j <= mostClasses; ++j) {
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

std::string estimatesCsv(const std::vector<DataFileResult>& results) {
    std::string csv = csvRow({"file", "classes", "class", "parameter", "estimate", "standard_error",
                              "fixed", "at_boundary"});
    auto yesNo = [](bool value) { return std::string(value ? "true" : "false"); };
    for (const DataFileResult& result : results) {
        for (const FitRecord& record : result.models) {
            if (!record.fitted()) {
                continue;
            }
            const std::string classes = std::to_string(record.classes());
            const Estimates& estimates = record.fit.estimates;
            auto row = [&](int j, const char* parameter, double value,
                           const std::optional<double>& error, bool fixed, bool atBoundary) {
                csv += csvRow({result.file, classes, std::to_string(j), parameter,
                               shortestNumberText(value),
                               error ? shortestNumberText(*error) : std::string(), yesNo(fixed),
                               yesNo(atBoundary)});
            };
            for (int j = 1; j <= record.classes(); ++j) {
                row(j, "prevalence", estimates.prevalence[j], prevalenceError(record, j),
                    prevalenceFixed(record, j), record.errors.prevalenceOnBoundary[j]);
                row(j, "probability", estimates.positiveProbability[j], probabilityError(record, j),
                    probabilityFixed(record, j), record.errors.probabilityOnBoundary[j]);
            }
        }
    }
    return csv;
}

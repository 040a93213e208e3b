#include "cli/csv_output.h"

#include <algorithm>

#include "api/model_fields.h"
#include "api/number_text.h"
#include "cli/json_output.h"
#include "cli/rules_csv.h"
#include "statistics/cell_statistics.h"
#include "statistics/class_membership.h"

namespace {

/// A cell of a field's value: empty for null, numbers in their shortest
/// exact form as in the JSON.
std::string cellOf(const FieldValue& value) {
    switch (value.kind) {
        case FieldValue::Kind::NONE:
            return "";
        case FieldValue::Kind::BOOLEAN:
            return value.boolean ? "true" : "false";
        case FieldValue::Kind::TEXT:
            return value.text;
        case FieldValue::Kind::NUMBER:
            return shortestNumberText(value.number);
        case FieldValue::Kind::INTEGER:
        case FieldValue::Kind::OBJECT:
            break;
        case FieldValue::Kind::LIST:
            // A list of words (the warnings) in one cell, joined by "; ".
            if (std::all_of(value.items.begin(), value.items.end(),
                            [](const FieldValue& v) { return v.kind == FieldValue::Kind::TEXT; })) {
                std::string joined;
                for (const FieldValue& item : value.items) {
                    joined += (joined.empty() ? "" : "; ") + item.text;
                }
                return joined;
            }
            break;
    }
    return jsonOf(value).dump();
}

/// The columns of this table: the single-valued fields of the models, those
/// of --starts and --bootstrap only when some model has them.
std::vector<const ModelField*> tableColumns(const std::vector<DataFileResult>& results) {
    bool starts = false;
    bool bootstrap = false;
    bool raters = false;
    bool test = false;
    for (const DataFileResult& result : results) {
        for (const FitRecord& record : result.models) {
            starts = starts || record.starts.has_value();
            bootstrap = bootstrap || record.bootstrap.has_value();
            raters = raters || hasGroup(record, FieldGroup::RATERS);
            test = test || hasGroup(record, FieldGroup::TEST);
        }
    }
    std::vector<const ModelField*> columns;
    for (const ModelField& field : modelFields()) {
        const bool shown = field.group == FieldGroup::MODEL ||
                           (field.group == FieldGroup::STARTS && starts) ||
                           (field.group == FieldGroup::BOOTSTRAP && bootstrap) ||
                           (field.group == FieldGroup::RATERS && raters) ||
                           (field.group == FieldGroup::TEST && test);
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
        // Appended piece by piece: GCC 12 at -O3 takes the insertion of
        // const char* + std::string for an overlapping copy (a false -Wrestrict).
        if (i > 0) {
            row += ',';
        }
        row += csvField(fields[i]);
    }
    return row + "\n";
}

/// file, classes, what a row stands for (counts: score and count; a
/// table: its trials too; ratings: the case, its trials and score),
/// class_1..class_C, most_likely_class.
std::vector<std::string> posteriorHeader(InputForm input, int mostClasses) {
    std::vector<std::string> header = {"file", "classes"};
    switch (input) {
        case InputForm::COUNTS:
            header.insert(header.end(), {"score", "count"});
            break;
        case InputForm::TABLE:
            header.insert(header.end(), {"trials", "score", "count"});
            break;
        case InputForm::RATINGS:
            header.insert(header.end(), {"case", "trials", "score"});
            break;
    }
    for (int j = 1; j <= mostClasses; ++j) {
        header.push_back("class_" + std::to_string(j));
    }
    header.push_back("most_likely_class");
    return header;
}

/// The classification of score k by the model: P(class | k) of classes
/// 1..C, empty up to mostClasses, then the most likely class.
void addClassification(const FitRecord& record, int k, int mostClasses,
                       std::vector<std::string>& fields) {
    const int classes = record.classes();
    for (int j = 1; j <= mostClasses; ++j) {
        fields.push_back(j <= classes ? shortestNumberText(record.classification.probability[k][j])
                                      : "");
    }
    fields.push_back(std::to_string(mostLikelyClass(record.classification, classes, k)));
}

/// The classification of the grid cell `cell` of cells: P(class | n, k)
/// of classes 1..C, empty up to mostClasses, then the most likely class.
void addCellClassification(const CellPosteriors& posteriors, long cell, int mostClasses,
                           std::vector<std::string>& fields) {
    for (int j = 1; j <= mostClasses; ++j) {
        fields.push_back(j <= posteriors.classes ? shortestNumberText(posteriors.of(cell, j)) : "");
    }
    fields.push_back(std::to_string(mostLikelyClass(posteriors, cell)));
}

/// Of cells: a row per (n, k) of every n with cases, by n and then k
/// (a counts file has one n and no trials column).
bool cellRows(const DataFileResult& result, const FitRecord& record, int mostClasses,
              const TextPiece& put) {
    const TrialsTable& table = *result.trials;
    const CellPosteriors posteriors = cellPosteriors(table, record.classes(), record.fit.estimates);
    const std::vector<CasesCell> grid = cellGrid(table);
    for (const TrialsGroup& group : table.groups) {
        for (int k = 0; k <= group.trials; ++k) {
            const long cell = group.firstGridCell + k;
            std::vector<std::string> fields = {result.file, std::to_string(record.classes())};
            if (result.input == InputForm::TABLE) {
                fields.push_back(std::to_string(group.trials));
            }
            fields.push_back(std::to_string(k));
            fields.push_back(shortestNumberText(grid[static_cast<std::size_t>(cell)].cases));
            addCellClassification(posteriors, cell, mostClasses, fields);
            if (!put(csvRow(fields))) {
                return false;
            }
        }
    }
    return true;
}

/// A row per score 0..N of a counts file or a table.
bool scoreRows(const DataFileResult& result, const FitRecord& record, int mostClasses,
               const TextPiece& put) {
    if (ofCells(result)) {
        return cellRows(result, record, mostClasses, put);
    }
    const int trials = trialCount(result.table);
    for (int k = 0; k <= trials; ++k) {
        std::vector<std::string> fields = {result.file, std::to_string(record.classes())};
        if (result.input == InputForm::TABLE) {
            fields.push_back(std::to_string(trials));
        }
        fields.push_back(std::to_string(k));
        fields.push_back(shortestNumberText(result.table.count[k]));
        addClassification(record, k, mostClasses, fields);
        if (!put(csvRow(fields))) {
            return false;
        }
    }
    return true;
}

/// A row per case of a ratings file, in the file's order: its identifier
/// (else its number among the rows), its trials and score; a case without a
/// rating has 0 trials and no classification. A case is classified as its
/// cell (n, k) is: of a table of scores (every rated case has its N trials)
/// by its score, of cells by its cell of the grid.
bool caseRows(const DataFileResult& result, const FitRecord& record, int mostClasses,
              const TextPiece& put) {
    std::optional<CellPosteriors> posteriors;
    if (ofCells(result)) {
        posteriors = cellPosteriors(*result.trials, record.classes(), record.fit.estimates);
    }
    for (std::size_t i = 0; i < result.cases.size(); ++i) {
        const RatedCase& rated = result.cases[i];
        std::vector<std::string> fields = {
            result.file, std::to_string(record.classes()),
            result.caseIds.empty() ? std::to_string(i + 1) : result.caseIds[i],
            std::to_string(rated.trials), std::to_string(rated.positives)};
        if (rated.trials > 0 && posteriors) {
            addCellClassification(*posteriors,
                                  gridPosition(*result.trials, rated.trials, rated.positives),
                                  mostClasses, fields);
        } else if (rated.trials > 0) {
            addClassification(record, rated.positives, mostClasses, fields);
        } else {
            fields.resize(fields.size() + static_cast<std::size_t>(mostClasses) + 1);
        }
        if (!put(csvRow(fields))) {
            return false;
        }
    }
    return true;
}

/// The rows of every case of a rater-specific model: each case's posterior
/// is that of its rating pattern.
bool raterCaseRows(const DataFileResult& result, const FitRecord& record, int mostClasses,
                   const TextPiece& put) {
    const RaterRecord& raters = *record.raters;
    const std::vector<ClassWeights> posteriors =
        raterPosteriors(*result.patterns, raters.design, raters.fit.estimates);
    for (std::size_t i = 0; i < result.cases.size(); ++i) {
        const RatedCase& rated = result.cases[i];
        std::vector<std::string> fields = {
            result.file, std::to_string(record.classes()),
            result.caseIds.empty() ? std::to_string(i + 1) : result.caseIds[i],
            std::to_string(rated.trials), std::to_string(rated.positives)};
        const long pattern =
            i < result.patterns->patternOfCase.size() ? result.patterns->patternOfCase[i] : -1;
        if (pattern >= 0) {
            const ClassWeights& weights = posteriors[static_cast<std::size_t>(pattern)];
            int best = 1;
            for (int j = 1; j <= mostClasses; ++j) {
                fields.push_back(j <= record.classes() ? shortestNumberText(weights[j]) : "");
                best = j <= record.classes() && weights[j] > weights[best] ? j : best;
            }
            fields.push_back(std::to_string(best));
        } else {
            fields.resize(fields.size() + static_cast<std::size_t>(mostClasses) + 1);
        }
        fields.push_back("raters");
        if (!put(csvRow(fields))) {
            return false;
        }
    }
    return true;
}

/// Some model of the run is rater-specific.
bool anyRaters(const std::vector<DataFileResult>& results) {
    for (const DataFileResult& result : results) {
        for (const FitRecord& record : result.models) {
            if (record.model == ClassModel::RATERS) {
                return true;
            }
        }
    }
    return false;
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

bool writeModelTableCsv(const std::vector<DataFileResult>& results, const TextPiece& put) {
    std::vector<std::string> header = {"file"};
    const std::vector<const ModelField*> columns = tableColumns(results);
    for (const ModelField* column : columns) {
        header.push_back(column->csvName);
    }
    if (!put(csvRow(header))) {
        return false;
    }
    for (const DataFileResult& result : results) {
        if (result.error.failed()) {
            // A file that could not be read: its row says why, in the status.
            std::vector<std::string> fields(header.size());
            fields[0] = result.file;
            for (std::size_t c = 0; c < columns.size(); ++c) {
                if (std::string(columns[c]->csvName) == "status") {
                    fields[c + 1] = dataFileFailureText(result.error);
                }
            }
            if (!put(csvRow(fields))) {
                return false;
            }
        }
        for (const FitRecord& record : result.models) {
            std::vector<std::string> fields = {result.file};
            for (const ModelField* column : columns) {
                fields.push_back(cellOf(column->value(record, result)));
            }
            if (!put(csvRow(fields))) {
                return false;
            }
        }
    }
    return true;
}

std::string modelTableCsv(const std::vector<DataFileResult>& results) {
    std::string csv;
    writeModelTableCsv(results, [&csv](std::string_view piece) {
        csv += piece;
        return true;
    });
    return csv;
}

bool writePosteriorCsv(const std::vector<DataFileResult>& results, const TextPiece& put) {
    int mostClasses = 1;
    for (const DataFileResult& result : results) {
        for (const FitRecord& record : result.models) {
            mostClasses = record.fitted() ? std::max(mostClasses, record.classes()) : mostClasses;
        }
    }
    // Every data file of a run has the one form of -i.
    const InputForm input = results.empty() ? InputForm::COUNTS : results.front().input;
    // With rater-specific models a last column says each row's model.
    const bool raters = anyRaters(results);
    std::vector<std::string> header = posteriorHeader(input, mostClasses);
    if (raters) {
        header.push_back("model");
    }
    if (!put(csvRow(header))) {
        return false;
    }
    // Each row of the equal-accuracy model, beside rater-specific ones,
    // with its model's cell.
    const TextPiece equalRow = [&put](std::string_view row) {
        row.remove_suffix(1);  // its line end
        std::string marked(row);
        marked += ",equal\n";
        return put(marked);
    };
    const TextPiece& rowOut = raters ? equalRow : put;
    for (const DataFileResult& result : results) {
        for (const FitRecord& record : result.models) {
            if (!record.fitted()) {
                continue;
            }
            if (record.model == ClassModel::RATERS && record.raters && result.patterns) {
                if (!raterCaseRows(result, record, mostClasses, put)) {
                    return false;
                }
                continue;
            }
            const bool written = input == InputForm::RATINGS
                                     ? caseRows(result, record, mostClasses, rowOut)
                                     : scoreRows(result, record, mostClasses, rowOut);
            if (!written) {
                return false;
            }
        }
    }
    return true;
}

std::string rulesCsv(const std::vector<DataFileResult>& results) {
    std::string text = rulesCsvHeader();
    for (const DataFileResult& result : results) {
        text += rulesCsvRows(result.file, result.models);
    }
    return text;
}

std::string estimatesCsv(const std::vector<DataFileResult>& results) {
    // With rater-specific models two last columns say each row's model and
    // rater (empty for a prevalence and for the equal-accuracy model).
    const bool raters = anyRaters(results);
    std::vector<std::string> header = {"file",     "classes",        "class", "parameter",
                                       "estimate", "standard_error", "fixed", "at_boundary"};
    if (raters) {
        header.insert(header.end(), {"model", "rater"});
    }
    std::string csv = csvRow(header);
    auto yesNo = [](bool value) { return std::string(value ? "true" : "false"); };
    for (const DataFileResult& result : results) {
        for (const FitRecord& record : result.models) {
            if (!record.fitted()) {
                continue;
            }
            const std::string classes = std::to_string(record.classes());
            const Estimates& estimates = record.fit.estimates;
            const bool ofRaters = record.model == ClassModel::RATERS && record.raters;
            auto row = [&](int j, const char* parameter, double value,
                           const std::optional<double>& error, bool fixed, bool atBoundary,
                           const std::string& rater = "") {
                std::vector<std::string> fields = {
                    result.file,
                    classes,
                    std::to_string(j),
                    parameter,
                    shortestNumberText(value),
                    error ? shortestNumberText(*error) : std::string(),
                    yesNo(fixed),
                    yesNo(atBoundary)};
                if (raters) {
                    fields.push_back(ofRaters ? "raters" : "equal");
                    fields.push_back(rater);
                }
                csv += csvRow(fields);
            };
            if (ofRaters) {
                const RaterRecord& model = *record.raters;
                for (int j = 1; j <= record.classes(); ++j) {
                    row(j, "prevalence", estimates.prevalence[j], prevalenceError(record, j), false,
                        record.errors.prevalenceOnBoundary[j]);
                    for (int r = 0; r < model.design.raters; ++r) {
                        const bool fixed = model.design.probabilityFixed[j][r];
                        const bool bound = model.errors.probabilityOnBound[j][r];
                        row(j, "probability", model.fit.estimates.probability[j][r],
                            fixed || bound || model.errors.failed
                                ? std::nullopt
                                : std::optional<double>(model.errors.probability[j][r]),
                            fixed, bound,
                            static_cast<std::size_t>(r) < result.raterNames.size()
                                ? result.raterNames[static_cast<std::size_t>(r)]
                                : std::to_string(r + 1));
                    }
                }
                continue;
            }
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

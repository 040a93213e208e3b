#include "cli/csv_output.h"

#include <functional>

#include "cli/number_text.h"
#include "estimation/model_constants.h"

namespace {

/// One column of the model table: its header and its cell of a model.
struct ModelColumn {
    const char* name;                                     ///< the JSON field name
    std::function<std::string(const ModelResult&)> cell;  ///< the cell; empty when none
};

std::string numberCell(double value) {
    return shortestNumberText(value);
}
std::string numberCell(const std::optional<double>& value) {
    return value ? shortestNumberText(*value) : "";
}

/// A cell that only a fitted model has.
template <typename Value>
std::function<std::string(const ModelResult&)> figure(Value ModelResult::*member) {
    return [member](const ModelResult& model) {
        return model.fitted() ? numberCell(model.*member) : std::string();
    };
}

std::string iterationsCell(const ModelResult& model) {
    return model.fitted() || model.status == ModelStatus::STOPPED ? std::to_string(model.iterations)
                                                                  : "";
}

/// The columns in the order of the JSON fields; a new single-valued field
/// of the JSON is one more row here.
const std::vector<ModelColumn>& modelColumns() {
    static const std::vector<ModelColumn> columns = {
        {"classes", [](const ModelResult& m) { return std::to_string(m.classes); }},
        {"status", [](const ModelResult& m) { return statusText(m); }},
        {"iterations", iterationsCell},
        {"log_likelihood", figure(&ModelResult::logLikelihood)},
        {"parameters",
         [](const ModelResult& m) { return m.fitted() ? std::to_string(m.parameters) : ""; }},
        {"free_parameters",
         [](const ModelResult& m) { return m.fitted() ? std::to_string(m.freeParameters) : ""; }},
        {"df", figure(&ModelResult::degreesOfFreedom)},
        {"pearson_chi_square", figure(&ModelResult::pearsonChiSquare)},
        {"pearson_p", figure(&ModelResult::pearsonP)},
        {"lr_chi_square", figure(&ModelResult::lrChiSquare)},
        {"lr_p", figure(&ModelResult::lrP)},
        {"null_lr_chi_square", figure(&ModelResult::nullLrChiSquare)},
        {"normed_fit_index", figure(&ModelResult::normedFitIndex)},
        {"aic", figure(&ModelResult::aic)},
        {"sbc", figure(&ModelResult::sbc)},
        {"abic", figure(&ModelResult::abic)},
        {"caic", figure(&ModelResult::caic)},
        {"entropy_r2", figure(&ModelResult::entropyR2)},
        {"standard_errors",
         [](const ModelResult& m) {
             return m.fitted() ? std::string(m.standardErrorsOk ? "ok" : "failed") : "";
         }},
    };
    return columns;
}

/// The columns of --starts, after the others when any model has them.
const std::vector<ModelColumn>& startsColumns() {
    static const std::vector<ModelColumn> columns = {
        {"random_starts",
         [](const ModelResult& m) { return m.starts ? std::to_string(m.starts->random) : ""; }},
        {"best_log_likelihood",
         [](const ModelResult& m) {
             return m.starts ? numberCell(m.starts->bestLogLikelihood) : "";
         }},
        {"reached_best",
         [](const ModelResult& m) {
             return m.starts ? std::to_string(m.starts->reachedBest) : "";
         }},
        {"standard_start_log_likelihood",
         [](const ModelResult& m) {
             return m.starts ? numberCell(m.starts->standardStartLogLikelihood) : "";
         }},
        {"standard_start_is_best",
         [](const ModelResult& m) {
             return m.starts ? std::string(m.starts->standardStartIsBest ? "true" : "false") : "";
         }},
    };
    return columns;
}

/// The columns of --bootstrap, last when any model has them.
const std::vector<ModelColumn>& bootstrapColumns() {
    static const std::vector<ModelColumn> columns = {
        {"bootstrap_replicates",
         [](const ModelResult& m) {
             return m.bootstrap ? std::to_string(m.bootstrap->replicates) : "";
         }},
        {"bootstrap_lr_p",
         [](const ModelResult& m) { return m.bootstrap ? numberCell(m.bootstrap->lrP) : ""; }},
        {"bootstrap_blrt_p",
         [](const ModelResult& m) { return m.bootstrap ? numberCell(m.bootstrap->blrtP) : ""; }},
    };
    return columns;
}

/// The columns of this table: the single-valued fields, then those of
/// --starts and --bootstrap when any model has them.
std::vector<ModelColumn> tableColumns(const std::vector<DataResult>& results) {
    bool starts = false;
    bool bootstrap = false;
    for (const DataResult& result : results) {
        for (const ModelResult& model : result.models) {
            starts = starts || model.starts.has_value();
            bootstrap = bootstrap || model.bootstrap.has_value();
        }
    }
    std::vector<ModelColumn> columns = modelColumns();
    if (starts) {
        columns.insert(columns.end(), startsColumns().begin(), startsColumns().end());
    }
    if (bootstrap) {
        columns.insert(columns.end(), bootstrapColumns().begin(), bootstrapColumns().end());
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

int mostLikelyClassOf(const std::vector<double>& row) {
    int best = 1;
    for (std::size_t j = 1; j < row.size(); ++j) {
        if (row[j] >= row[best - 1]) {
            best = static_cast<int>(j) + 1;
        }
    }
    return best;
}

std::string modelTableCsv(const std::vector<DataResult>& results) {
    const bool withFile = results.size() > 1;
    std::vector<std::string> header;
    if (withFile) {
        header.push_back("file");
    }
    const std::vector<ModelColumn> columns = tableColumns(results);
    for (const ModelColumn& column : columns) {
        header.push_back(column.name);
    }
    std::string csv = csvRow(header);
    for (const DataResult& result : results) {
        for (const ModelResult& model : result.models) {
            std::vector<std::string> fields;
            if (withFile) {
                fields.push_back(result.data.file);
            }
            for (const ModelColumn& column : columns) {
                fields.push_back(column.cell(model));
            }
            csv += csvRow(fields);
        }
    }
    return csv;
}

std::string posteriorCsv(const std::vector<DataResult>& results) {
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
    for (const DataResult& result : results) {
        for (const ModelResult& model : result.models) {
            if (!model.fitted()) {
                continue;
            }
            for (std::size_t k = 0; k < model.classification.size(); ++k) {
                const std::vector<double>& row = model.classification[k];
                std::vector<std::string> fields;
                if (withFile) {
                    fields.push_back(result.data.file);
                }
                fields.push_back(std::to_string(model.classes));
                fields.push_back(std::to_string(k));
                fields.push_back(numberCell(result.data.counts[k]));
                for (std::size_t j = 0; j < MAX_LATENT_CLASSES; ++j) {
                    fields.push_back(j < row.size() ? numberCell(row[j]) : "");
                }
                fields.push_back(std::to_string(mostLikelyClassOf(row)));
                csv += csvRow(fields);
            }
        }
    }
    return csv;
}

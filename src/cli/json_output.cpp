#include "cli/json_output.h"

#include <cmath>

#include "cli/number_text.h"

#ifndef TALVEN_VERSION
#define TALVEN_VERSION "unknown"
#endif

namespace {

/// A number, or null when it does not exist or is not finite.
JsonValue number(double value) {
    return std::isfinite(value) ? JsonValue(value) : JsonValue(nullptr);
}
JsonValue number(const std::optional<double>& value) {
    return value ? number(*value) : JsonValue(nullptr);
}

JsonValue numberArray(const std::vector<double>& values) {
    JsonValue array = JsonValue::array();
    for (double value : values) {
        array.push_back(number(value));
    }
    return array;
}

JsonValue estimatesJson(const ModelResult& model) {
    JsonValue estimates = JsonValue::array();
    for (std::size_t j = 0; j < model.estimates.size(); ++j) {
        const ClassEstimate& estimate = model.estimates[j];
        estimates.push_back({{"class", j + 1},
                             {"prevalence", number(estimate.prevalence)},
                             {"prevalence_se", number(estimate.prevalenceSe)},
                             {"prevalence_fixed", estimate.prevalenceFixed},
                             {"probability", number(estimate.probability)},
                             {"probability_se", number(estimate.probabilitySe)},
                             {"probability_fixed", estimate.probabilityFixed},
                             {"prevalence_at_boundary", estimate.prevalenceAtBoundary},
                             {"probability_at_boundary", estimate.probabilityAtBoundary}});
    }
    return estimates;
}

JsonValue classificationJson(const ModelResult& model) {
    JsonValue rows = JsonValue::array();
    for (const std::vector<double>& row : model.classification) {
        rows.push_back(numberArray(row));
    }
    return rows;
}

/// The figures of a fitted model, in the order of the documented schema.
void addFigures(JsonValue& object, const ModelResult& model) {
    object["iterations"] = model.iterations;
    object["log_likelihood"] = number(model.logLikelihood);
    object["parameters"] = model.parameters;
    object["free_parameters"] = model.freeParameters;
    object["df"] = number(model.degreesOfFreedom);
    object["pearson_chi_square"] = number(model.pearsonChiSquare);
    object["pearson_p"] = number(model.pearsonP);
    object["lr_chi_square"] = number(model.lrChiSquare);
    object["lr_p"] = number(model.lrP);
    object["null_lr_chi_square"] = number(model.nullLrChiSquare);
    object["normed_fit_index"] = number(model.normedFitIndex);
    object["aic"] = number(model.aic);
    object["sbc"] = number(model.sbc);
    object["abic"] = number(model.abic);
    object["caic"] = number(model.caic);
    object["entropy_r2"] = number(model.entropyR2);
    object["standard_errors"] = model.standardErrorsOk ? "ok" : "failed";
    object["estimates"] = estimatesJson(model);
    object["expected"] = numberArray(model.expected);
    object["classification"] = classificationJson(model);
    if (model.starts) {
        const StartsResult& starts = *model.starts;
        object["starts"] = {
            {"random", starts.random},
            {"best_log_likelihood", number(starts.bestLogLikelihood)},
            {"reached_best", starts.reachedBest},
            {"standard_start_log_likelihood", number(starts.standardStartLogLikelihood)},
            {"standard_start_is_best", starts.standardStartIsBest}};
    }
    if (model.bootstrap) {
        const BootstrapResult& bootstrap = *model.bootstrap;
        object["bootstrap"] = {{"replicates", bootstrap.replicates},
                               {"cases", bootstrap.cases},
                               {"cases_rounded", bootstrap.casesRounded},
                               {"failed_replicates", bootstrap.failedReplicates},
                               {"lr_p", number(bootstrap.lrP)},
                               {"blrt_p", number(bootstrap.blrtP)}};
    }
}

/// The same keys for a model without figures, every one null (iterations
/// too, except for a fit the iteration limit stopped).
void addMissingFigures(JsonValue& object, const ModelResult& model) {
    for (const char* key : {"iterations",
                            "log_likelihood",
                            "parameters",
                            "free_parameters",
                            "df",
                            "pearson_chi_square",
                            "pearson_p",
                            "lr_chi_square",
                            "lr_p",
                            "null_lr_chi_square",
                            "normed_fit_index",
                            "aic",
                            "sbc",
                            "abic",
                            "caic",
                            "entropy_r2",
                            "standard_errors",
                            "estimates",
                            "expected",
                            "classification"}) {
        object[key] = nullptr;
    }
    if (model.status == ModelStatus::STOPPED) {
        object["iterations"] = model.iterations;
    }
}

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

JsonValue modelJson(const ModelResult& model) {
    JsonValue object = JsonValue::object();
    object["classes"] = model.classes;
    object["status"] = statusText(model);
    if (model.fitted()) {
        addFigures(object, model);
    } else {
        addMissingFigures(object, model);
    }
    return object;
}

JsonValue dataResultJson(const DataResult& result) {
    JsonValue object = JsonValue::object();
    object["program"] = "talven";
    object["version"] = TALVEN_VERSION;
    if (result.failed) {
        object["data"] = {{"file", result.data.file}};
        object["error"] = result.error;
        object["models"] = JsonValue::array();
        return object;
    }
    const DataSummary& data = result.data;
    object["data"] = {{"file", data.file},
                      {"title", data.title},
                      {"trials", data.trials},
                      {"counts", numberArray(data.counts)},
                      {"cases", number(data.cases)}};
    JsonValue models = JsonValue::array();
    for (const ModelResult& model : result.models) {
        models.push_back(modelJson(model));
    }
    object["models"] = models;
    return object;
}

std::string jsonText(const JsonValue& value) {
    std::string out;
    writeJson(value, out);
    return out;
}

#pragma once

// Helpers of the command-line tests: running `talven fit` and the
// interactive program on the same files, and the figures of the interactive
// report rendered from the JSON values through the report's own pictures.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "report/numeric_picture.h"

namespace cli_test {

using Json = nlohmann::json;

/// A scratch directory holding copies of the named example files.
inline std::string exampleDir(const std::string& tag, const std::vector<std::string>& files) {
    const std::string dir = e2e::makeTempDir(tag);
    for (const std::string& file : files) {
        e2e::copyExample(file, dir);
    }
    return dir;
}

/// The object of the one data file of a JSON answer (an array of one); null,
/// failing the test, when the answer is not such an array.
inline Json onlyFile(const std::string& out) {
    const Json answer = Json::parse(out);
    EXPECT_TRUE(answer.is_array() && answer.size() == 1) << out;
    return answer.is_array() && answer.size() == 1 ? answer[0] : Json();
}

/// A ratings run's JSON compared with the JSON of the counts or table its
/// ratings aggregate to: every model's log likelihood of ratings is of the
/// rating patterns, its score table's log L less the sum of ln C(n_i, k_i)
/// over the cases (one offset for every model), its score_log_likelihood
/// the table's own, and its criteria 2 x the offset above the table's.
/// Checked so, the ratings' figures are set to the table's, and the answer
/// returned as text in the program's layout of the table's answer.
inline std::string withScoreLikelihoods(const std::string& ratings, const std::string& table) {
    Json answer = Json::parse(ratings);
    const Json reference = Json::parse(table);
    std::optional<double> offset;
    for (std::size_t f = 0; f < answer.size() && f < reference.size(); ++f) {
        Json& models = answer[f]["models"];
        for (std::size_t m = 0; m < models.size() && m < reference[f]["models"].size(); ++m) {
            Json& model = models[m];
            const Json& original = reference[f]["models"][m];
            if (original["log_likelihood"].is_null()) {
                continue;
            }
            const double scoreLogL = original["log_likelihood"];
            const double given = offset.value_or(scoreLogL - model["log_likelihood"].get<double>());
            offset = given;
            EXPECT_GT(given, 0);
            EXPECT_NEAR(model["log_likelihood"].get<double>(), scoreLogL - given, 1e-9);
            EXPECT_EQ(model["score_log_likelihood"], original["log_likelihood"]);
            for (const char* criterion : {"aic", "sbc", "abic", "caic"}) {
                EXPECT_NEAR(model[criterion].get<double>(),
                            original[criterion].get<double>() + 2 * given, 1e-8)
                    << criterion;
                model[criterion] = original[criterion];
            }
            model["log_likelihood"] = original["log_likelihood"];
        }
    }
    // Only the figures set above differ: the layout is the table's own.
    return answer == reference ? table : answer.dump();
}

/// `talven fit` with the arguments after "fit".
inline e2e::RunResult fit(const std::string& dir, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "fit");
    return e2e::runWithArguments(arguments, dir);
}

/// The report text with its date and time lines as DATE and TIME.
inline std::string withoutClock(const std::string& report) {
    static const std::regex clock("\r\nDate:  [0-9-]+\r\nTime:  [0-9:]+\r\n");
    return std::regex_replace(report, clock, "\r\nDate:  DATE\r\nTime:  TIME\r\n");
}

/// The report of one interactive run from a file of answers (results in
/// name), or empty when the run did not end normally.
inline std::string interactiveReport(const std::string& dir, const std::string& data, int trials,
                                     int classes, const std::string& constraints = "") {
    const std::string name = "interactive-" + std::to_string(classes) + ".txt";
    std::string answers = "\n" + data + "\n" + name + "\nn\n" + std::to_string(trials) + "\n" +
                          std::to_string(classes) + "\n";
    if (!constraints.empty()) {
        answers += constraints + "\n";
    }
    const e2e::RunResult run = e2e::runRedirected(answers, dir, {}, 120);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    return run.exitStatus == 0 ? e2e::readFile(dir + "/" + name) : "";
}

/// The reports in a file of several, each from its title line on.
inline std::vector<std::string> splitReports(const std::string& text) {
    const std::string start = "               TALVEN -- ESTIMATE A MIXTURE OF BINOMIALS";
    std::vector<std::string> reports;
    for (std::size_t at = text.find(start); at != std::string::npos;) {
        const std::size_t next = text.find(start, at + 1);
        reports.push_back(text.substr(at, next - at));
        at = next;
    }
    return reports;
}

/// Rows of cells of a CSV text.
using CsvTable = std::vector<std::vector<std::string>>;

/// An RFC 4180 reader: fields separated by commas, records by LF; a quoted
/// field may hold commas, line ends and doubled quotes. Fails the test on a
/// record that is not well formed.
inline CsvTable parseCsv(const std::string& text) {
    CsvTable table;
    std::vector<std::string> record;
    std::string field;
    bool quoted = false;
    bool fieldStarted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
                EXPECT_TRUE(i + 1 == text.size() || text[i + 1] == ',' || text[i + 1] == '\n')
                    << "text after a closing quote at " << i;
            } else {
                field += c;
            }
        } else if (c == '"' && !fieldStarted) {
            quoted = fieldStarted = true;
        } else if (c == ',' || c == '\n') {
            record.push_back(field);
            field.clear();
            fieldStarted = false;
            if (c == '\n') {
                table.push_back(record);
                record.clear();
            }
        } else {
            EXPECT_NE(c, '\r') << "CR in a CSV line end";
            EXPECT_NE(c, '"') << "a quote inside an unquoted field";
            field += c;
            fieldStarted = true;
        }
    }
    EXPECT_TRUE(record.empty() && field.empty()) << "the last record has no line end";
    return table;
}

/// `talven fit` with the arguments after "fit" and standard input from input.
inline e2e::RunResult fitWithInput(const std::string& dir, std::vector<std::string> arguments,
                                   const std::string& input) {
    arguments.insert(arguments.begin(), "fit");
    e2e::Launch launch;
    launch.arguments = arguments;
    launch.input = input;
    return e2e::finishRedirected(e2e::startProgram(launch, dir));
}

inline std::string picture(const char* picture, double value) {
    return NumericPicture::parse(picture).format(value, NumberPrecision::DOUBLE);
}
inline std::string singlePicture(const char* picture, double value) {
    return NumericPicture::parse(picture).format(value, NumberPrecision::SINGLE);
}

/// text padded with blanks up to (not including) a 1-based column.
inline void tabTo(std::string& text, std::size_t column) {
    if (text.size() < column - 1) {
        text.append(column - 1 - text.size(), ' ');
    }
}

/// A standard error as the report's class line shows it: a free estimate
/// without one lies on the boundary.
inline std::string errorCell(const Json& estimate, const char* fixed, const char* se) {
    if (estimate[fixed].get<bool>()) {
        return " fixed";
    }
    return estimate[se].is_null() ? " bound" : picture("#.####", estimate[se].get<double>());
}

/// The lines of the interactive report that carry a figure of the model,
/// rendered from its JSON values through the report's pictures.
inline std::vector<std::string> reportFigureLines(const Json& model) {
    std::vector<std::string> lines;
    const Json& expected = model["expected"];
    for (std::size_t k = 0; k < expected.size(); ++k) {
        // Section 1 shows the expected frequency at columns 37 to 44, its
        // proportion at 49 to 53.
        std::string line(36, '?');
        line += picture("#####.##", expected[k].get<double>()) + std::string(9, '?');
        lines.push_back(line);
    }
    lines.push_back(singlePicture("     Iterations = ####", model["iterations"].get<double>()));
    const bool withErrors = model["standard_errors"] == "ok";
    for (const Json& e : model["estimates"]) {
        std::string line;
        tabTo(line, 9);
        line += singlePicture("#", e["class"].get<double>());
        tabTo(line, 15);
        line += picture("#.####", e["prevalence"].get<double>());
        if (withErrors) {
            tabTo(line, 24);
            line += errorCell(e, "prevalence_fixed", "prevalence_se");
        }
        tabTo(line, 35);
        line += picture("#.####", 1 - e["probability"].get<double>());
        if (withErrors) {
            tabTo(line, 44);
            line += errorCell(e, "probability_fixed", "probability_se");
        }
        tabTo(line, 55);
        line += picture("#.####", e["probability"].get<double>());
        if (withErrors) {
            tabTo(line, 64);
            line += errorCell(e, "probability_fixed", "probability_se");
        }
        lines.push_back(line);
    }
    const double df = model["df"].get<double>();
    auto chiSquare = [&](const char* label, const char* value, const char* p) {
        std::string line = label + picture("#########.###", model[value].get<double>());
        if (df > 0) {
            line += picture(" (#.###)", model[p].get<double>());
        }
        return line;
    };
    lines.push_back(singlePicture("     Total number of model parameters:        ##",
                                  model["parameters"].get<double>()));
    lines.push_back(singlePicture("     Number of independent, free parameters:  ##",
                                  model["free_parameters"].get<double>()));
    lines.push_back(picture("     Degrees of freedom:                      ##", df));
    lines.push_back(
        chiSquare("     Pearson chi-square:               ", "pearson_chi_square", "pearson_p"));
    lines.push_back(chiSquare("     LR chi-square:                    ", "lr_chi_square", "lr_p"));
    lines.push_back(singlePicture("     Null model LR chi-square:         #########.###",
                                  model["null_lr_chi_square"].get<double>()));
    lines.push_back(picture("     Normed fit index:                 #########.###",
                            model["normed_fit_index"].get<double>()));
    const double logL = model["log_likelihood"].get<double>();
    lines.push_back(picture("     Log likelihood:                   #########.###", logL));
    lines.push_back(picture("     -2 * Log likelihood:              #########.#", -2 * logL));
    lines.push_back(
        picture("     AIC:                              #########.#", model["aic"].get<double>()));
    lines.push_back(
        picture("     SBC:                              #########.#", model["sbc"].get<double>()));
    const Json& rows = model["classification"];
    for (std::size_t k = 0; k < rows.size(); ++k) {
        std::string line;
        tabTo(line, 13);
        line += singlePicture("##", static_cast<double>(k));
        for (std::size_t j = 1; j <= rows[k].size(); ++j) {
            tabTo(line, 9 * j + 24);
            line += picture("#.####", rows[k][j - 1].get<double>());
        }
        lines.push_back(line);
    }
    return lines;
}

/// True when the report has a line that equals pattern, where '?' in the
/// pattern stands for any character.
inline bool reportHasLine(const std::string& report, const std::string& pattern) {
    std::size_t start = 0;
    while (start < report.size()) {
        std::size_t end = report.find("\r\n", start);
        if (end == std::string::npos) {
            end = report.size();
        }
        const std::string line = report.substr(start, end - start);
        bool same = line.size() == pattern.size();
        for (std::size_t i = 0; same && i < line.size(); ++i) {
            same = pattern[i] == '?' || pattern[i] == line[i];
        }
        if (same) {
            return true;
        }
        start = end + 2;
    }
    return false;
}

/// Every figure of the JSON model stands in the interactive report.
inline void expectFiguresInReport(const Json& model, const std::string& report) {
    ASSERT_FALSE(report.empty());
    for (const std::string& line : reportFigureLines(model)) {
        EXPECT_TRUE(reportHasLine(report, line))
            << "C = " << model["classes"] << ": no line \"" << line << "\" in\n"
            << report;
    }
}

}  // namespace cli_test

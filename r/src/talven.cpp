// The R package's way into the TALVEN core: every form of data made into
// cells (cases with n trials and k positives), the analysis of the cells,
// and each model's record as R values under the field names of the command
// line's JSON.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "analysis/cells_analysis.h"
#include "analysis/table_analysis.h"
#include "analysis/task_runner.h"
#include "cli/output_fields.h"
#include "estimation/case_cells.h"
#include "estimation/model_setup.h"
#include "estimation/parameter_errors.h"
#include "report/failure_message.h"

#define R_NO_REMAP
#define STRICT_R_HEADERS
#include <Rcpp.h>

namespace {

// ---- Data into cells ----------------------------------------------------

/// Cells, or why the data gives none.
struct Cells {
    std::vector<CasesCell> cells;
    std::string refusal;  ///< empty when the data was taken
};

Cells refusedCells(std::string message) {
    Cells refused;
    refused.refusal = std::move(message);
    return refused;
}

/// A value for a message: "NA" for a missing one, else its shortest form.
std::string shownValue(double value) {
    return std::isnan(value) ? "NA" : valueText(value);
}

/// A run-time error's message with its quoted text, as the program words it.
std::string errorMessage(RunTimeError error, const std::string& text) {
    return runTimeErrorLine(error, ErrorContext{"", 0, text});
}

/// The counts of scores 0..N as cells of N trials, refused as the data
/// file's reader refuses them: a count that is no number or negative, then
/// counts that sum to 0 or beyond the range of a double.
Cells countCells(const Rcpp::NumericVector& counts) {
    const int trials = static_cast<int>(counts.size()) - 1;
    if (trials < 1) {
        return refusedCells(std::to_string(counts.size()) +
                            " counts: the counts of scores 0 to N are at least 2");
    }
    Cells taken;
    double total = 0;
    bool anyCases = false;
    for (int k = 0; k <= trials; ++k) {
        const double count = counts[k];
        if (std::isnan(count)) {
            return refusedCells(errorMessage(RunTimeError::NOT_A_NUMBER, shownValue(count)));
        }
        if (count < 0) {
            return refusedCells(errorMessage(RunTimeError::NEGATIVE_COUNT, valueText(count)));
        }
        anyCases = anyCases || count != 0;
        total += count;
        taken.cells.push_back(CasesCell{trials, k, count});
    }
    if (!anyCases) {
        return refusedCells(errorMessage(RunTimeError::ZERO_TOTAL, "0"));
    }
    if (std::isinf(total)) {
        return refusedCells(errorMessage(RunTimeError::OVERFLOW, "total of the counts"));
    }
    return taken;
}

/// A whole number of trials or positives in lowest..highest.
bool wholeWithin(double value, double lowest, double highest) {
    return value >= lowest && value <= highest && value == std::floor(value);
}

std::string rowMessage(R_xlen_t row, const char* column, double value, const std::string& what) {
    return "row " + std::to_string(row + 1) + ", column " + column + ": " + shownValue(value) +
           " is not " + what;
}

/// A table of trials, positives and cases per row as cells, the rows of one
/// (trials, positives) pair summed in row order and the cells ordered by
/// trials, then positives, as the trials table reader gives them.
Cells tableCells(const Rcpp::NumericVector& trials, const Rcpp::NumericVector& positives,
                 const Rcpp::NumericVector& cases) {
    std::map<std::pair<int, int>, double> sums;
    for (R_xlen_t row = 0; row < trials.size(); ++row) {
        if (!wholeWithin(trials[row], 1, INT_MAX)) {
            return refusedCells(
                rowMessage(row, "trials", trials[row], "a whole number of at least 1"));
        }
        if (!wholeWithin(positives[row], 0, trials[row])) {
            return refusedCells(rowMessage(row, "positives", positives[row],
                                           "a whole number from 0 to " + valueText(trials[row])));
        }
        if (!(cases[row] >= 0) || std::isinf(cases[row])) {
            return refusedCells(rowMessage(row, "cases", cases[row], "a number of at least 0"));
        }
        sums[{static_cast<int>(trials[row]), static_cast<int>(positives[row])}] += cases[row];
    }
    if (sums.empty()) {
        return refusedCells("no rows of trials positives cases");
    }
    Cells taken;
    for (const auto& [pair, sum] : sums) {
        taken.cells.push_back(CasesCell{pair.first, pair.second, sum});
    }
    const double total = totalCases(taken.cells);
    if (total == 0) {
        return refusedCells("the cases sum to 0");
    }
    if (std::isinf(total)) {
        return refusedCells("the cases sum beyond the range of a double");
    }
    return taken;
}

/// The cells as R columns: trials, positives, cases.
Rcpp::List cellsList(const std::vector<CasesCell>& cells) {
    Rcpp::IntegerVector trials(cells.size());
    Rcpp::IntegerVector positives(cells.size());
    Rcpp::NumericVector cases(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        trials[i] = cells[i].trials;
        positives[i] = cells[i].positives;
        cases[i] = cells[i].cases;
    }
    return Rcpp::List::create(Rcpp::Named("trials") = trials, Rcpp::Named("positives") = positives,
                              Rcpp::Named("cases") = cases);
}

/// The cells, or the refusal, for R.
Rcpp::List cellsResult(const Cells& taken) {
    if (!taken.refusal.empty()) {
        return Rcpp::List::create(Rcpp::Named("error") = taken.refusal);
    }
    return Rcpp::List::create(Rcpp::Named("cells") = cellsList(taken.cells));
}

std::vector<CasesCell> cellsOf(const Rcpp::List& list) {
    const Rcpp::IntegerVector trials = list["trials"];
    const Rcpp::IntegerVector positives = list["positives"];
    const Rcpp::NumericVector cases = list["cases"];
    std::vector<CasesCell> cells;
    for (R_xlen_t i = 0; i < trials.size(); ++i) {
        cells.push_back(CasesCell{trials[i], positives[i], cases[i]});
    }
    return cells;
}

// ---- The analysis -------------------------------------------------------

/// The designs a caller fixed values for, per C.
using FixedValues = std::vector<std::pair<int, ClassDesign>>;

/// The choices of the analysis as `talven fit` makes them from its options,
/// so that the same starts, seed and replicates give the same estimates to
/// the last bit. threads 0 is the processors available.
AnalysisOptions analysisOptions(int starts, std::uint64_t seed, int bootstrap, int threads,
                                std::function<bool()> stopRequested) {
    AnalysisOptions options;
    // Field for field what talven fit's analysisOptions (cli/fit_command.cpp)
    // makes of its options without --classic: a choice added there is added
    // here.
    options.method = FitMethod::ACCELERATED;
    options.randomStarts = starts;
    options.seed = seed;
    options.replicates = bootstrap;
    options.threads = threads > 0 ? threads : availableProcessors();
    // talven fit's --max-iterations when not given.
    options.fit.maxPasses = 1000000;
    options.accelerated.maxEvaluations = 1000000;
    // With random starts the classes of different runs come out in any
    // order; ordered by probability, runs compare.
    options.orderClasses = starts > 0;
    options.stopRequested = std::move(stopRequested);
    return options;
}

/// What the analysis of cells gave.
struct AnalysedCells {
    /// The data as talven fit's outputs read it: the cells, and the table of
    /// scores (one N of 3..12) or the cells prepared (any other cells).
    DataFileResult data;
    /// The failure of the analysis as a whole (an invalid cell, out of
    /// memory, interrupted); NONE otherwise.
    Failure failure;
};

/// Every number of classes asked for fitted to the cells by the core's
/// analysis of cells, with the designs talven fit makes of a data file
/// (fitModels of cli/fit_command.cpp): models that need fixed values that
/// none were given for are not fitted.
AnalysedCells analyseDataCells(const std::vector<CasesCell>& cells, const std::vector<int>& classes,
                               const FixedValues& fixedValues, const AnalysisOptions& options) {
    AnalysedCells analysed;
    analysed.data.cells = cells;
    // The cells hold no information on more parameters than the trials of
    // their largest number of trials.
    const int trials = largestObservedTrials(cells);
    std::vector<ClassDesign> designs;
    for (int c : classes) {
        const ClassDesign* fixed = nullptr;
        for (const auto& [forClasses, design] : fixedValues) {
            fixed = forClasses == c ? &design : fixed;
        }
        if (fixed != nullptr) {
            designs.push_back(*fixed);
        } else if (!needsConstraints(trials, c)) {
            designs.push_back(unconstrainedDesign(c));
        }
    }
    Outcome<CellsAnalysis> fitted = analyseCells(cells, designs, options);
    analysed.failure = fitted.failure;
    if (!fitted.ok()) {
        return analysed;
    }
    if (fitted.value.scoreTable) {
        analysed.data.table = *fitted.value.scoreTable;
    } else {
        analysed.data.trials = std::move(fitted.value.trials);
    }
    std::size_t next = 0;
    for (int c : classes) {
        if (next < fitted.value.models.size() && fitted.value.models[next].classes() == c) {
            analysed.data.models.push_back(fitted.value.models[next++]);
        } else {
            analysed.data.models.push_back(recordNeedingConstraints(c));
        }
    }
    return analysed;
}

/// An interrupt (Ctrl-C) is pending in R: asked between the analysis's
/// tasks on the calling thread. R_CheckUserInterrupt jumps out when there
/// is one; R_ToplevelExec catches the jump, so that no C++ frame is left
/// without its destructors.
void checkInterrupt(void*) {
    R_CheckUserInterrupt();
}

bool interruptPending() {
    return R_ToplevelExec(checkInterrupt, nullptr) == FALSE;
}

// ---- Records into R values ----------------------------------------------

/// An R value of a scalar JSON value; null is NA.
SEXP scalarOf(const JsonValue& value) {
    if (value.is_boolean()) {
        return Rcpp::wrap(value.get<bool>());
    }
    if (value.is_number_integer() || value.is_number_unsigned()) {
        const double number = value.get<double>();
        if (std::fabs(number) <= INT_MAX) {
            return Rcpp::wrap(static_cast<int>(value.get<long long>()));
        }
        return Rcpp::wrap(number);
    }
    if (value.is_number()) {
        return Rcpp::wrap(value.get<double>());
    }
    if (value.is_string()) {
        return Rcpp::CharacterVector::create(Rcpp::String(value.get<std::string>(), CE_UTF8));
    }
    return Rcpp::LogicalVector::create(NA_LOGICAL);
}

SEXP rValueOf(const JsonValue& value);

/// An array of scalars as one vector: character when it holds a string,
/// numeric when it holds a number, logical otherwise; nulls are NA.
SEXP vectorOf(const JsonValue& array) {
    bool anyString = false;
    bool anyNumber = false;
    bool anyInteger = true;
    for (const JsonValue& element : array) {
        anyString = anyString || element.is_string();
        anyNumber = anyNumber || element.is_number();
        anyInteger = anyInteger && (element.is_null() || element.is_number_integer() ||
                                    element.is_number_unsigned());
    }
    const R_xlen_t size = static_cast<R_xlen_t>(array.size());
    if (anyString) {
        Rcpp::CharacterVector vector(size);
        for (R_xlen_t i = 0; i < size; ++i) {
            const JsonValue& element = array[static_cast<std::size_t>(i)];
            vector[i] = element.is_string() ? Rcpp::String(element.get<std::string>(), CE_UTF8)
                                            : Rcpp::String(NA_STRING);
        }
        return vector;
    }
    if (anyNumber) {
        Rcpp::NumericVector vector(size);
        for (R_xlen_t i = 0; i < size; ++i) {
            const JsonValue& element = array[static_cast<std::size_t>(i)];
            vector[i] = element.is_number() ? element.get<double>() : NA_REAL;
        }
        if (anyInteger) {
            return Rcpp::IntegerVector(vector);
        }
        return vector;
    }
    Rcpp::LogicalVector vector(size);
    for (R_xlen_t i = 0; i < size; ++i) {
        const JsonValue& element = array[static_cast<std::size_t>(i)];
        vector[i] = element.is_boolean() ? static_cast<int>(element.get<bool>()) : NA_LOGICAL;
    }
    return vector;
}

/// An array of objects with the same keys as a data frame, a column per key.
SEXP dataFrameOf(const JsonValue& rows) {
    Rcpp::List columns;
    Rcpp::CharacterVector names;
    for (const auto& [key, first] : rows.front().items()) {
        JsonValue column = JsonValue::array();
        for (const JsonValue& row : rows) {
            column.push_back(row.contains(key) ? row[key] : JsonValue(nullptr));
        }
        columns.push_back(vectorOf(column));
        names.push_back(key);
    }
    columns.attr("names") = names;
    columns.attr("row.names") =
        Rcpp::IntegerVector::create(NA_INTEGER, -static_cast<int>(rows.size()));
    columns.attr("class") = "data.frame";
    return columns;
}

/// An array of equally long arrays of numbers as a matrix, a row per array.
SEXP matrixOf(const JsonValue& rows) {
    const int rowCount = static_cast<int>(rows.size());
    const int columnCount = static_cast<int>(rows.front().size());
    Rcpp::NumericMatrix matrix(rowCount, columnCount);
    for (int r = 0; r < rowCount; ++r) {
        for (int c = 0; c < columnCount; ++c) {
            const JsonValue& value = rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
            matrix(r, c) = value.is_number() ? value.get<double>() : NA_REAL;
        }
    }
    return matrix;
}

bool allOf(const JsonValue& array, bool (JsonValue::*test)() const noexcept) {
    for (const JsonValue& element : array) {
        if (!(element.*test)()) {
            return false;
        }
    }
    return true;
}

/// The R value of a JSON value: objects as named lists, an array of
/// objects as a data frame, of arrays as a matrix, of scalars as a vector;
/// an empty array is an empty list.
SEXP rValueOf(const JsonValue& value) {
    if (value.is_object()) {
        Rcpp::List list;
        Rcpp::CharacterVector names;
        for (const auto& [key, member] : value.items()) {
            list.push_back(rValueOf(member));
            names.push_back(key);
        }
        list.attr("names") = names;
        return list;
    }
    if (!value.is_array()) {
        return scalarOf(value);
    }
    if (value.empty()) {
        return Rcpp::List();
    }
    if (allOf(value, &JsonValue::is_object)) {
        return dataFrameOf(value);
    }
    if (allOf(value, &JsonValue::is_array)) {
        // rows of numbers of one length are a matrix; others (the expected
        // cases or classification of every number of trials) a list
        bool rectangular = true;
        for (const JsonValue& row : value) {
            rectangular = rectangular && row.size() == value.front().size() &&
                          std::all_of(row.begin(), row.end(), [](const JsonValue& cell) {
                              return cell.is_number() || cell.is_null();
                          });
        }
        if (rectangular) {
            return matrixOf(value);
        }
        Rcpp::List list;
        for (const JsonValue& row : value) {
            list.push_back(rValueOf(row));
        }
        return list;
    }
    return vectorOf(value);
}

/// The covariances of all 2C parameters: the prevalences, then the
/// probabilities.
Rcpp::NumericMatrix covarianceOf(const FitRecord& record) {
    const int c = record.classes();
    const ParameterCovariance all = parameterCovariance(record.errors, c);
    Rcpp::NumericMatrix matrix(2 * c, 2 * c);
    for (int r = 1; r <= 2 * c; ++r) {
        for (int s = 1; s <= 2 * c; ++s) {
            matrix(r - 1, s - 1) = std::isnan(all.entry[r][s]) ? NA_REAL : all.entry[r][s];
        }
    }
    return matrix;
}

/// The expected counts of every score in every class: a row per score
/// 0..N, a column per class.
Rcpp::NumericMatrix componentsOf(const FitRecord& record, const ScoreTable& table) {
    const int n = trialCount(table);
    const int c = record.classes();
    Rcpp::NumericMatrix matrix(n + 1, c);
    for (int k = 0; k <= n; ++k) {
        for (int j = 1; j <= c; ++j) {
            matrix(k, j - 1) = record.fit.probabilities.joint[k][j] * table.totalCases;
        }
    }
    return matrix;
}

/// A model's fields, as the JSON object of `talven fit` has them (its
/// starts and bootstrap as lists of their own, when it has them), and for a
/// model with figures its covariances and class components.
Rcpp::List modelList(const FitRecord& record, const DataFileResult& data) {
    Rcpp::List model;
    Rcpp::CharacterVector names;
    Rcpp::List starts;
    Rcpp::CharacterVector startsNames;
    Rcpp::List bootstrap;
    Rcpp::CharacterVector bootstrapNames;
    for (const ModelField& field : modelFields()) {
        const SEXP value = rValueOf(field.value(record, data));
        switch (field.group) {
            case FieldGroup::MODEL:
                model.push_back(value);
                names.push_back(field.name);
                break;
            case FieldGroup::STARTS:
                starts.push_back(value);
                startsNames.push_back(field.name);
                break;
            case FieldGroup::BOOTSTRAP:
                bootstrap.push_back(value);
                bootstrapNames.push_back(field.name);
                break;
        }
    }
    const auto add = [&](const char* name, SEXP value) {
        model.push_back(value);
        names.push_back(name);
    };
    if (record.starts) {
        starts.attr("names") = startsNames;
        add("starts", starts);
    }
    if (record.bootstrap) {
        bootstrap.attr("names") = bootstrapNames;
        add("bootstrap", bootstrap);
    }
    if (record.fitted()) {
        add("vcov", covarianceOf(record));
        if (!ofCells(data)) {
            // the class components are over the scores of one N
            add("components", componentsOf(record, data.table));
        }
    }
    model.attr("names") = names;
    return model;
}

}  // namespace

// ---- Called from R ------------------------------------------------------

// [[Rcpp::export(name = ".talven_count_cells", rng = false)]]
Rcpp::List talvenCountCells(Rcpp::NumericVector counts) {
    return cellsResult(countCells(counts));
}

// [[Rcpp::export(name = ".talven_table_cells", rng = false)]]
Rcpp::List talvenTableCells(Rcpp::NumericVector trials, Rcpp::NumericVector positives,
                            Rcpp::NumericVector cases) {
    return cellsResult(tableCells(trials, positives, cases));
}

// The ratings are 0, 1 or NA (checked by the caller), a row per case.
// [[Rcpp::export(name = ".talven_ratings_cells", rng = false)]]
Rcpp::List talvenRatingsCells(Rcpp::IntegerMatrix ratings) {
    std::vector<int> values(ratings.begin(), ratings.end());
    for (int& value : values) {
        value = value == NA_INTEGER ? RATING_MISSING : value;
    }
    const long rows = ratings.nrow();
    const RatingsCells rated = cellsOfRatings(values.data(), rows, ratings.ncol(), 1, rows);
    if (rated.cells.empty()) {
        return Rcpp::List::create(Rcpp::Named("error") =
                                      rows == 0 ? std::string("no cases")
                                                : "no case has a rating (" +
                                                      std::to_string(rated.casesWithoutRating) +
                                                      " cases without one)");
    }
    Rcpp::IntegerVector caseTrials(rated.cases.size());
    Rcpp::IntegerVector casePositives(rated.cases.size());
    for (std::size_t i = 0; i < rated.cases.size(); ++i) {
        caseTrials[i] = rated.cases[i].trials;
        casePositives[i] = rated.cases[i].positives;
    }
    return Rcpp::List::create(
        Rcpp::Named("cells") = cellsList(rated.cells), Rcpp::Named("case_trials") = caseTrials,
        Rcpp::Named("case_positives") = casePositives,
        Rcpp::Named("cases_without_rating") = static_cast<double>(rated.casesWithoutRating));
}

// constraints: a list of list(prevalence, probability), C values each with
// NA for a free parameter. seed: a whole number from 0 to 2^53. threads: 0
// for the processors available.
// [[Rcpp::export(name = ".talven_analyse", rng = false)]]
Rcpp::List talvenAnalyse(Rcpp::List cells, Rcpp::IntegerVector classes, Rcpp::List constraints,
                         int starts, double seed, int bootstrap, int threads) {
    FixedValues fixedValues;
    for (R_xlen_t i = 0; i < constraints.size(); ++i) {
        const Rcpp::List values = constraints[i];
        const Rcpp::NumericVector prevalence = values["prevalence"];
        const Rcpp::NumericVector probability = values["probability"];
        std::vector<double> p(prevalence.begin(), prevalence.end());
        std::vector<double> q(probability.begin(), probability.end());
        for (std::vector<double>* side : {&p, &q}) {
            for (double& value : *side) {
                value = std::isnan(value) ? FREE_CONSTRAINT_VALUE : value;
            }
        }
        const int c = static_cast<int>(p.size());
        const Outcome<ClassDesign> design = constrainedDesign(c, p, q);
        if (!design.ok()) {
            return Rcpp::List::create(Rcpp::Named("error") =
                                          "constraints for " + std::to_string(c) +
                                          " classes: " + failureMessage(design.failure));
        }
        fixedValues.emplace_back(c, design.value);
    }
    const AnalysisOptions options =
        analysisOptions(starts, static_cast<std::uint64_t>(seed), bootstrap, threads,
                        [] { return interruptPending(); });
    AnalysedCells analysis = analyseDataCells(
        cellsOf(cells), std::vector<int>(classes.begin(), classes.end()), fixedValues, options);
    if (analysis.failure.kind != FailureKind::NONE) {
        return Rcpp::List::create(
            Rcpp::Named("error") = failureMessage(analysis.failure),
            Rcpp::Named("interrupted") = analysis.failure.kind == FailureKind::INTERRUPTED);
    }
    DataFileResult& data = analysis.data;
    Rcpp::List models;
    for (const FitRecord& record : data.models) {
        models.push_back(modelList(record, data));
    }
    if (ofCells(data)) {
        // cases with their own numbers of trials: the counts of every n
        Rcpp::List groups;
        for (const TrialsGroup& group : data.trials->groups) {
            const std::vector<double> counts = scoreCounts(data.cells, group.trials);
            groups.push_back(Rcpp::List::create(
                Rcpp::Named("trials") = group.trials, Rcpp::Named("cases") = group.cases,
                Rcpp::Named("counts") = Rcpp::NumericVector(counts.begin(), counts.end())));
        }
        return Rcpp::List::create(
            Rcpp::Named("data") = Rcpp::List::create(
                Rcpp::Named("trials") = largestObservedTrials(data.cells),
                Rcpp::Named("groups") = groups, Rcpp::Named("cases") = dataCases(data)),
            Rcpp::Named("models") = models);
    }
    const ScoreTable& table = data.table;
    Rcpp::NumericVector counts(trialCount(table) + 1);
    for (int k = 0; k <= trialCount(table); ++k) {
        counts[k] = table.count[k];
    }
    return Rcpp::List::create(
        Rcpp::Named("data") = Rcpp::List::create(Rcpp::Named("trials") = trialCount(table),
                                                 Rcpp::Named("counts") = counts,
                                                 Rcpp::Named("cases") = table.totalCases),
        Rcpp::Named("models") = models);
}

// The model table's columns, as the command line's CSV has them: per column
// its field's name, its group ("model", "starts" or "bootstrap") and its
// name in the table.
// [[Rcpp::export(name = ".talven_table_columns", rng = false)]]
Rcpp::DataFrame talvenTableColumns() {
    Rcpp::CharacterVector fields;
    Rcpp::CharacterVector groups;
    Rcpp::CharacterVector columns;
    for (const ModelField& field : modelFields()) {
        if (field.csvName == nullptr) {
            continue;
        }
        fields.push_back(field.name);
        groups.push_back(field.group == FieldGroup::MODEL    ? "model"
                         : field.group == FieldGroup::STARTS ? "starts"
                                                             : "bootstrap");
        columns.push_back(field.csvName);
    }
    return Rcpp::DataFrame::create(Rcpp::Named("field") = fields, Rcpp::Named("group") = groups,
                                   Rcpp::Named("column") = columns,
                                   Rcpp::Named("stringsAsFactors") = false);
}

// The R package's way into the TALVEN library: every form of data made into
// cells by the library's data from arrays, the analysis of a request by the
// library's analyse, and each model's record as R values of the library's
// field table (under the names of the command line's JSON).

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/data_arrays.h"
#include "api/data_set_record.h"
#include "api/model_fields.h"
#include "console/run_time_error.h"
#include "estimation/case_cells.h"
#include "estimation/model_setup.h"
#include "estimation/parameter_errors.h"

#define R_NO_REMAP
#define STRICT_R_HEADERS
#include <Rcpp.h>

namespace {

// ---- Data into cells ----------------------------------------------------

/// What the messages of R call its arguments; entries count from 1.
const ArrayNames R_NAMES{"data", "trials", 1, "NA"};

/// The options as R names them.
const OptionNames R_OPTIONS{"classes", "starts",         "bootstrap",
                            "threads", "max_iterations", "constraints"};

std::span<const double> valuesOf(const Rcpp::NumericVector& vector) {
    return {vector.begin(), static_cast<std::size_t>(vector.size())};
}

std::optional<double> trialsOf(const Rcpp::Nullable<Rcpp::NumericVector>& trials) {
    if (trials.isNull()) {
        return std::nullopt;
    }
    return Rcpp::NumericVector(trials.get())[0];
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

const char* formName(DataForm form) {
    switch (form) {
        case DataForm::COUNTS:
            break;
        case DataForm::LABELLED_COUNTS:
            return "labelled counts";
        case DataForm::RATINGS:
            return "ratings";
        case DataForm::TABLE:
            return "table";
    }
    return "counts";
}

DataForm formNamed(const std::string& name) {
    return name == "labelled counts" ? DataForm::LABELLED_COUNTS
           : name == "ratings"       ? DataForm::RATINGS
           : name == "table"         ? DataForm::TABLE
                                     : DataForm::COUNTS;
}

/// The cells, or the refusal, for R.
Rcpp::List cellsResult(const ArrayData& taken) {
    if (!taken.ok()) {
        return Rcpp::List::create(Rcpp::Named("error") = refusalText(taken.failure));
    }
    const RequestData& data = taken.value;
    if (data.form != DataForm::RATINGS) {
        return Rcpp::List::create(Rcpp::Named("cells") = cellsList(data.cells),
                                  Rcpp::Named("form") = formName(data.form));
    }
    Rcpp::IntegerVector caseTrials(data.cases.size());
    Rcpp::IntegerVector casePositives(data.cases.size());
    for (std::size_t i = 0; i < data.cases.size(); ++i) {
        caseTrials[i] = data.cases[i].trials;
        casePositives[i] = data.cases[i].positives;
    }
    return Rcpp::List::create(
        Rcpp::Named("cells") = cellsList(data.cells), Rcpp::Named("form") = formName(data.form),
        Rcpp::Named("case_trials") = caseTrials, Rcpp::Named("case_positives") = casePositives,
        Rcpp::Named("cases_without_rating") = static_cast<double>(*data.casesWithoutRating));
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

/// A call of the R reporter of r/R/progress.R: reporter(phase, done, total).
struct ProgressCall {
    SEXP reporter;                 ///< the R function
    const AnalysisProgress* told;  ///< how far the analysis is
};

void callReporter(void* data) {
    const auto* call = static_cast<const ProgressCall*>(data);
    const bool starts = call->told->phase == AnalysisPhase::STARTS;
    SEXP phase = PROTECT(Rf_mkString(starts ? "starts" : "bootstrap"));
    SEXP done = PROTECT(Rf_ScalarReal(static_cast<double>(call->told->done)));
    SEXP total = PROTECT(Rf_ScalarReal(static_cast<double>(call->told->total)));
    SEXP each = PROTECT(Rf_ScalarInteger(call->told->startsPerModel));
    SEXP expression = PROTECT(Rf_lang5(call->reporter, phase, done, total, each));
    Rf_eval(expression, R_GlobalEnv);
    UNPROTECT(5);
}

/// The library's progress told to an R function, on the calling thread (the
/// analysis tells it nowhere else). R_ToplevelExec catches a jump out of it,
/// so that no C++ frame is left without its destructors; such a jump (an
/// interrupt that came while the bar was drawn, or an error) sets `cut`,
/// which stops the analysis as an interrupt does.
ProgressCallback progressTo(SEXP reporter, bool& cut) {
    return [reporter, &cut](const AnalysisProgress& told) {
        ProgressCall call{reporter, &told};
        if (R_ToplevelExec(callReporter, &call) == FALSE) {
            cut = true;
        }
    };
}

// ---- Records into R values ----------------------------------------------

using Kind = FieldValue::Kind;

bool isNumber(const FieldValue& value) {
    return value.kind == Kind::INTEGER || value.kind == Kind::NUMBER;
}

double numberOf(const FieldValue& value) {
    return value.kind == Kind::INTEGER ? static_cast<double>(value.integer) : value.number;
}

/// An R value of a single value; none is NA.
SEXP scalarOf(const FieldValue& value) {
    switch (value.kind) {
        case Kind::BOOLEAN:
            return Rcpp::wrap(value.boolean);
        case Kind::INTEGER:
            if (std::llabs(value.integer) <= INT_MAX) {
                return Rcpp::wrap(static_cast<int>(value.integer));
            }
            return Rcpp::wrap(static_cast<double>(value.integer));
        case Kind::NUMBER:
            return Rcpp::wrap(value.number);
        case Kind::TEXT:
            return Rcpp::CharacterVector::create(Rcpp::String(value.text, CE_UTF8));
        case Kind::NONE:
        case Kind::LIST:
        case Kind::OBJECT:
            break;
    }
    return Rcpp::LogicalVector::create(NA_LOGICAL);
}

SEXP rValueOf(const FieldValue& value);

/// A list of single values as one vector: character when it holds a text,
/// numeric (integer when every number is whole) when it holds a number,
/// logical otherwise; values of no kind are NA.
SEXP vectorOf(const std::vector<FieldValue>& items) {
    bool anyText = false;
    bool anyNumber = false;
    bool allInteger = true;
    for (const FieldValue& item : items) {
        anyText = anyText || item.kind == Kind::TEXT;
        anyNumber = anyNumber || isNumber(item);
        allInteger = allInteger && (item.kind == Kind::NONE || item.kind == Kind::INTEGER);
    }
    const auto size = static_cast<R_xlen_t>(items.size());
    if (anyText) {
        Rcpp::CharacterVector vector(size);
        for (R_xlen_t i = 0; i < size; ++i) {
            const FieldValue& item = items[static_cast<std::size_t>(i)];
            vector[i] = item.kind == Kind::TEXT ? Rcpp::String(item.text, CE_UTF8)
                                                : Rcpp::String(NA_STRING);
        }
        return vector;
    }
    if (anyNumber) {
        Rcpp::NumericVector vector(size);
        for (R_xlen_t i = 0; i < size; ++i) {
            const FieldValue& item = items[static_cast<std::size_t>(i)];
            vector[i] = isNumber(item) ? numberOf(item) : NA_REAL;
        }
        if (allInteger) {
            return Rcpp::IntegerVector(vector);
        }
        return vector;
    }
    Rcpp::LogicalVector vector(size);
    for (R_xlen_t i = 0; i < size; ++i) {
        const FieldValue& item = items[static_cast<std::size_t>(i)];
        vector[i] = item.kind == Kind::BOOLEAN ? static_cast<int>(item.boolean) : NA_LOGICAL;
    }
    return vector;
}

/// The values are intervals: each a pair of numbers [lower, upper] or none,
/// and some a pair.
bool intervalsOf(const std::vector<FieldValue>& column) {
    bool any = false;
    for (const FieldValue& value : column) {
        const bool pair = value.kind == Kind::LIST && value.items.size() == 2 &&
                          isNumber(value.items[0]) && isNumber(value.items[1]);
        if (!pair && value.kind != Kind::NONE) {
            return false;
        }
        any = any || pair;
    }
    return any;
}

/// A list of objects with the same names as a data frame, a column per name;
/// a column of intervals ([lower, upper]) as two, NAME_lower and NAME_upper.
SEXP dataFrameOf(const std::vector<FieldValue>& rows) {
    Rcpp::List columns;
    Rcpp::CharacterVector names;
    for (const std::string& name : rows.front().names) {
        std::vector<FieldValue> column;
        for (const FieldValue& row : rows) {
            const FieldValue* member = row.member(name);
            column.push_back(member != nullptr ? *member : FieldValue());
        }
        if (intervalsOf(column)) {
            for (std::size_t end = 0; end < 2; ++end) {
                std::vector<FieldValue> bound;
                for (const FieldValue& value : column) {
                    bound.push_back(value.kind == Kind::LIST ? value.items[end] : FieldValue());
                }
                columns.push_back(vectorOf(bound));
                names.push_back(name + (end == 0 ? "_lower" : "_upper"));
            }
            continue;
        }
        columns.push_back(vectorOf(column));
        names.push_back(name);
    }
    columns.attr("names") = names;
    columns.attr("row.names") =
        Rcpp::IntegerVector::create(NA_INTEGER, -static_cast<int>(rows.size()));
    columns.attr("class") = "data.frame";
    return columns;
}

/// A list of equally long lists of numbers as a matrix, a row per list.
SEXP matrixOf(const std::vector<FieldValue>& rows) {
    const int rowCount = static_cast<int>(rows.size());
    const int columnCount = static_cast<int>(rows.front().items.size());
    Rcpp::NumericMatrix matrix(rowCount, columnCount);
    for (int r = 0; r < rowCount; ++r) {
        for (int c = 0; c < columnCount; ++c) {
            const FieldValue& cell =
                rows[static_cast<std::size_t>(r)].items[static_cast<std::size_t>(c)];
            matrix(r, c) = isNumber(cell) ? numberOf(cell) : NA_REAL;
        }
    }
    return matrix;
}

bool allOfKind(const std::vector<FieldValue>& items, Kind kind) {
    return std::all_of(items.begin(), items.end(),
                       [kind](const FieldValue& item) { return item.kind == kind; });
}

/// The R value of a field's value: objects as named lists, a list of
/// objects as a data frame, of lists as a matrix, of single values as a
/// vector; an empty list is an empty list.
SEXP rValueOf(const FieldValue& value) {
    if (value.kind == Kind::OBJECT) {
        Rcpp::List list;
        Rcpp::CharacterVector names;
        for (std::size_t i = 0; i < value.items.size(); ++i) {
            list.push_back(rValueOf(value.items[i]));
            names.push_back(value.names[i]);
        }
        list.attr("names") = names;
        return list;
    }
    if (value.kind != Kind::LIST) {
        return scalarOf(value);
    }
    const std::vector<FieldValue>& items = value.items;
    if (items.empty()) {
        return Rcpp::List();
    }
    if (allOfKind(items, Kind::OBJECT)) {
        return dataFrameOf(items);
    }
    if (allOfKind(items, Kind::LIST)) {
        // rows of numbers of one length are a matrix; others (the expected
        // cases or classification of every number of trials) a list
        bool rectangular = true;
        for (const FieldValue& row : items) {
            rectangular =
                rectangular && row.items.size() == items.front().items.size() &&
                std::all_of(row.items.begin(), row.items.end(), [](const FieldValue& cell) {
                    return isNumber(cell) || cell.kind == Kind::NONE;
                });
        }
        if (rectangular) {
            return matrixOf(items);
        }
        Rcpp::List list;
        for (const FieldValue& row : items) {
            list.push_back(rValueOf(row));
        }
        return list;
    }
    if (intervalsOf(items)) {
        // intervals, some none (a fixed value's): a row [lower, upper] each
        Rcpp::NumericMatrix matrix(static_cast<int>(items.size()), 2);
        for (std::size_t i = 0; i < items.size(); ++i) {
            for (std::size_t end = 0; end < 2; ++end) {
                matrix(static_cast<int>(i), static_cast<int>(end)) =
                    items[i].kind == Kind::LIST ? numberOf(items[i].items[end]) : NA_REAL;
            }
        }
        return matrix;
    }
    return vectorOf(items);
}

/// The covariances of all 2C parameters: the prevalences, then the
/// probabilities.
Rcpp::NumericMatrix covarianceOf(const FitRecord& record) {
    const int c = record.classes();
    Rcpp::NumericMatrix matrix(2 * c, 2 * c);
    const ParameterCovariance all = parameterCovariance(record.errors, c);
    for (int r = 1; r <= 2 * c; ++r) {
        for (int s = 1; s <= 2 * c; ++s) {
            matrix(r - 1, s - 1) = std::isnan(all.entry[r][s]) ? NA_REAL : all.entry[r][s];
        }
    }
    return matrix;
}

/// The name of a rater-specific model's parameter: prevalence_j, or
/// probability_j_RATER.
std::string raterParameterName(const RaterParameter& parameter, const DataSetRecord& data) {
    const std::string j = std::to_string(parameter.classIndex);
    if (parameter.rater == NO_RATER) {
        return "prevalence_" + j;
    }
    const auto r = static_cast<std::size_t>(parameter.rater);
    return "probability_" + j + "_" + (r < data.raterNames.size() ? data.raterNames[r] : "");
}

/// The covariance of a rater-specific model's free parameters off their
/// bounds (class C's prevalence, 1 less the others, not among them), named.
Rcpp::NumericMatrix raterCovarianceOf(const RaterRecord& raters, const DataSetRecord& data) {
    const std::size_t n = raters.errors.parameters.size();
    Rcpp::NumericMatrix matrix(static_cast<int>(n), static_cast<int>(n));
    Rcpp::CharacterVector labels;
    for (std::size_t a = 0; a < n; ++a) {
        labels.push_back(raterParameterName(raters.errors.parameters[a], data));
        for (std::size_t b = 0; b < n; ++b) {
            matrix(static_cast<int>(a), static_cast<int>(b)) =
                raters.errors.failed ? NA_REAL : raters.errors.covariance[a * n + b];
        }
    }
    matrix.attr("dimnames") = Rcpp::List::create(labels, labels);
    return matrix;
}

/// Every case's posterior of a rater-specific model (its rating pattern's):
/// a row per case, NA for a case without a rating.
Rcpp::NumericMatrix casePosteriorOf(const RaterRecord& raters, const DataSetRecord& data) {
    const RaterPatterns& patterns = *data.patterns;
    const std::vector<ClassWeights> posteriors =
        raterPosteriors(patterns, raters.design, raters.fit.estimates);
    const int classes = raters.design.classes;
    Rcpp::NumericMatrix matrix(static_cast<int>(patterns.patternOfCase.size()), classes);
    for (std::size_t i = 0; i < patterns.patternOfCase.size(); ++i) {
        const long pattern = patterns.patternOfCase[i];
        for (int j = 1; j <= classes; ++j) {
            matrix(static_cast<int>(i), j - 1) =
                pattern < 0 ? NA_REAL : posteriors[static_cast<std::size_t>(pattern)][j];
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
Rcpp::List modelList(const FitRecord& record, const DataSetRecord& data) {
    Rcpp::List model;
    Rcpp::CharacterVector names;
    Rcpp::List starts;
    Rcpp::CharacterVector startsNames;
    Rcpp::List bootstrap;
    Rcpp::CharacterVector bootstrapNames;
    Rcpp::List test;
    Rcpp::CharacterVector testNames;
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
            case FieldGroup::RATERS:
                if (hasGroup(record, FieldGroup::RATERS)) {
                    model.push_back(value);
                    names.push_back(field.name);
                }
                break;
            case FieldGroup::TEST:
                if (hasGroup(record, FieldGroup::TEST)) {
                    test.push_back(value);
                    testNames.push_back(field.name);
                }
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
    if (hasGroup(record, FieldGroup::TEST)) {
        test.attr("names") = testNames;
        add("equal_accuracy_test", test);
    }
    if (record.fitted() && record.model == ClassModel::RATERS && record.raters) {
        add("vcov", raterCovarianceOf(*record.raters, data));
        add("case_posterior", casePosteriorOf(*record.raters, data));
    } else if (record.fitted()) {
        add("vcov", covarianceOf(record));
        if (!ofCells(data)) {
            // the class components are over the scores of one N
            add("components", componentsOf(record, data.table));
        }
    }
    model.attr("names") = names;
    return model;
}

/// Fleiss' kappa of the data (or its standard error); NA without one.
double kappaOf(const DataSetRecord& data, bool standardError) {
    if (!data.kappa.available) {
        return NA_REAL;
    }
    return standardError ? data.kappa.standardError : data.kappa.kappa;
}

}  // namespace

// ---- Called from R ------------------------------------------------------

// The counts of scores 0..N by position; trials NULL or a number.
// [[Rcpp::export(name = ".talven_count_cells", rng = false)]]
Rcpp::List talvenCountCells(Rcpp::NumericVector counts,
                            Rcpp::Nullable<Rcpp::NumericVector> trials) {
    return cellsResult(countsData(valuesOf(counts), trialsOf(trials), R_NAMES));
}

// Counts labelled by their scores (a named vector, a table).
// [[Rcpp::export(name = ".talven_labelled_cells", rng = false)]]
Rcpp::List talvenLabelledCells(Rcpp::NumericVector scores, Rcpp::NumericVector counts,
                               Rcpp::Nullable<Rcpp::NumericVector> trials) {
    return cellsResult(
        labelledCountsData(valuesOf(scores), valuesOf(counts), trialsOf(trials), R_NAMES));
}

// [[Rcpp::export(name = ".talven_table_cells", rng = false)]]
Rcpp::List talvenTableCells(Rcpp::NumericVector trials, Rcpp::NumericVector positives,
                            Rcpp::NumericVector cases) {
    return cellsResult(tableData(valuesOf(trials), valuesOf(positives), valuesOf(cases), R_NAMES));
}

// The ratings are numbers, NA (NaN) for a rating not made, a row per case.
// [[Rcpp::export(name = ".talven_ratings_cells", rng = false)]]
Rcpp::List talvenRatingsCells(Rcpp::NumericMatrix ratings) {
    const long rows = ratings.nrow();
    return cellsResult(ratingsData(ratings.begin(), rows, ratings.ncol(), 1, rows, R_NAMES));
}

// The refusal of an option's value (a number), in the library's words; ""
// when it is within its limits. option: classes, trials, starts, seed,
// bootstrap or threads.
// [[Rcpp::export(name = ".talven_option_refusal", rng = false)]]
std::string talvenOptionRefusal(std::string option, double value) {
    return optionValueRefusal(option, value, std::isnan(value) ? "NA" : valueText(value));
}

// The library's limits and defaults, for the R code's checks of shapes.
// [[Rcpp::export(name = ".talven_limits", rng = false)]]
Rcpp::List talvenLimits() {
    return Rcpp::List::create(Rcpp::Named("classes") = static_cast<int>(MOST_CLASSES),
                              Rcpp::Named("trials") = static_cast<int>(MOST_TRIALS),
                              Rcpp::Named("starts") = DEFAULT_RANDOM_STARTS);
}

// cells and form: of a .talven_*_cells; constraints: a list of
// list(prevalence, probability), C values each with NA (or -1) for a free
// parameter. starts NULL: the library's default. threads 0: the processors
// available. progress NULL, or an R function(phase, done, total, each) told
// how far the analysis is.
// [[Rcpp::export(name = ".talven_analyse", rng = false)]]
Rcpp::List talvenAnalyse(Rcpp::List cells, std::string form, Rcpp::IntegerVector classes,
                         Rcpp::List constraints, Rcpp::Nullable<Rcpp::NumericVector> starts,
                         double seed, int bootstrap, int threads, SEXP progress,
                         Rcpp::IntegerVector positive,
                         Rcpp::Nullable<Rcpp::NumericVector> prevalence,
                         std::string model = "equal",
                         Rcpp::Nullable<Rcpp::NumericMatrix> ratings = R_NilValue,
                         Rcpp::CharacterVector raters = Rcpp::CharacterVector::create(),
                         Rcpp::Nullable<Rcpp::List> raterConstraintsGiven = R_NilValue) {
    const Rcpp::List raterConstraints =
        raterConstraintsGiven.isNull() ? Rcpp::List() : Rcpp::List(raterConstraintsGiven.get());
    AnalysisRequest request;
    request.positiveClasses.assign(positive.begin(), positive.end());
    if (prevalence.isNotNull()) {
        request.prevalence = Rcpp::NumericVector(prevalence.get())[0];
    }
    request.data.form = formNamed(form);
    request.data.cells = cellsOf(cells);
    if (!familyOfName(model, request.family)) {
        return Rcpp::List::create(Rcpp::Named("error") =
                                      "model: \"" + model + "\" is not equal, raters or both");
    }
    if (ratings.isNotNull()) {
        // the rater-specific model reads every case's own ratings
        const Rcpp::NumericMatrix matrix(ratings.get());
        const long rows = matrix.nrow();
        ArrayData rated = ratingsData(matrix.begin(), rows, matrix.ncol(), 1, rows, R_NAMES);
        if (rated.ok()) {
            request.data.ratings = std::move(rated.value.ratings);
            request.data.raters = rated.value.raters;
            request.data.cases = std::move(rated.value.cases);
            request.data.raterNames.assign(raters.begin(), raters.end());
        }
    }
    // a list of class-by-rater matrices, NA for a free probability
    for (R_xlen_t i = 0; i < raterConstraints.size(); ++i) {
        const Rcpp::NumericMatrix values = raterConstraints[i];
        RaterDesign design = raterDesign(values.nrow(), values.ncol());
        for (int j = 1; j <= values.nrow() && j <= MAX_CLASSES; ++j) {
            for (int r = 0; r < values.ncol() && r < MAX_RATERS; ++r) {
                const double value = values(j - 1, r);
                if (!std::isnan(value) && value != -1) {
                    if (value < 0 || value > 1) {
                        return Rcpp::List::create(Rcpp::Named("error") = refusalText(refusedAs(
                                                      RefusalKind::FIXED_VALUE_INVALID,
                                                      "rater_constraints", valueText(value))));
                    }
                    design.probabilityFixed[j][r] = true;
                    design.probabilityValue[j][r] = value;
                }
            }
        }
        request.raterConstraints.push_back(design);
    }
    request.classes.assign(classes.begin(), classes.end());
    for (R_xlen_t i = 0; i < constraints.size(); ++i) {
        const Rcpp::List values = constraints[i];
        const Rcpp::NumericVector prevalence = values["prevalence"];
        const Rcpp::NumericVector probability = values["probability"];
        const int c = static_cast<int>(prevalence.size());
        const FixedValuesDesign made =
            fixedValuesDesign(c, std::vector<double>(prevalence.begin(), prevalence.end()),
                              std::vector<double>(probability.begin(), probability.end()),
                              "constraints for " + std::to_string(c) + " classes");
        if (!made.ok()) {
            return Rcpp::List::create(Rcpp::Named("error") = refusalText(made.failure));
        }
        request.constraints.push_back(made.value);
    }
    if (starts.isNotNull()) {
        request.randomStarts = static_cast<int>(Rcpp::NumericVector(starts.get())[0]);
    }
    request.seed = static_cast<std::uint64_t>(seed);
    request.bootstrap = bootstrap;
    request.threads = threads;
    bool progressCut = false;
    request.stopRequested = [&progressCut] { return progressCut || interruptPending(); };
    if (!Rf_isNull(progress)) {
        request.progress = progressTo(progress, progressCut);
    }
    const AnalysisOutcome analysis = analyse(request, R_OPTIONS);
    if (!analysis.ok()) {
        return Rcpp::List::create(Rcpp::Named("error") = outcomeMessage(analysis),
                                  Rcpp::Named("interrupted") =
                                      analysis.failure.analysis.kind == FailureKind::INTERRUPTED);
    }
    const DataSetRecord& data = analysis.value;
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
                Rcpp::Named("trials") = data.trials->largestTrials, Rcpp::Named("groups") = groups,
                Rcpp::Named("cases") = dataCases(data),
                Rcpp::Named("fleiss_kappa") = kappaOf(data, false),
                Rcpp::Named("fleiss_kappa_se") = kappaOf(data, true)),
            Rcpp::Named("models") = models, Rcpp::Named("starts") = requestedStarts(request));
    }
    const ScoreTable& table = data.table;
    Rcpp::NumericVector counts(trialCount(table) + 1);
    for (int k = 0; k <= trialCount(table); ++k) {
        counts[k] = table.count[k];
    }
    return Rcpp::List::create(
        Rcpp::Named("data") = Rcpp::List::create(
            Rcpp::Named("trials") = trialCount(table), Rcpp::Named("counts") = counts,
            Rcpp::Named("cases") = table.totalCases,
            Rcpp::Named("fleiss_kappa") = kappaOf(data, false),
            Rcpp::Named("fleiss_kappa_se") = kappaOf(data, true)),
        Rcpp::Named("models") = models, Rcpp::Named("starts") = requestedStarts(request));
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
        groups.push_back(field.group == FieldGroup::MODEL       ? "model"
                         : field.group == FieldGroup::STARTS    ? "starts"
                         : field.group == FieldGroup::BOOTSTRAP ? "bootstrap"
                         : field.group == FieldGroup::RATERS    ? "raters"
                                                                : "test");
        columns.push_back(field.csvName);
    }
    return Rcpp::DataFrame::create(Rcpp::Named("field") = fields, Rcpp::Named("group") = groups,
                                   Rcpp::Named("column") = columns,
                                   Rcpp::Named("stringsAsFactors") = false);
}

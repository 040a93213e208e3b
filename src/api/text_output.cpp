#include "api/text_output.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>

#include "analysis/solution_checks.h"
#include "api/number_text.h"
#include "api/record_readers.h"
#include "api/rules_text.h"
#include "api/solution_warnings.h"
#include "api/text_escape.h"
#include "estimation/model_setup.h"
#include "statistics/exact_tail.h"

namespace {

/// One column of the model table: heading, cell, and whether it is
/// left-aligned (text) or right-aligned (numbers).
struct TextColumn {
    const char* heading;                                ///< the heading
    std::function<std::string(const FitRecord&)> cell;  ///< the cell of a model
    bool left = false;                                  ///< text, aligned left
};

/// A figure only a fitted model has, in at most width characters (see
/// fittedNumberText): the widths below keep each table within TEXT_WIDTH
/// whatever the size of the sample.
std::function<std::string(const FitRecord&)> figure(double (*read)(const FitRecord&), int decimals,
                                                    std::size_t width) {
    return [read, decimals, width](const FitRecord& model) {
        if (!model.fitted()) {
            return std::string();
        }
        // A figure beyond the range of a double (a Pearson chi-square of
        // cells expected below it) is not shown; a warning says why.
        const double value = read(model);
        return std::isfinite(value) ? fittedNumberText(value, decimals, width) : std::string("--");
    };
}

/// The p value of a chi-square of the model; none where df <= 0.
std::function<std::string(const FitRecord&)> pCell(double (*chiSquare)(const FitRecord&)) {
    return [chiSquare](const FitRecord& model) {
        const std::optional<double> p =
            exactFitTail(chiSquare(model), model.fit.statistics.degreesOfFreedom);
        return model.fitted() && p ? pValueText(*p) : "";
    };
}

double lrChiSquare(const FitRecord& model) {
    return model.fit.statistics.lrChiSquare;
}

double pearsonChiSquare(const FitRecord& model) {
    return model.fit.statistics.pearsonChiSquare;
}

std::string iterationsCell(const FitRecord& model) {
    const std::optional<long> passes = shownIterations(model);
    return passes ? std::to_string(*passes) : "";
}

/// The status in the table; an error's own text is written below it.
std::string statusCell(const FitRecord& model) {
    return model.status == ModelStatus::FAILED ? "error (below)" : statusText(model);
}

/// The columns of the fit table; a new figure is one more row here or in
/// criteriaColumns. At their widest (a status of 17 characters, every
/// figure at its width) the columns fill TEXT_WIDTH.
const std::vector<TextColumn>& fitColumns() {
    static const std::vector<TextColumn> columns = {
        {"C", [](const FitRecord& m) { return std::to_string(m.classes()); }},
        {"status", statusCell, true},
        {"log L", figure([](const FitRecord& m) { return m.fit.statistics.logLikelihood; }, 3, 9)},
        {"free",
         [](const FitRecord& m) {
             return m.fitted() ? std::to_string(freeParameterTotal(m.design)) : "";
         }},
        // Up to 500,500 for cells of every n from 1 to 1000.
        {"df", figure([](const FitRecord& m) { return m.fit.statistics.degreesOfFreedom; }, 0, 6)},
        {"LR chi2", figure(lrChiSquare, 3, 9)},
        {"p", pCell(lrChiSquare)},
        {"Pearson", figure(pearsonChiSquare, 3, 9)},
        {"p", pCell(pearsonChiSquare)},
    };
    return columns;
}

/// The EM passes of the usual start; empty when EM did not stop in time.
std::string emPassesCell(const FitRecord& model) {
    const std::optional<long>& passes = model.convergence.emPasses;
    return passes ? std::to_string(*passes) : "";
}

/// The columns of the table of information criteria, classification and
/// passes below the fit table: the classic fits' passes, or the EM passes
/// of the usual start beside the accelerated fits' evaluations.
std::vector<TextColumn> criteriaColumns(bool accelerated) {
    std::vector<TextColumn> columns = {
        {"C", [](const FitRecord& m) { return std::to_string(m.classes()); }},
        {"AIC", figure([](const FitRecord& m) { return m.criteria.aic; }, 1, 12)},
        {"SBC", figure([](const FitRecord& m) { return m.criteria.sbc; }, 1, 12)},
        {"aBIC", figure([](const FitRecord& m) { return m.criteria.abic; }, 1, 12)},
        {"CAIC", figure([](const FitRecord& m) { return m.criteria.caic; }, 1, 12)},
        {"entropy", figure([](const FitRecord& m) { return m.entropyR2; }, 4, 7)},
    };
    if (accelerated) {
        columns.push_back({"EM", emPassesCell});
        columns.push_back({"evals", iterationsCell});
    } else {
        columns.push_back({"iter", iterationsCell});
    }
    return columns;
}

std::string padded(const std::string& text, std::size_t width, bool left) {
    const std::string blanks(width > text.size() ? width - text.size() : 0, ' ');
    return left ? text + blanks : blanks + text;
}

/// A line within the text width: a longer one is broken at its last blank
/// that fits (or at the width when it has none), the rest indented by
/// `indent` blanks.
std::string line(std::string text, std::size_t indent = 2) {
    std::string lines;
    while (text.size() > TEXT_WIDTH) {
        std::size_t cut = text.rfind(' ', TEXT_WIDTH);
        if (cut == std::string::npos || cut <= indent) {
            cut = TEXT_WIDTH;
        }
        lines += text.substr(0, cut) + "\n";
        const std::size_t rest = text.find_first_not_of(' ', cut);
        text = std::string(indent, ' ') +
               (rest == std::string::npos ? std::string() : text.substr(rest));
    }
    return lines + text + "\n";
}

/// A small distance in two significant digits.
std::string twoDigits(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2g", value);
    return text;
}

/// The file and its title, escaped: either may hold bytes that would act on
/// the terminal the text is read on.
/// N, and of cells of several numbers of trials their range: "N = 12",
/// "N = 20 (2 to 20 trials)".
std::string trialsText(const DataFileRecord& data) {
    if (!ofCells(data)) {
        return "N = " + std::to_string(trialCount(data.table));
    }
    const TrialsTable& table = *data.trials;
    const std::string most = std::to_string(table.largestTrials);
    if (table.groups.size() <= 1) {
        return "N = " + most;
    }
    return "N = " + most + " (" + std::to_string(table.groups.front().trials) + " to " + most +
           " trials)";
}

std::string dataLine(const DataFileRecord& data) {
    const double cases = dataCases(data);
    return line(escapedText(data.file) + "  \"" + escapedText(data.title) + "\"  " +
                trialsText(data) +
                "  cases = " + fixedNumberText(cases, cases == std::trunc(cases) ? 0 : 2));
}

/// The table: each column as wide as its widest cell; the lowest SBC's row
/// marked with '*' in the first column. With `only`, the headings and that
/// model's row alone, as wide as in the whole table.
std::string modelTable(const std::vector<FitRecord>& models, const std::vector<TextColumn>& columns,
                       bool markBest, std::optional<std::size_t> only = std::nullopt) {
    std::vector<std::vector<std::string>> cells(models.size());
    std::vector<std::size_t> widths;
    for (const TextColumn& column : columns) {
        widths.push_back(std::string(column.heading).size());
    }
    for (std::size_t i = 0; i < models.size(); ++i) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            cells[i].push_back(columns[c].cell(models[i]));
            widths[c] = std::max(widths[c], cells[i][c].size());
        }
    }
    // Two blanks between columns, one when that is too wide (very large
    // samples have long figures).
    std::size_t total = 1;
    for (std::size_t width : widths) {
        total += width + 2;
    }
    const std::string gap = total - 2 > TEXT_WIDTH ? " " : "  ";
    auto row = [&](char mark, const std::vector<std::string>& texts) {
        std::string text(1, mark);
        for (std::size_t c = 0; c < columns.size(); ++c) {
            text += (c == 0 ? "" : gap) + padded(texts[c], widths[c], columns[c].left);
        }
        while (!text.empty() && text.back() == ' ') {
            text.pop_back();
        }
        return line(text);
    };
    std::vector<std::string> headings;
    for (const TextColumn& column : columns) {
        headings.push_back(column.heading);
    }
    std::string table = row(' ', headings);
    const int best = markBest ? lowestSbcModel(models) : -1;
    for (std::size_t i = 0; i < models.size(); ++i) {
        if (!only || *only == i) {
            table += row(static_cast<int>(i) == best ? '*' : ' ', cells[i]);
        }
    }
    return table;
}

/// The model whose text is asked for (its index among the models), or none
/// for the text of every model.
using Shown = std::optional<std::size_t>;

/// The models of the text: all, or the one asked for.
std::vector<FitRecord> shownModels(const std::vector<FitRecord>& models, const Shown& only) {
    if (!only) {
        return models;
    }
    return {models[*only]};
}

/// How to give a model of C classes the fixed values it needs.
std::string constraintsNote(int classes) {
    const std::string c = std::to_string(classes);
    return line(c + " classes need fixed values: -k " + c + "=FILE, a file of " +
                std::to_string(2 * classes) + " values");
}

/// The constraint file's form in one line, with where it is described.
constexpr const char* CONSTRAINT_FILE_NOTE =
    "  FILE: C prevalences, then C probabilities; -1 free, 0..1 fixed; man talven";

/// The notes below the table: the mark, the error of each failed model, and
/// how to give the fixed values a model needs.
std::string tableNotes(const std::vector<FitRecord>& models, const Shown& only) {
    std::string notes;
    if (lowestSbcModel(models) >= 0) {
        notes += line("* lowest SBC; Pearson: Pearson chi-square; p: its p value with df");
    }
    for (const FitRecord& model : shownModels(models, only)) {
        if (model.status == ModelStatus::FAILED) {
            notes += line(std::to_string(model.classes()) + " classes: " + statusText(model));
        }
        if (model.status == ModelStatus::NEEDS_CONSTRAINTS && model.model == ClassModel::RATERS) {
            const std::string c = std::to_string(model.classes());
            notes += line(c + " classes of raters are not identified (rank " +
                          std::to_string(model.raters->identification.rank) + " of " +
                          std::to_string(model.raters->identification.parameters) +
                          " parameters): -k " + c + "=FILE fixes raters' P(positive)");
        } else if (model.status == ModelStatus::NEEDS_CONSTRAINTS) {
            notes += constraintsNote(model.classes());
        }
    }
    const std::vector<FitRecord> shown = shownModels(models, only);
    if (std::any_of(shown.begin(), shown.end(), [](const FitRecord& model) {
            return model.status == ModelStatus::NEEDS_CONSTRAINTS &&
                   model.model == ClassModel::EQUAL;
        })) {
        notes += line(CONSTRAINT_FILE_NOTE);
    }
    if (std::any_of(shown.begin(), shown.end(), [](const FitRecord& model) {
            return model.status == ModelStatus::NEEDS_CONSTRAINTS &&
                   model.model == ClassModel::RATERS;
        })) {
        notes += line("  a rater FILE: lines of class, rater (name or number), P(positive)");
    }
    return notes;
}

/// The widest standard error of the estimates' columns: a larger one (a
/// flat likelihood gives any size) loses decimals or takes the exponent
/// form, so that the columns stay aligned.
constexpr std::size_t STANDARD_ERROR_WIDTH = 7;

/// What stands beside an estimate in place of its standard error.
enum class EstimateMark {
    NONE,      ///< its standard error, when there is one
    FIXED,     ///< fixed by the constraint file
    BOUND,     ///< on the boundary
    DERIVED,   ///< a prevalence derived from fixed or bound values
    NO_ERROR,  ///< a derived prevalence whose variance is below 0: "--"
};

std::string estimateText(double value, const std::optional<double>& se, EstimateMark mark) {
    switch (mark) {
        case EstimateMark::FIXED:
            return fixedNumberText(value, 4) + " fixed";
        case EstimateMark::BOUND:
            return fixedNumberText(value, 4) + " bound";
        case EstimateMark::DERIVED:
            return fixedNumberText(value, 4) + " derived";
        case EstimateMark::NO_ERROR:
            return fixedNumberText(value, 4) + " (--)";
        case EstimateMark::NONE:
            break;
    }
    return fixedNumberText(value, 4) +
           (se ? " (" + fittedNumberText(*se, 4, STANDARD_ERROR_WIDTH) + ")" : "");
}

EstimateMark markOf(bool isFixed, bool atBoundary) {
    return isFixed ? EstimateMark::FIXED : atBoundary ? EstimateMark::BOUND : EstimateMark::NONE;
}

/// The mark of class j's prevalence.
EstimateMark prevalenceMark(const FitRecord& model, int j) {
    // One class holds every case: its prevalence is 1 by definition, not an
    // estimate.
    const EstimateMark mark = markOf(model.classes() == 1 || prevalenceFixed(model, j),
                                     model.errors.prevalenceOnBoundary[j]);
    if (mark != EstimateMark::NONE || model.errors.failed) {
        return mark;
    }
    return model.errors.prevalenceDerived[j]            ? EstimateMark::DERIVED
           : dependentVarianceNegative(model.errors, j) ? EstimateMark::NO_ERROR
                                                        : EstimateMark::NONE;
}

std::string estimatesText(const FitRecord& model) {
    const int classes = model.classes();
    const char* heading = model.errors.failed ? ": estimates (standard errors failed)"
                          : standardErrorsUnreliable(model.errors)
                              ? ": estimates (standard errors unreliable)"
                              : ": estimates (standard errors)";
    std::string text =
        line(std::to_string(classes) + (classes == 1 ? " class" : " classes") + heading);
    // What the fit hides though it converged, each on a marked line.
    for (const SolutionWarning& warning : model.warnings) {
        text += line("! warning: " + warningText(warning), 4);
    }
    text += line("  class  prevalence         P(positive)");
    const Estimates& e = model.fit.estimates;
    for (int j = 1; j <= classes; ++j) {
        text += line("  " + padded(std::to_string(j), 5, false) + "  " +
                     padded(estimateText(e.prevalence[j], prevalenceError(model, j),
                                         prevalenceMark(model, j)),
                            17, true) +
                     "  " +
                     estimateText(e.positiveProbability[j], probabilityError(model, j),
                                  markOf(probabilityFixed(model, j),
                                         model.errors.probabilityOnBoundary[j])));
    }
    return text;
}

/// A figure of the starts, for the models fitted from many starts.
std::function<std::string(const FitRecord&)> startsFigure(
    std::function<std::string(const StartsSummary&)> cell) {
    return [cell](const FitRecord& model) { return model.starts ? cell(*model.starts) : ""; };
}

/// A bootstrap p value, for the models bootstrapped.
std::function<std::string(const FitRecord&)> bootstrapP(
    std::optional<double> BootstrapSummary::*member) {
    return [member](const FitRecord& model) {
        return model.bootstrap && (*model.bootstrap).*member
                   ? fixedNumberText(*((*model.bootstrap).*member), 4)
                   : std::string();
    };
}

/// The columns of the second table: the starts' figures with --starts (log L
/// to 6 decimals, so that a start 1e-6 or more below the best shows it), the
/// bootstrap p values with --bootstrap.
std::vector<TextColumn> repeatedFitColumns(bool starts, bool bootstrap) {
    std::vector<TextColumn> columns = {
        {"C", [](const FitRecord& m) { return std::to_string(m.classes()); }}};
    if (starts) {
        columns.push_back({"starts", startsFigure([](const StartsSummary& s) {
                               return std::to_string(s.random + 1 + s.fromFewerClasses);
                           })});
        columns.push_back({"at best", startsFigure([](const StartsSummary& s) {
                               return std::to_string(s.reachedBest);
                           })});
        columns.push_back({"best log L", startsFigure([](const StartsSummary& s) {
                               return fittedNumberText(s.bestLogLikelihood, 6, 14);
                           })});
        columns.push_back({"usual start", startsFigure([](const StartsSummary& s) {
                               return fittedNumberText(s.standardStartLogLikelihood, 6, 14) +
                                      (s.standardStartFallsShort ? " !" : "");
                           })});
        columns.push_back({"below best", startsFigure([](const StartsSummary& s) {
                               return twoDigits(s.standardStartDistance);
                           })});
    }
    if (bootstrap) {
        columns.push_back({"boot LR p", bootstrapP(&BootstrapSummary::lrP)});
        columns.push_back({"BLRT p", bootstrapP(&BootstrapSummary::blrtP)});
    }
    return columns;
}

/// With --starts or --bootstrap: their table, a warning for every model
/// whose usual start values ended below the best, and what the bootstrap
/// drew (or a warning that it could draw nothing).
std::string repeatedFitsText(const std::vector<FitRecord>& models, double totalCases, bool ofCells,
                             const Shown& only) {
    std::vector<FitRecord> shown;
    Shown row;  // the row of the model asked for among those shown
    bool starts = false;
    bool bootstrap = false;
    for (std::size_t i = 0; i < models.size(); ++i) {
        const FitRecord& model = models[i];
        if (model.starts || model.bootstrap) {
            if (only && *only == i) {
                row = shown.size();
            }
            shown.push_back(model);
        }
        starts = starts || model.starts.has_value();
        bootstrap = bootstrap || model.bootstrap.has_value();
    }
    if (shown.empty() || (only && !row)) {
        return "";
    }
    // Appended, not "\n" + ...: GCC 12 at -O3 warns falsely (-Wrestrict) on that form.
    std::string text = "\n";
    text += modelTable(shown, repeatedFitColumns(starts, bootstrap), false, row);
    if (starts) {
        text += line("at best: starts reaching the best log L; usual start: its log L, ! below");
    }
    const std::vector<FitRecord> told = shownModels(shown, row);
    for (const FitRecord& model : told) {
        // Only a distance the stop rule cannot explain is another maximum;
        // one within the slow rise it leaves is the same maximum.
        if (model.starts && model.starts->standardStartFallsShort) {
            const StartsSummary& starts = *model.starts;
            text += line(
                "! warning, " + std::to_string(model.classes()) + " classes: usual start " +
                fixedNumberText(starts.standardStartDistance, 6) + " below the best log L of " +
                std::to_string(starts.random + 1 + starts.fromFewerClasses) + " starts");
            // Accelerated fits end at their maxima: nothing is left to explain.
            text += line(model.convergence.method == FitMethod::ACCELERATED
                             ? "    both fits at their maxima: another maximum"
                             : "    more than the stop criterion explains (" +
                                   twoDigits(starts.explainedDistance) + "): another maximum");
        }
    }
    if (bootstrap) {
        const BootstrapSummary& b = *shown.front().bootstrap;
        if (!b.possible) {
            return text + line("! warning: no bootstrap, no p values: the counts sum to " +
                               shortestNumberText(totalCases) + ", below one case");
        }
        text += line("bootstrap: " + std::to_string(b.replicates) + " tables of " +
                     std::to_string(b.cases) + " cases drawn from each fitted model" +
                     (ofCells ? " (the cases of every number of trials kept" +
                                    std::string(b.casesRounded ? ", rounded)" : ")")
                      : b.casesRounded ? " (the total of the counts rounded)"
                                       : ""));
        text += line("  boot LR p: share with an LR chi2 at least the data's, (r + 1) / (B + 1)");
        text += line("  BLRT p: the same for 2 (log L of C - log L of C - 1), tables from C - 1");
        for (const FitRecord& model : told) {
            if (model.bootstrap && model.bootstrap->failedRefits() > 0) {
                text += line("  " + std::to_string(model.classes()) +
                             " classes: " + std::to_string(model.bootstrap->failedRefits()) +
                             " refits failed and are left out");
            }
            if (model.bootstrap && model.classes() > 1 && !model.bootstrap->blrtNote.empty()) {
                text += line("  " + std::to_string(model.classes()) +
                                 " classes: no BLRT p: " + model.bootstrap->blrtNote,
                             4);
            }
        }
    }
    return text;
}

/// The columns with the model's family after C, when rater-specific models
/// are among the rows.
std::vector<TextColumn> withModelColumn(std::vector<TextColumn> columns, bool raters) {
    if (raters) {
        columns.insert(
            columns.begin() + 1,
            TextColumn{"model",
                       [](const FitRecord& m) {
                           return std::string(m.model == ClassModel::RATERS ? "raters" : "equal");
                       },
                       true});
    }
    return columns;
}

/// A rater's heading in at most 8 characters: its name, or its number from
/// 1 when the names so cut would not tell every rater apart.
std::string raterHeading(const DataSetRecord& result, int r) {
    const auto cut = [&](std::size_t i) {
        const std::string name =
            i < result.raterNames.size() ? result.raterNames[i] : std::to_string(i + 1);
        return name.substr(0, 8);
    };
    for (std::size_t i = 0; i < result.raterNames.size(); ++i) {
        for (std::size_t k = i + 1; k < result.raterNames.size(); ++k) {
            if (cut(i) == cut(k)) {
                return std::to_string(r + 1);
            }
        }
    }
    return cut(static_cast<std::size_t>(r));
}

/// The rater-specific model of C classes: each class's prevalence and every
/// rater's P(positive), their standard errors below (in groups of raters
/// that fit the width), the test of equal accuracy and the largest
/// bivariate residual.
std::string raterEstimatesText(const FitRecord& model, const DataSetRecord& result) {
    const RaterRecord& raters = *model.raters;
    const int classes = raters.design.classes;
    const int count = raters.design.raters;
    std::string text =
        line(std::to_string(classes) + (classes == 1 ? " class" : " classes") +
             ", raters: P(positive) of each rater" +
             (raters.errors.failed ? " (standard errors failed)" : " (standard errors below)"));
    const auto cellOf = [&](int j, int r, bool error) {
        if (raters.design.probabilityFixed[j][r]) {
            return error ? std::string("fixed")
                         : fixedNumberText(raters.fit.estimates.probability[j][r], 4);
        }
        if (raters.errors.probabilityOnBound[j][r]) {
            return error ? std::string("bound")
                         : fixedNumberText(raters.fit.estimates.probability[j][r], 4);
        }
        if (error) {
            return raters.errors.failed ? std::string()
                                        : fittedNumberText(raters.errors.probability[j][r], 4, 8);
        }
        return fixedNumberText(raters.fit.estimates.probability[j][r], 4);
    };
    const int perLine = 6;
    for (int first = 0; first < count; first += perLine) {
        const int last = std::min(count, first + perLine);
        std::string heading = "  class  prevalence";
        for (int r = first; r < last; ++r) {
            heading += "  " + padded(raterHeading(result, r), 8, false);
        }
        text += line(heading);
        for (int pass = 0; pass < 2; ++pass) {
            for (int j = 1; j <= classes; ++j) {
                const double prevalence = raters.fit.estimates.prevalence[j];
                std::string row =
                    "  " + padded(pass == 0 ? std::to_string(j) : "", 5, false) + "  " +
                    padded(pass == 0 ? fixedNumberText(prevalence, 4)
                           : classes > 1 && !raters.errors.failed &&
                                   !raters.errors.prevalenceOnBound[j]
                               ? "(" + fittedNumberText(raters.errors.prevalence[j], 4, 8) + ")"
                               : "",
                           10, false);
                for (int r = first; r < last; ++r) {
                    const std::string cell = cellOf(j, r, pass == 1);
                    row +=
                        "  " + padded(pass == 1 && !cell.empty() && cell[0] != 'f' && cell[0] != 'b'
                                          ? "(" + cell + ")"
                                          : cell,
                                      8, false);
                }
                text += line(row);
            }
        }
    }
    const EqualAccuracyTest& test = raters.test;
    if (test.available) {
        std::string said = "equal accuracy: LR = " + fixedNumberText(test.lr, 3) + " on " +
                           std::to_string(test.degreesOfFreedom) + " df";
        if (test.p) {
            said += ", p = " + pValueText(*test.p);
        }
        if (test.bootstrapP) {
            said += ", bootstrap p = " + pValueText(*test.bootstrapP) + " (" +
                    std::to_string(test.replicates) + " tables)";
        }
        text += line(said);
    } else if (test.asked) {
        text += line("equal accuracy: no test (the equal-accuracy model of " +
                     std::to_string(classes) + " classes is not fitted, or not nested)");
    }
    const PairResidual* largest = nullptr;
    for (const PairResidual& pair : raters.residuals) {
        if (largest == nullptr || std::fabs(pair.residual) > std::fabs(largest->residual)) {
            largest = &pair;
        }
    }
    if (largest != nullptr) {
        text += line("largest bivariate residual: " + raterHeading(result, largest->first) +
                     " with " + raterHeading(result, largest->second) + ", " +
                     fixedNumberText(largest->residual, 2) + " (agreed " +
                     fixedNumberText(largest->observed, 0) + ", expected " +
                     fixedNumberText(largest->expected, 1) + ")");
    }
    return text;
}

/// The models as the tables show them: with rater-specific models among
/// them, every model's log likelihood and criteria of the rating patterns,
/// so that the rows compare.
std::vector<FitRecord> comparableModels(const DataSetRecord& result, bool raters) {
    // The text of the records reads none of the figures of every cell, the
    // figures in the users' terms (the rules' text reads the data's own
    // records) or the bootstrap's refits: the copies leave them out, so that
    // on cells of many numbers of trials they cost little.
    std::vector<FitRecord> models;
    models.reserve(result.models.size());
    for (const FitRecord& model : result.models) {
        FitRecord& copy = models.emplace_back(model);
        copy.cells.reset();
        copy.accuracy.reset();
        if (copy.bootstrap) {
            copy.bootstrap->refits = {};
        }
    }
    if (raters) {
        for (FitRecord& model : models) {
            model.criteria = reportedCriteria(model, result);
            model.fit.statistics.logLikelihood = reportedLogLikelihood(model, result);
        }
    }
    return models;
}

/// The text of the models after the data line: the fit table and its notes,
/// the criteria, the starts and the bootstrap, the estimates; of every model,
/// or of the one asked for (its rows of the tables, its notes, its estimates).
std::string recordText(const DataSetRecord& data, const Shown& only) {
    bool raters = false;
    for (const FitRecord& model : data.models) {
        raters = raters || model.model == ClassModel::RATERS;
    }
    const std::vector<FitRecord> models = comparableModels(data, raters);
    std::string text = modelTable(models, withModelColumn(fitColumns(), raters), true, only);
    text += tableNotes(models, only);
    // The criteria exist of the models with figures only.
    std::vector<FitRecord> fitted;
    Shown row;  // the row of the model asked for among the fitted
    for (std::size_t i = 0; i < models.size(); ++i) {
        if (models[i].fitted()) {
            if (only && *only == i) {
                row = fitted.size();
            }
            fitted.push_back(models[i]);
        }
    }
    if (!fitted.empty() && (!only || row)) {
        const bool accelerated = fitted.front().convergence.method == FitMethod::ACCELERATED;
        text += '\n';
        text +=
            modelTable(fitted, withModelColumn(criteriaColumns(accelerated), raters), true, row);
        if (accelerated) {
            text += line("entropy: entropy R2 of the classification; EM: EM passes of the usual");
            text += line("start; evals: evaluations of the accelerated fit shown");
        } else {
            text += line("entropy: entropy R2 of the classification; iter: EM passes");
        }
    }
    text += repeatedFitsText(models, dataCases(data), ofCells(data), only);
    for (const FitRecord& model : shownModels(models, only)) {
        if (model.fitted()) {
            text += '\n';
            text += model.model == ClassModel::RATERS && model.raters
                        ? raterEstimatesText(model, data)
                        : estimatesText(model);
        }
    }
    if (raters) {
        text += '\n';
        text += line("log L, AIC ...: of the rating patterns, for both models alike");
    }
    return text;
}

}  // namespace

std::string dataFileText(const DataFileRecord& result, const TextOptions& options) {
    if (result.error.failed()) {
        return line(dataFileFailureText(result.error));
    }
    std::string text = dataLine(result);
    // Rows of a ratings file without any rating are in no cell of the table.
    if (result.casesWithoutRating) {
        text += line("cases without a rating: " + std::to_string(*result.casesWithoutRating));
    }
    text += "\n";
    return text + recordText(result, std::nullopt) +
           rulesText(result.models, result.kappa, options.allRules);
}

std::string modelText(const DataSetRecord& data, std::size_t model) {
    // The whole text shows the rules of the lowest SBC (and the kappas) alone.
    const bool best = static_cast<int>(model) == lowestSbcModel(data.models);
    return recordText(data, model) +
           (best ? rulesText({data.models[model]}, data.kappa, false) : std::string());
}

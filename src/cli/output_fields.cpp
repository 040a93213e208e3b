/*
 * Builds the JSON value of each field of a model from its record and its data file, and lists the
 * fields in one table that modelFields() hands out. A row pairs its names with a plain function;
 * the longer ones, such as estimatesList(), stand above the table. The rows share a few gates that
 * give null: figure() when the model has no figures, ofFit() when it has no iterations to show,
 * ofStarts() and ofBootstrap() when that part of the record is absent. The table, built at the
 * first call, is the only state kept between calls.
 */
#include "cli/output_fields.h"

#include <cmath>

#include "analysis/solution_checks.h"
#include "cli/model_results.h"
#include "estimation/model_setup.h"
#include "statistics/exact_tail.h"

// JSON has no NaN or infinity. Making the null here gives a value that callers can test as null,
// where a stored NaN would still count as a number and only print as null.
JsonValue jsonNumber(double value) {
    return std::isfinite(value) ? JsonValue(value) : JsonValue(nullptr);
}

// Two cases end in null: no value at all, and a value that is NaN or infinite. The unwrapped
// double picks the overload above, so this does not call itself.
JsonValue jsonNumber(const std::optional<double>& value) {
    return value ? jsonNumber(*value) : JsonValue(nullptr);
}

namespace {

using Record = const FitRecord&;
/// The data file of the model: its table of scores and what its reader found.
using Table = const DataFileResult&;

/// A value only a model with figures has.
JsonValue figure(Record record, const JsonValue& value) {
    // The argument has already been worked out when this test runs, so the gate chooses what is
    // shown but does not stop the reading: what a caller passes is evaluated for an unfitted model
    // too. Work that must not happen then needs its own test of fitted() first, as in the cell
    // branches below.
    return record.fitted() ? value : JsonValue(nullptr);
}

/// A value of how the fit went, which a model the limit stopped has too.
JsonValue ofFit(Record record, const JsonValue& value) {
    // The iterations field rests on the same call, so the method, passes, evaluations, gradient
    // and ending of the fit are null whenever iterations is.
    return shownIterations(record) ? value : JsonValue(nullptr);
}

/// One class's estimates and their marks.
JsonValue classEstimates(Record record, int j) {
    const Estimates& estimates = record.fit.estimates;
    // nlohmann::json makes an object of this list because each element is a pair that starts with
    // a string; one element of another shape would turn the whole list into an array. j counts
    // from 1 and indexes the arrays directly. A standard error that is missing or not finite
    // becomes null while the estimate beside it stays.
    return {{"class", j},
            {"prevalence", jsonNumber(estimates.prevalence[j])},
            {"prevalence_se", jsonNumber(prevalenceError(record, j))},
            {"prevalence_fixed", prevalenceFixed(record, j)},
            {"probability", jsonNumber(estimates.positiveProbability[j])},
            {"probability_se", jsonNumber(probabilityError(record, j))},
            {"probability_fixed", probabilityFixed(record, j)},
            {"prevalence_at_boundary", record.errors.prevalenceOnBoundary[j]},
            {"prevalence_derived", record.errors.prevalenceDerived[j]},
            {"probability_at_boundary", record.errors.probabilityOnBoundary[j]}};
}

// The data file is not used, but the parameter has to be there: the function goes into the table
// as a ModelField::value pointer, which fixes the signature.
JsonValue estimatesList(Record record, Table) {
    // Started as an array because a default JsonValue is null, so a list that got no elements
    // would otherwise not come out as [].
    JsonValue list = JsonValue::array();
    for (int j = 1; j <= record.classes(); ++j) {
        list.push_back(classEstimates(record, j));
    }
    // The list is built first and then dropped when the model has no figures.
    return figure(record, list);
}

/// Of cells: a list per number of trials (in the order of the data's
/// groups) of what `cell` gives for each of its scores 0..n.
template <class Cell>
JsonValue perGroup(const TrialsTable& table, const Cell& cell) {
    // The result has one inner list per group, and their lengths differ with the trials. A group
    // of 2 trials whose firstGridCell is 5 asks for cells 5, 6 and 7, the scores 0, 1 and 2. This
    // relies on the cells of a group lying side by side in score order.
    JsonValue groups = JsonValue::array();
    for (const TrialsGroup& group : table.groups) {
        JsonValue list = JsonValue::array();
        for (int k = 0; k <= group.trials; ++k) {
            list.push_back(cell(group.firstGridCell + k));
        }
        // Appends the list as a single element, so the groups stay nested and are not run
        // together.
        groups.push_back(list);
    }
    return groups;
}

JsonValue expectedList(Record record, Table data) {
    // Data of cells give a list per group, other data one flat list over the scores. The same call
    // decides that data.trials may be dereferenced, so the test has to stay ahead of its use.
    if (ofCells(data)) {
        // Tested here and not left to figure(), since the lambda below reads through record.cells
        // for each cell and would do so before figure() could answer.
        if (!record.fitted() || !record.cells) {
            return JsonValue(nullptr);
        }
        return perGroup(*data.trials, [&](long cell) {
            return jsonNumber(record.cells->expected[static_cast<std::size_t>(cell)]);
        });
    }
    JsonValue list = JsonValue::array();
    // Both ends count: a table of 4 trials gives five entries, for the scores 0 to 4.
    for (int k = 0; k <= trialCount(data.table); ++k) {
        list.push_back(jsonNumber(expectedFrequency(record, data.table, k)));
    }
    return figure(record, list);
}

/// P(class | score): a row of classes 1..C per score 0..N.
JsonValue classificationRows(Record record, Table data) {
    if (ofCells(data)) {
        // Returns before the posteriors are computed, so they are not worked out from the
        // estimates of a model without figures.
        if (!record.fitted()) {
            return JsonValue(nullptr);
        }
        // Computed once for all cells; the lambda below only looks values up. It may hold
        // references because perGroup() calls it before returning and does not keep it.
        const CellPosteriors posteriors =
            cellPosteriors(*data.trials, record.classes(), record.fit.estimates);
        return perGroup(*data.trials, [&](long cell) {
            JsonValue row = JsonValue::array();
            // Classes count from 1 while the JSON row counts from 0, so class j ends up at
            // position j - 1 of its row.
            for (int j = 1; j <= record.classes(); ++j) {
                row.push_back(jsonNumber(posteriors.of(cell, j)));
            }
            return row;
        });
    }
    JsonValue rows = JsonValue::array();
    for (int k = 0; k <= trialCount(data.table); ++k) {
        JsonValue row = JsonValue::array();
        for (int j = 1; j <= record.classes(); ++j) {
            // Indexed by score first, then by class from 1; index 0 is a real score but not a
            // class.
            row.push_back(jsonNumber(record.classification.probability[k][j]));
        }
        rows.push_back(row);
    }
    return figure(record, rows);
}

/// The exact tail, to full double precision (not the report's series).
JsonValue tailProbability(Record record, double chiSquare) {
    // The Pearson and the likelihood ratio p values both come through here and differ only in the
    // statistic passed in: the degrees of freedom are the record's own in both cases.
    return figure(record,
                  jsonNumber(exactFitTail(chiSquare, record.fit.statistics.degreesOfFreedom)));
}

/// A field of the many starts, when the model has them.
template <class Read>
JsonValue ofStarts(Record record, const Read& read) {
    // Unlike figure(), this calls read only when the starts exist, so a reader may use its
    // argument freely. Both branches are made a JsonValue because the two sides of ?: need a
    // common type, whether read gives a bool, a count or a JSON value.
    return record.starts ? JsonValue(read(*record.starts)) : JsonValue(nullptr);
}

/// A field of the bootstrap, when the model has one.
template <class Read>
JsonValue ofBootstrap(Record record, const Read& read) {
    // Works as ofStarts() does. A summary that exists may still lack a single number; the
    // jsonNumber() inside the reader turns that into a null of its own.
    return record.bootstrap ? JsonValue(read(*record.bootstrap)) : JsonValue(nullptr);
}

}  // namespace

// The order of the documented schema; the CSV table has the fields that
// hold one value (and the warnings, joined in one cell). The CSV's columns
// keep their places: a new column of the model goes before warnings (which
// stands before standard_errors; a column of the data before
// standard_errors_note, so that the notes and warnings stay last), one of
// the starts before random_starts.
const std::vector<ModelField>& modelFields() {
    using G = FieldGroup;
    // Built at the first call and kept until the program ends, so the reference handed out stays
    // valid. The rows use lambdas without captures because only those convert to the plain
    // function pointer of ModelField; whatever a row needs must come from its two arguments. A row
    // with nullptr as its second name has no CSV column.
    static const std::vector<ModelField> fields = {
        {"classes", "classes", G::MODEL, [](Record r, Table) { return JsonValue(r.classes()); }},
        {"status", "status", G::MODEL, [](Record r, Table) { return JsonValue(statusText(r)); }},
        {"iterations", "iterations", G::MODEL,
         [](Record r, Table) {
             const std::optional<long> passes = shownIterations(r);
             return passes ? JsonValue(*passes) : JsonValue(nullptr);
         }},
        {"log_likelihood", "log_likelihood", G::MODEL,
         [](Record r, Table) { return figure(r, jsonNumber(r.fit.statistics.logLikelihood)); }},
        {"parameters", "parameters", G::MODEL,
         [](Record r, Table) { return figure(r, modelParameterCount(r.classes())); }},
        {"free_parameters", "free_parameters", G::MODEL,
         [](Record r, Table) { return figure(r, freeParameterTotal(r.design)); }},
        {"df", "df", G::MODEL,
         [](Record r, Table) { return figure(r, jsonNumber(r.fit.statistics.degreesOfFreedom)); }},
        {"pearson_chi_square", "pearson_chi_square", G::MODEL,
         [](Record r, Table) { return figure(r, jsonNumber(r.fit.statistics.pearsonChiSquare)); }},
        {"pearson_p", "pearson_p", G::MODEL,
         [](Record r, Table) { return tailProbability(r, r.fit.statistics.pearsonChiSquare); }},
        {"lr_chi_square", "lr_chi_square", G::MODEL,
         [](Record r, Table) { return figure(r, jsonNumber(r.fit.statistics.lrChiSquare)); }},
        {"lr_p", "lr_p", G::MODEL,
         [](Record r, Table) { return tailProbability(r, r.fit.statistics.lrChiSquare); }},
        {"null_lr_chi_square", "null_lr_chi_square", G::MODEL,
         [](Record r, Table) { return figure(r, jsonNumber(r.null.doubleNullLrChiSquare)); }},
        {"normed_fit_index", "normed_fit_index", G::MODEL,
         [](Record r, Table) { return figure(r, jsonNumber(r.null.doubleNormedFitIndex)); }},
        {"aic", "aic", G::MODEL,
         [](Record r, Table) { return figure(r, jsonNumber(r.criteria.aic)); }},
        {"sbc", "sbc", G::MODEL,
         [](Record r, Table) { return figure(r, jsonNumber(r.criteria.sbc)); }},
        {"abic", "abic", G::MODEL,
         [](Record r, Table) { return figure(r, jsonNumber(r.criteria.abic)); }},
        {"caic", "caic", G::MODEL,
         [](Record r, Table) { return figure(r, jsonNumber(r.criteria.caic)); }},
        {"entropy_r2", "entropy_r2", G::MODEL,
         [](Record r, Table) { return figure(r, jsonNumber(r.entropyR2)); }},
        {"cases_without_rating", "cases_without_rating", G::MODEL,
         [](Record, Table data) {
             // Belongs to the data file and not to the fit, so it skips figure() and is shown for
             // an unfitted model too. A count of 0 is written as 0; null means that there is no
             // count.
             return data.casesWithoutRating ? JsonValue(*data.casesWithoutRating)
                                            : JsonValue(nullptr);
         }},
        {"standard_errors_note", "standard_errors_note", G::MODEL,
         [](Record r, Table) {
             const std::optional<std::string> problem = standardErrorProblem(r.errors);
             // Null covers two cases, a model without figures and errors with no problem to tell;
             // the status field tells them apart.
             return r.fitted() && problem ? JsonValue(*problem) : JsonValue(nullptr);
         }},
        {"condition_number", "condition_number", G::MODEL,
         [](Record r, Table) {
             // All three conditions must hold before the stored number is shown. With
             // errors.parameters at 0, or errors.singular set, the field is null whatever
             // conditionNumber contains.
             return r.fitted() && r.errors.parameters > 0 && !r.errors.singular
                        ? jsonNumber(r.errors.conditionNumber)
                        : JsonValue(nullptr);
         }},
        {"method", "method", G::MODEL,
         [](Record r, Table) { return ofFit(r, methodText(r.convergence.method)); }},
        {"em_passes", "em_passes", G::MODEL,
         [](Record r, Table) {
             const std::optional<long>& passes = r.convergence.emPasses;
             // Null for either of two reasons: the fit has no iterations to show, or it has them
             // but emPasses is empty.
             return ofFit(r, passes ? JsonValue(*passes) : JsonValue(nullptr));
         }},
        {"evaluations", "evaluations", G::MODEL,
         [](Record r, Table) { return ofFit(r, r.convergence.evaluations); }},
        {"largest_gradient", "largest_gradient", G::MODEL,
         [](Record r, Table) { return ofFit(r, jsonNumber(r.convergence.largestGradient)); }},
        {"fit_end", "fit_end", G::MODEL,
         [](Record r, Table) { return ofFit(r, fitEndingText(r.convergence.ending)); }},
        {"standard_errors_method", "standard_errors_method", G::MODEL,
         [](Record r, Table) { return figure(r, standardErrorMethodText(r.errors.method)); }},
        {"warnings", "warnings", G::MODEL,
         [](Record r, Table) { return figure(r, JsonValue(r.warnings)); }},
        {"standard_errors", "standard_errors", G::MODEL,
         [](Record r, Table) {
             // The order decides: failed is tested first, so errors that are both failed and
             // unreliable are reported as "failed". "ok" is what remains, and an unfitted model
             // gets null instead of a word.
             return figure(r, r.errors.failed                      ? "failed"
                              : standardErrorsUnreliable(r.errors) ? "unreliable"
                                                                   : "ok");
         }},
        {"estimates", nullptr, G::MODEL, estimatesList},
        {"expected", nullptr, G::MODEL, expectedList},
        {"classification", nullptr, G::MODEL, classificationRows},
        {"standard_start_distance", "standard_start_distance", G::STARTS,
         [](Record r, Table) {
             return ofStarts(
                 r, [](const StartsSummary& s) { return jsonNumber(s.standardStartDistance); });
         }},
        {"standard_start_short", "standard_start_short", G::STARTS,
         [](Record r, Table) {
             return ofStarts(r, [](const StartsSummary& s) { return s.standardStartFallsShort; });
         }},
        {"from_fewer_classes", "starts_from_fewer_classes", G::STARTS,
         [](Record r, Table) {
             return ofStarts(r, [](const StartsSummary& s) { return s.fromFewerClasses; });
         }},
        {"random", "random_starts", G::STARTS,
         [](Record r, Table) {
             return ofStarts(r, [](const StartsSummary& s) { return s.random; });
         }},
        {"best_log_likelihood", "best_log_likelihood", G::STARTS,
         [](Record r, Table) {
             // fitFromManyStarts() takes this from the fit it kept. When the standard start comes
             // within SAME_MAXIMUM of the highest, that start is kept, so the number can lie
             // slightly below the highest one found.
             return ofStarts(
                 r, [](const StartsSummary& s) { return jsonNumber(s.bestLogLikelihood); });
         }},
        {"reached_best", "reached_best", G::STARTS,
         [](Record r, Table) {
             // The standard start is counted along with the random ones: with 20 random starts the
             // count can reach 21. Only fits ended by the stop criterion count.
             return ofStarts(r, [](const StartsSummary& s) { return s.reachedBest; });
         }},
        {"standard_start_log_likelihood", "standard_start_log_likelihood", G::STARTS,
         [](Record r, Table) {
             return ofStarts(r, [](const StartsSummary& s) {
                 return jsonNumber(s.standardStartLogLikelihood);
             });
         }},
        {"standard_start_is_best", "standard_start_is_best", G::STARTS,
         [](Record r, Table) {
             // Also true when no start ended by the stop criterion, because the standard start's
             // fit is then the one kept.
             return ofStarts(r, [](const StartsSummary& s) { return s.standardStartIsBest; });
         }},
        {"replicates", "bootstrap_replicates", G::BOOTSTRAP,
         [](Record r, Table) {
             // The number asked for, not the number that succeeded; the p values below divide by
             // the successful refits.
             return ofBootstrap(r, [](const BootstrapSummary& b) { return b.replicates; });
         }},
        {"cases", nullptr, G::BOOTSTRAP,
         [](Record r, Table) {
             // The total of the table rounded to a whole number, since a replicate draws whole
             // cases: a total of 99.6 gives 100, and cases_rounded is then true.
             return ofBootstrap(r, [](const BootstrapSummary& b) { return b.cases; });
         }},
        {"cases_rounded", nullptr, G::BOOTSTRAP,
         [](Record r, Table) {
             return ofBootstrap(r, [](const BootstrapSummary& b) { return b.casesRounded; });
         }},
        {"possible", nullptr, G::BOOTSTRAP,
         [](Record r, Table) {
             return ofBootstrap(r, [](const BootstrapSummary& b) { return b.possible; });
         }},
        {"failed_replicates", nullptr, G::BOOTSTRAP,
         [](Record r, Table) {
             return ofBootstrap(r, [](const BootstrapSummary& b) { return b.failedRefits(); });
         }},
        {"lr_p", "bootstrap_lr_p", G::BOOTSTRAP,
         [](Record r, Table) {
             // summarise() forms it as (r + 1) / (n + 1) over the n successful refits: 49 of 999
             // at least as extreme give 50 / 1000 = 0.05. The JSON key repeats lr_p of the MODEL
             // group without a clash, as it sits in the bootstrap object; the flat CSV needs the
             // longer name.
             return ofBootstrap(r, [](const BootstrapSummary& b) { return jsonNumber(b.lrP); });
         }},
        {"blrt_p", "bootstrap_blrt_p", G::BOOTSTRAP,
         [](Record r, Table) {
             // Stored with the larger model of each comparison: the value on the record of 3
             // classes compares 2 classes with 3.
             return ofBootstrap(r, [](const BootstrapSummary& b) { return jsonNumber(b.blrtP); });
         }},
        {"blrt_note", nullptr, G::BOOTSTRAP,
         [](Record r, Table) {
             return ofBootstrap(r, [](const BootstrapSummary& b) {
                 // An empty note is written as null, so a reader has one test for "nothing to
                 // say".
                 return b.blrtNote.empty() ? JsonValue(nullptr) : JsonValue(b.blrtNote);
             });
         }},
    };
    return fields;
}

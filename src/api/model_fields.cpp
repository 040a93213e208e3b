/*
 * Turns an analysed data set and its fitted models into trees of FieldValue that an output can
 * walk without knowing the records. One static table gives each model field its name, its CSV
 * column (null where it has none), its group and a function that reads its value from a FitRecord
 * and the DataSetRecord. modelValue walks that table in order, skips the groups a record lacks and
 * nests starts, bootstrap and test in objects of their own; dataValue builds the data's object by
 * hand. A figure that is absent or not finite becomes an empty FieldValue instead of being left
 * out, so the keys of a group stay the same however the fit ended. Nothing is fitted here, though
 * tail probabilities and the posteriors of cells are worked out at the time of reading.
 */
#include "api/model_fields.h"

#include <cmath>
#include <utility>

#include "analysis/solution_checks.h"
#include "api/accuracy_fields.h"
#include "api/record_readers.h"
#include "api/solution_warnings.h"
#include "estimation/model_setup.h"
#include "statistics/cell_statistics.h"
#include "statistics/exact_tail.h"

#ifndef TALVEN_VERSION
// Used when the build defines no version: the code still compiles, and talvenVersion() gives this
// word.
#define TALVEN_VERSION "unknown"
#endif

// The kind is set before any item goes in, so an empty list stays distinct from a default
// FieldValue, which stands for no value. The warnings of a fitted model rely on that difference.
FieldValue FieldValue::list() {
    FieldValue value;
    value.kind = Kind::LIST;
    return value;
}

// Members must go in through add(): push() would store an item without a name, and every later
// name would then pair with the wrong item.
FieldValue FieldValue::object() {
    FieldValue value;
    value.kind = Kind::OBJECT;
    return value;
}

// Takes the value by copy or by move, as the caller chooses; the local lists below are handed over
// with std::move so that whole subtrees are not copied.
void FieldValue::push(FieldValue value) {
    items.push_back(std::move(value));
}

// names[i] belongs to items[i], so both vectors must grow together, as they do here. A name
// already present is not looked for: adding it again keeps both entries, and member() then finds
// only the first.
void FieldValue::add(std::string name, FieldValue value) {
    names.push_back(std::move(name));
    items.push_back(std::move(value));
}

// A linear search in the order of adding. The pointer goes into items, so the next add() or push()
// may leave it dangling. A missing name gives null, and so does a value that is a list, since its
// names stay empty.
const FieldValue* FieldValue::member(const std::string& name) const {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) {
            return &items[i];
        }
    }
    return nullptr;
}

// NaN and both infinities become no value, so an output never has to write a number that formats
// such as JSON cannot hold. A true 0 stays a number.
FieldValue numberOrNone(double value) {
    return std::isfinite(value) ? FieldValue(value) : FieldValue();
}

// Two ways to no value: the optional is empty, or it holds a number that is not finite.
FieldValue numberOrNone(const std::optional<double>& value) {
    return value ? numberOrNone(*value) : FieldValue();
}

const char* talvenVersion() {
    return TALVEN_VERSION;
}

namespace {

using Record = const FitRecord&;
/// The data set of the model: its table of scores and what its reader found.
using Table = const DataSetRecord&;

/// A value only a model with figures has.
FieldValue figure(Record record, const FieldValue& value) {
    // The argument is worked out before this test, so callers read the record even when the model
    // was not fitted. Wherever such a read could fail, for example through an empty optional, the
    // caller must test first, as expectedList does for cells.
    return record.fitted() ? value : FieldValue();
}

/// A value of how the fit went, which a model the limit stopped has too.
FieldValue ofFit(Record record, const FieldValue& value) {
    // The test is whether shownIterations gives a count at all, not whether the count is above
    // zero: a fit that shows 0 passes still has its values shown.
    return shownIterations(record) ? value : FieldValue();
}

/// One class's estimates and their marks.
FieldValue classEstimates(Record record, int j) {
    // Classes count from 1 in these arrays, so j must be within 1..classes() and index 0 is not
    // used. The marks for fixed, boundary and derived values go beside the numbers so that a
    // reader can tell why an error may be absent.
    const Estimates& estimates = record.fit.estimates;
    FieldValue object = FieldValue::object();
    object.add("class", j);
    object.add("prevalence", numberOrNone(estimates.prevalence[j]));
    object.add("prevalence_se", numberOrNone(prevalenceError(record, j)));
    object.add("prevalence_fixed", prevalenceFixed(record, j));
    object.add("probability", numberOrNone(estimates.positiveProbability[j]));
    object.add("probability_se", numberOrNone(probabilityError(record, j)));
    object.add("probability_fixed", probabilityFixed(record, j));
    object.add("prevalence_at_boundary", record.errors.prevalenceOnBoundary[j]);
    object.add("prevalence_derived", record.errors.prevalenceDerived[j]);
    object.add("probability_at_boundary", record.errors.probabilityOnBoundary[j]);
    object.add("prevalence_ci", prevalenceInterval(record, j));
    object.add("probability_ci", probabilityInterval(record, j));
    object.add("prevalence_ci_method", prevalenceIntervalMethod(record, j));
    object.add("probability_ci_method", probabilityIntervalMethod(record, j));
    return object;
}

// The whole list is built first and dropped by figure() if the model was not fitted, so the field
// is then empty as a whole, not a list of empty classes. The unused second parameter gives the
// function the signature the field table needs.
FieldValue estimatesList(Record record, Table) {
    FieldValue list = FieldValue::list();
    for (int j = 1; j <= record.classes(); ++j) {
        list.push(classEstimates(record, j));
    }
    return figure(record, list);
}

/// Of cells: a list per number of trials (in the order of the data's
/// groups) of what `cell` gives for each of its scores 0..n.
template <class Cell>
FieldValue perGroup(const TrialsTable& table, const Cell& cell) {
    // The grid holds a group's n + 1 scores side by side, so firstGridCell + k is the place of
    // score k. Groups of 2 and 4 trials that start at cells 0 and 3 ask for cells 0, 1, 2 and then
    // 3 to 7, giving one list of three values and one of five.
    FieldValue groups = FieldValue::list();
    for (const TrialsGroup& group : table.groups) {
        FieldValue list = FieldValue::list();
        for (int k = 0; k <= group.trials; ++k) {
            list.push(cell(group.firstGridCell + k));
        }
        groups.push(list);
    }
    return groups;
}

// The shape depends on the data: one flat list over the scores 0..N for a score table, a list per
// number of trials for cells, and no value for a rater-specific model. A reader must know which
// form of data it has before it indexes the result.
FieldValue expectedList(Record record, Table data) {
    if (record.model == ClassModel::RATERS) {
        return FieldValue();  // its expected cases are those of its patterns
    }
    if (ofCells(data)) {
        // Tested here and not through figure(), because the lambda below dereferences record.cells
        // and would run before figure() could discard the result.
        if (!record.fitted() || !record.cells) {
            return FieldValue();
        }
        return perGroup(*data.trials, [&](long cell) {
            return numberOrNone(record.cells->expected[static_cast<std::size_t>(cell)]);
        });
    }
    // A score table with N trials gives N + 1 entries, the score 0 included.
    FieldValue list = FieldValue::list();
    for (int k = 0; k <= trialCount(data.table); ++k) {
        list.push(numberOrNone(expectedFrequency(record, data.table, k)));
    }
    return figure(record, list);
}

/// P(class | score): a row of classes 1..C per score 0..N.
FieldValue classificationRows(Record record, Table data) {
    if (record.model == ClassModel::RATERS) {
        return FieldValue();  // its posteriors are those of its patterns (--posterior)
    }
    if (ofCells(data)) {
        // Returns before cellPosteriors, so no posteriors are worked out from the estimates of a
        // model that was not fitted.
        if (!record.fitted()) {
            return FieldValue();
        }
        // Worked out once for all cells; the lambda then only looks values up. Moving the call
        // into the lambda would repeat the whole calculation for every score.
        const CellPosteriors posteriors =
            cellPosteriors(*data.trials, record.classes(), record.fit.estimates);
        return perGroup(*data.trials, [&](long cell) {
            FieldValue row = FieldValue::list();
            for (int j = 1; j <= record.classes(); ++j) {
                row.push(numberOrNone(posteriors.of(cell, j)));
            }
            return row;
        });
    }
    // The table's posteriors are already in the record, indexed by score from 0 and by class from
    // 1. The row for score k therefore puts class 1 at position 0.
    FieldValue rows = FieldValue::list();
    for (int k = 0; k <= trialCount(data.table); ++k) {
        FieldValue row = FieldValue::list();
        for (int j = 1; j <= record.classes(); ++j) {
            row.push(numberOrNone(record.classification.probability[k][j]));
        }
        rows.push(row);
    }
    return figure(record, rows);
}

/// The exact tail, to full double precision (not the report's series).
FieldValue tailProbability(Record record, double chiSquare) {
    // Both chi-squares of a model are judged on the same degrees of freedom, those of its fit. A
    // tail that comes out as NaN, as for a test that is not defined, ends as no value.
    return figure(record,
                  numberOrNone(exactFitTail(chiSquare, record.fit.statistics.degreesOfFreedom)));
}

/// A field of the many starts, when the model has them.
template <class Read>
FieldValue ofStarts(Record record, const Read& read) {
    // The reader runs only when the summary exists, so it may use its argument freely. Whatever it
    // returns, a flag, a count or a ready FieldValue, is brought to FieldValue here, which lets
    // the table's lambdas return plain members.
    return record.starts ? FieldValue(read(*record.starts)) : FieldValue();
}

/// A field of the bootstrap, when the model has one.
template <class Read>
FieldValue ofBootstrap(Record record, const Read& read) {
    // Works as ofStarts does: with no bootstrap the reader is not called at all.
    return record.bootstrap ? FieldValue(read(*record.bootstrap)) : FieldValue();
}

/// The rater-specific model's record, when the model is one.
const RaterRecord* ratersOf(Record record) {
    // Points into the record, so it must not outlive it. It does not ask whether the model was
    // fitted: names, fixed marks and the information rank can thus be shown for a model that has
    // no estimates.
    return record.model == ClassModel::RATERS && record.raters ? &*record.raters : nullptr;
}

/// A value only a fitted rater-specific model has.
template <class Read>
FieldValue ofRaters(Record record, const Read& read) {
    // The pointer is tested before it is used, and fitted() is asked on top of ratersOf(). Fields
    // that come from the design alone should call ratersOf() directly, or they would vanish for a
    // model that was not fitted.
    const RaterRecord* raters = ratersOf(record);
    return raters != nullptr && record.fitted() ? FieldValue(read(*raters)) : FieldValue();
}

/// A row of classes 1..C, each a row of raters: the value of every rater in
/// every class.
template <class Cell>
FieldValue classByRater(const RaterRecord& raters, const Cell& cell) {
    // Classes count from 1 and raters from 0, and the cell function gets both that way. Two
    // classes and three raters call it with (1,0), (1,1), (1,2), (2,0), (2,1), (2,2) and give two
    // rows of three.
    FieldValue rows = FieldValue::list();
    for (int j = 1; j <= raters.design.classes; ++j) {
        FieldValue row = FieldValue::list();
        for (int r = 0; r < raters.design.raters; ++r) {
            row.push(cell(j, r));
        }
        rows.push(std::move(row));
    }
    return rows;
}

// The order of this list is that of the raters inside every row classByRater makes, so a reader
// can match values to names by position.
FieldValue raterNamesValue(Record record, Table data) {
    const RaterRecord* raters = ratersOf(record);
    if (raters == nullptr) {
        return FieldValue();
    }
    FieldValue names = FieldValue::list();
    for (int r = 0; r < raters->design.raters; ++r) {
        // A rater with no name in the data goes by its number counted from 1: with two names and
        // three raters, the third is "3". The bound is checked for each rater, so a short or empty
        // list of names is never read past its end.
        names.push(static_cast<std::size_t>(r) < data.raterNames.size()
                       ? FieldValue(data.raterNames[static_cast<std::size_t>(r)])
                       : FieldValue(std::to_string(r + 1)));
    }
    return names;
}

/// A rater's error, none on a bound, for a fixed value or when the errors
/// failed.
FieldValue raterError(const RaterRecord& raters, int j, int r) {
    // Returning no value keeps whatever number is stored for such a rater out of the output, where
    // a 0 would read as an exact estimate. All three causes look alike here; rater_fixed and
    // rater_at_boundary tell two of them apart.
    if (raters.errors.failed || raters.errors.probabilityOnBound[j][r] ||
        raters.design.probabilityFixed[j][r]) {
        return FieldValue();
    }
    return numberOrNone(raters.errors.probability[j][r]);
}

/// For two classes: each rater's sensitivity (P(positive) in the class of
/// the higher mean P(positive), the positive one) and specificity (1 -
/// P(positive) in the other), with their errors and intervals.
FieldValue accuracyValue(const RaterRecord& raters, Table data) {
    // Sensitivity and specificity need one positive and one negative class, so any other number of
    // classes gives no value.
    if (raters.design.classes != 2) {
        return FieldValue();
    }
    const int positive = raters.intervals.positiveClass;
    // The classes are numbered 1 and 2, so 3 less one of them is the other: 3 - 1 = 2 and 3 - 2 =
    // 1. This holds only because of the test for two classes above.
    const int negative = 3 - positive;
    FieldValue object = FieldValue::object();
    object.add("positive_class", positive);
    FieldValue list = FieldValue::list();
    for (int r = 0; r < raters.design.raters; ++r) {
        FieldValue rater = FieldValue::object();
        rater.add("rater", static_cast<std::size_t>(r) < data.raterNames.size()
                               ? FieldValue(data.raterNames[static_cast<std::size_t>(r)])
                               : FieldValue(std::to_string(r + 1)));
        rater.add("sensitivity", numberOrNone(raters.fit.estimates.probability[positive][r]));
        rater.add("sensitivity_se", raterError(raters, positive, r));
        rater.add("sensitivity_ci", intervalValue(raters.intervals.sensitivity[r]));
        // The estimate is of a positive rating, so it is turned round for the negative class: a
        // probability of 0.1 there is a specificity of 0.9.
        rater.add("specificity", numberOrNone(1 - raters.fit.estimates.probability[negative][r]));
        // Taking a value from 1 does not change its standard error, so the error of the class's
        // probability serves as it is.
        rater.add("specificity_se", raterError(raters, negative, r));
        // Given as stored, with no turning round here, unlike the estimate two lines up:
        // intervals.specificity must already be on the scale of specificity.
        rater.add("specificity_ci", intervalValue(raters.intervals.specificity[r]));
        list.push(std::move(rater));
    }
    object.add("raters", std::move(list));
    return object;
}

// One entry per pair, in the order of the record's residuals. The pair is written by the raters'
// names and not by their indices, so it can be read without the list of raters.
FieldValue residualsValue(const RaterRecord& raters, Table data) {
    FieldValue list = FieldValue::list();
    const auto name = [&](int r) {
        return static_cast<std::size_t>(r) < data.raterNames.size()
                   ? FieldValue(data.raterNames[static_cast<std::size_t>(r)])
                   : FieldValue(std::to_string(r + 1));
    };
    for (const PairResidual& pair : raters.residuals) {
        FieldValue entry = FieldValue::object();
        // The lambda is called on the spot, which builds the list of two names in the middle of
        // the add() call. pair.first and pair.second are indices from 0, as name() expects.
        entry.add("raters", [&] {
            FieldValue two = FieldValue::list();
            two.push(name(pair.first));
            two.push(name(pair.second));
            return two;
        }());
        entry.add("cases", numberOrNone(pair.cases));
        entry.add("observed", numberOrNone(pair.observed));
        entry.add("expected", numberOrNone(pair.expected));
        entry.add("residual", numberOrNone(pair.residual));
        list.push(std::move(entry));
    }
    return list;
}

/// Every observed rating pattern: its ratings (0, 1 or null for missing,
/// rater by rater), observed and expected cases.
FieldValue patternsValue(const RaterRecord& raters, Table data) {
    FieldValue list = FieldValue::list();
    // Without patterns the field is an empty list and not an empty value, unlike most absent
    // fields here.
    if (!data.patterns) {
        return list;
    }
    // The index p serves two arrays: expectedCases[p] belongs to patterns[p]. Sorting or filtering
    // either one alone would put expected cases beside the wrong pattern.
    for (std::size_t p = 0; p < data.patterns->patterns.size(); ++p) {
        const RatingPattern& pattern = data.patterns->patterns[p];
        FieldValue ratings = FieldValue::list();
        for (int r = 0; r < raters.design.raters; ++r) {
            // Bit r of observed says whether rater r gave a rating, and bit r of positive what it
            // was; positive is read only where observed is set. With three raters, observed 101
            // and positive 100 in binary, rater 0 gives 0, rater 1 gives no value and rater 2
            // gives 1.
            ratings.push(((pattern.observed >> r) & 1u) == 0
                             ? FieldValue()
                             : FieldValue(int((pattern.positive >> r) & 1u)));
        }
        FieldValue entry = FieldValue::object();
        entry.add("ratings", std::move(ratings));
        entry.add("observed", numberOrNone(pattern.cases));
        // A pattern beyond the end of expectedCases keeps its observed cases and gets no expected
        // value.
        entry.add("expected", p < raters.expectedCases.size()
                                  ? numberOrNone(raters.expectedCases[p])
                                  : FieldValue());
        list.push(std::move(entry));
    }
    return list;
}

/// A field of the test of equal accuracy, when it was made.
template <class Read>
FieldValue ofTest(Record record, const Read& read) {
    // A test can be asked for and still not be available. hasGroup() goes by the first and this by
    // the second, so the test's object is then present with empty fields.
    const RaterRecord* raters = ratersOf(record);
    return raters != nullptr && raters->test.available ? FieldValue(read(raters->test))
                                                       : FieldValue();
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
    // Built once, on the first call, and shared from then on; the language makes that first call
    // safe between threads. The lambdas capture nothing and depend only on their arguments. Names
    // may repeat across groups that go to different objects (lr_p, df and replicates do), but the
    // CSV is one flat table, so its column names must be unique.
    static const std::vector<ModelField> fields = {
        {"classes", "classes", G::MODEL, [](Record r, Table) { return FieldValue(r.classes()); }},
        {"status", "status", G::MODEL, [](Record r, Table) { return FieldValue(statusText(r)); }},
        {"iterations", "iterations", G::MODEL,
         [](Record r, Table) {
             const std::optional<long> passes = shownIterations(r);
             return passes ? FieldValue(*passes) : FieldValue();
         }},
        {"log_likelihood", "log_likelihood", G::MODEL,
         [](Record r, Table data) {
             return figure(r, numberOrNone(reportedLogLikelihood(r, data)));
         }},
        {"parameters", "parameters", G::MODEL,
         [](Record r, Table) {
             const RaterRecord* raters = ratersOf(r);
             // Each class has one probability per rater and one prevalence, and the prevalences
             // sum to 1, which takes one away. Two classes and three raters give 2 * (3 + 1) - 1 =
             // 7. Fixed values are not taken off here; free_parameters is the field for that.
             return figure(r, raters != nullptr
                                  ? raters->design.classes * (raters->design.raters + 1) - 1
                                  : modelParameterCount(r.classes()));
         }},
        {"free_parameters", "free_parameters", G::MODEL,
         [](Record r, Table) { return figure(r, freeParameterTotal(r.design)); }},
        {"df", "df", G::MODEL,
         [](Record r, Table) {
             return figure(r, numberOrNone(r.fit.statistics.degreesOfFreedom));
         }},
        {"pearson_chi_square", "pearson_chi_square", G::MODEL,
         [](Record r, Table) {
             return figure(r, numberOrNone(r.fit.statistics.pearsonChiSquare));
         }},
        {"pearson_p", "pearson_p", G::MODEL,
         [](Record r, Table) { return tailProbability(r, r.fit.statistics.pearsonChiSquare); }},
        {"lr_chi_square", "lr_chi_square", G::MODEL,
         [](Record r, Table) { return figure(r, numberOrNone(r.fit.statistics.lrChiSquare)); }},
        {"lr_p", "lr_p", G::MODEL,
         [](Record r, Table) { return tailProbability(r, r.fit.statistics.lrChiSquare); }},
        {"null_lr_chi_square", "null_lr_chi_square", G::MODEL,
         [](Record r, Table) {
             // Kept to the equal-accuracy family; a rater-specific model still has the key and the
             // column, with no value in them.
             return r.model == ClassModel::EQUAL
                        ? figure(r, numberOrNone(r.null.doubleNullLrChiSquare))
                        : FieldValue();
         }},
        {"normed_fit_index", "normed_fit_index", G::MODEL,
         [](Record r, Table) { return figure(r, numberOrNone(r.null.doubleNormedFitIndex)); }},
        {"aic", "aic", G::MODEL,
         [](Record r, Table data) {
             // The criteria rest on the same log likelihood as log_likelihood above, so for
             // ratings they compare across the two families. This and the next three fields each
             // call reportedCriteria and take one member of it.
             return figure(r, numberOrNone(reportedCriteria(r, data).aic));
         }},
        {"sbc", "sbc", G::MODEL,
         [](Record r, Table data) {
             return figure(r, numberOrNone(reportedCriteria(r, data).sbc));
         }},
        {"abic", "abic", G::MODEL,
         [](Record r, Table data) {
             return figure(r, numberOrNone(reportedCriteria(r, data).abic));
         }},
        {"caic", "caic", G::MODEL,
         [](Record r, Table data) {
             return figure(r, numberOrNone(reportedCriteria(r, data).caic));
         }},
        {"entropy_r2", "entropy_r2", G::MODEL,
         [](Record r, Table) { return figure(r, numberOrNone(r.entropyR2)); }},
        {"cases_without_rating", "cases_without_rating", G::MODEL,
         [](Record, Table data) {
             // A figure of the data, repeated for every model and shown even for one that was not
             // fitted. A 0 means ratings with no empty row; no value means that the data did not
             // come as ratings.
             return data.casesWithoutRating ? FieldValue(*data.casesWithoutRating) : FieldValue();
         }},
        {"standard_errors_note", "standard_errors_note", G::MODEL,
         [](Record r, Table) {
             const std::optional<SolutionWarning> problem = standardErrorProblem(r.errors);
             return r.fitted() && problem ? FieldValue(warningText(*problem)) : FieldValue();
         }},
        {"condition_number", "condition_number", G::MODEL,
         [](Record r, Table) {
             // With no parameters there is no information matrix to have a condition number, and a
             // singular one has no finite one, so both are left empty before the stored number is
             // read.
             return r.fitted() && r.errors.parameters > 0 && !r.errors.singular
                        ? numberOrNone(r.errors.conditionNumber)
                        : FieldValue();
         }},
        {"method", "method", G::MODEL,
         [](Record r, Table) { return ofFit(r, methodText(r.convergence.method)); }},
        {"em_passes", "em_passes", G::MODEL,
         [](Record r, Table) {
             // No value here has two possible causes: the record shows nothing of how the fit
             // went, or emPasses is unset. A count of 0 is shown as 0.
             const std::optional<long>& passes = r.convergence.emPasses;
             return ofFit(r, passes ? FieldValue(*passes) : FieldValue());
         }},
        {"evaluations", "evaluations", G::MODEL,
         [](Record r, Table) { return ofFit(r, r.convergence.evaluations); }},
        {"largest_gradient", "largest_gradient", G::MODEL,
         [](Record r, Table) { return ofFit(r, numberOrNone(r.convergence.largestGradient)); }},
        {"fit_end", "fit_end", G::MODEL,
         [](Record r, Table) { return ofFit(r, fitEndingText(r.convergence.ending)); }},
        {"model", "model", G::MODEL,
         [](Record r, Table) {
             return FieldValue(r.model == ClassModel::RATERS ? "raters" : "equal");
         }},
        {"score_log_likelihood", "score_log_likelihood", G::MODEL,
         [](Record r, Table) {
             // The log likelihood of the scores themselves. For ratings it exceeds log_likelihood
             // by patternLogOffset, the sum of ln C(n, k) over the rated cases: a single case with
             // 2 positive ratings of 4 accounts for ln 6, about 1.79.
             return r.model == ClassModel::EQUAL
                        ? figure(r, numberOrNone(r.fit.statistics.logLikelihood))
                        : FieldValue();
         }},
        {"icl", "icl", G::MODEL, [](Record r, Table) { return iclValue(r); }},
        {"model_kappa", "model_kappa", G::MODEL,
         [](Record r, Table) { return modelKappaValue(r); }},
        {"model_kappa_ci", nullptr, G::MODEL,
         [](Record r, Table) { return modelKappaInterval(r); }},
        {"positive_classes", nullptr, G::MODEL,
         [](Record r, Table) { return positiveClassesValue(r); }},
        {"rules_note", "rules_note", G::MODEL, [](Record r, Table) { return rulesNoteValue(r); }},
        {"standard_errors_method", "standard_errors_method", G::MODEL,
         [](Record r, Table) { return figure(r, standardErrorMethodText(r.errors.method)); }},
        {"warnings", "warnings", G::MODEL,
         [](Record r, Table) {
             // A fitted model without warnings gives an empty list, one that was not fitted gives
             // no value: "nothing to warn of" and "nothing to judge" stay apart.
             FieldValue warnings = FieldValue::list();
             for (const SolutionWarning& warning : r.warnings) {
                 warnings.push(warningText(warning));
             }
             return figure(r, warnings);
         }},
        {"warning_codes", nullptr, G::MODEL,
         [](Record r, Table) {
             FieldValue codes = FieldValue::list();
             for (const std::string& code : warningCodes(r.warnings)) {
                 codes.push(code);
             }
             return figure(r, codes);
         }},
        {"standard_errors", "standard_errors", G::MODEL,
         [](Record r, Table) {
             // The order matters: failure is asked first, so "unreliable" is said only of errors
             // that were obtained.
             return figure(r, r.errors.failed                      ? "failed"
                              : standardErrorsUnreliable(r.errors) ? "unreliable"
                                                                   : "ok");
         }},
        {"estimates", nullptr, G::MODEL, estimatesList},
        {"expected", nullptr, G::MODEL, expectedList},
        {"classification", nullptr, G::MODEL, classificationRows},
        {"average_posterior", nullptr, G::MODEL,
         [](Record r, Table) { return averagePosteriorValue(r); }},
        {"classification_table", nullptr, G::MODEL,
         [](Record r, Table) { return classificationTableValue(r); }},
        {"rules_prevalence", nullptr, G::MODEL,
         [](Record r, Table) { return rulesPrevalenceValue(r); }},
        {"rules_prevalence_ci", nullptr, G::MODEL,
         [](Record r, Table) { return rulesPrevalenceInterval(r); }},
        {"decision_rules", nullptr, G::MODEL,
         [](Record r, Table) { return decisionRulesValue(r); }},
        {"standard_start_distance", "standard_start_distance", G::STARTS,
         [](Record r, Table) {
             return ofStarts(
                 r, [](const StartsSummary& s) { return numberOrNone(s.standardStartDistance); });
         }},
        {"standard_start_short", "standard_start_short", G::STARTS,
         [](Record r, Table) {
             return ofStarts(r, [](const StartsSummary& s) { return s.standardStartFallsShort; });
         }},
        {"from_fewer_classes", "starts_from_fewer_classes", G::STARTS,
         [](Record r, Table) {
             // The name is short inside the starts object, but the flat CSV has no such object
             // around it, so the column carries the prefix itself.
             return ofStarts(r, [](const StartsSummary& s) { return s.fromFewerClasses; });
         }},
        {"random", "random_starts", G::STARTS,
         [](Record r, Table) {
             return ofStarts(r, [](const StartsSummary& s) { return s.random; });
         }},
        {"best_log_likelihood", "best_log_likelihood", G::STARTS,
         [](Record r, Table) {
             return ofStarts(
                 r, [](const StartsSummary& s) { return numberOrNone(s.bestLogLikelihood); });
         }},
        {"reached_best", "reached_best", G::STARTS,
         [](Record r, Table) {
             return ofStarts(r, [](const StartsSummary& s) { return s.reachedBest; });
         }},
        {"standard_start_log_likelihood", "standard_start_log_likelihood", G::STARTS,
         [](Record r, Table) {
             return ofStarts(r, [](const StartsSummary& s) {
                 return numberOrNone(s.standardStartLogLikelihood);
             });
         }},
        {"standard_start_is_best", "standard_start_is_best", G::STARTS,
         [](Record r, Table) {
             return ofStarts(r, [](const StartsSummary& s) { return s.standardStartIsBest; });
         }},
        {"replicates", "bootstrap_replicates", G::BOOTSTRAP,
         [](Record r, Table) {
             return ofBootstrap(r, [](const BootstrapSummary& b) { return b.replicates; });
         }},
        {"cases", nullptr, G::BOOTSTRAP,
         [](Record r, Table) {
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
             // The bootstrap p-values pass through numberOrNone, so a test that gave no finite
             // value leaves its field empty while the counts of replicates beside it still show.
             return ofBootstrap(r, [](const BootstrapSummary& b) { return numberOrNone(b.lrP); });
         }},
        {"blrt_p", "bootstrap_blrt_p", G::BOOTSTRAP,
         [](Record r, Table) {
             return ofBootstrap(r, [](const BootstrapSummary& b) { return numberOrNone(b.blrtP); });
         }},
        {"blrt_note", nullptr, G::BOOTSTRAP,
         [](Record r, Table) {
             return ofBootstrap(r, [](const BootstrapSummary& b) {
                 // An absent note becomes no value, so a reader need only ask whether the field is
                 // there and not compare text.
                 return b.blrtNote.empty() ? FieldValue() : FieldValue(b.blrtNote);
             });
         }},
        {"raters", nullptr, G::RATERS, raterNamesValue},
        {"rater_probabilities", nullptr, G::RATERS,
         [](Record r, Table) {
             // The inner lambda holds raters by reference, which is sound because classByRater
             // calls it at once and keeps nothing of it.
             return ofRaters(r, [](const RaterRecord& raters) {
                 return classByRater(raters, [&](int j, int rater) {
                     return numberOrNone(raters.fit.estimates.probability[j][rater]);
                 });
             });
         }},
        {"rater_standard_errors", nullptr, G::RATERS,
         [](Record r, Table) {
             return ofRaters(r, [](const RaterRecord& raters) {
                 // Goes through raterError and not straight to the stored errors, so fixed values
                 // and values on a bound show no error here, just as in rater_accuracy.
                 return classByRater(
                     raters, [&](int j, int rater) { return raterError(raters, j, rater); });
             });
         }},
        {"rater_probabilities_ci", nullptr, G::RATERS,
         [](Record r, Table) {
             return ofRaters(r, [](const RaterRecord& raters) {
                 return classByRater(raters, [&](int j, int rater) {
                     return intervalValue(raters.intervals.probability[j][rater]);
                 });
             });
         }},
        {"rater_probabilities_ci_method", nullptr, G::RATERS,
         [](Record r, Table) {
             return ofRaters(r, [](const RaterRecord& raters) {
                 return classByRater(raters, [&](int j, int rater) {
                     return raterIntervalMethod(raters.intervals.probabilityMethod[j][rater]);
                 });
             });
         }},
        {"rater_fixed", nullptr, G::RATERS,
         [](Record r, Table) {
             // What is fixed is known from the design before any fit, so this uses ratersOf() and
             // shows for a model without estimates too, unlike the fields around it.
             const RaterRecord* raters = ratersOf(r);
             return raters == nullptr ? FieldValue() : classByRater(*raters, [&](int j, int rater) {
                 return FieldValue(raters->design.probabilityFixed[j][rater]);
             });
         }},
        {"rater_at_boundary", nullptr, G::RATERS,
         [](Record r, Table) {
             return ofRaters(r, [](const RaterRecord& raters) {
                 return classByRater(raters, [&](int j, int rater) {
                     return FieldValue(raters.errors.probabilityOnBound[j][rater]);
                 });
             });
         }},
        {"rater_accuracy", nullptr, G::RATERS,
         [](Record r, Table data) {
             return ofRaters(
                 r, [&](const RaterRecord& raters) { return accuracyValue(raters, data); });
         }},
        {"information_rank", "information_rank", G::RATERS,
         [](Record r, Table) {
             // Also given without a fit, as the rank is held in the record's identification and
             // not among its estimates.
             const RaterRecord* raters = ratersOf(r);
             return raters == nullptr ? FieldValue() : FieldValue(raters->identification.rank);
         }},
        {"bivariate_residuals", nullptr, G::RATERS,
         [](Record r, Table data) {
             return ofRaters(
                 r, [&](const RaterRecord& raters) { return residualsValue(raters, data); });
         }},
        {"patterns", nullptr, G::RATERS,
         [](Record r, Table data) {
             return ofRaters(
                 r, [&](const RaterRecord& raters) { return patternsValue(raters, data); });
         }},
        {"lr", "equal_accuracy_lr", G::TEST,
         [](Record r, Table) {
             return ofTest(r, [](const EqualAccuracyTest& t) { return t.lr; });
         }},
        {"df", "equal_accuracy_df", G::TEST,
         [](Record r, Table) {
             return ofTest(r, [](const EqualAccuracyTest& t) { return t.degreesOfFreedom; });
         }},
        {"p", "equal_accuracy_p", G::TEST,
         [](Record r, Table) {
             return ofTest(r, [](const EqualAccuracyTest& t) {
                 // The p-value is not stored but worked out from lr and its degrees of freedom, by
                 // the same exact tail as the chi-squares of the fits.
                 return numberOrNone(exactFitTail(t.lr, t.degreesOfFreedom));
             });
         }},
        {"bootstrap_p", "equal_accuracy_bootstrap_p", G::TEST,
         [](Record r, Table) {
             return ofTest(r,
                           [](const EqualAccuracyTest& t) { return numberOrNone(t.bootstrapP); });
         }},
        {"replicates", "equal_accuracy_replicates", G::TEST,
         [](Record r, Table) {
             return ofTest(r, [](const EqualAccuracyTest& t) {
                 // A count of 0 means that no bootstrap of this test was run, which is shown as no
                 // value and not as a number.
                 return t.replicates > 0 ? FieldValue(t.replicates) : FieldValue();
             });
         }},
    };
    // The reference is to the static table, so it and pointers to its fields stay valid for the
    // rest of the program.
    return fields;
}

// Decides which groups of fields a record has at all. A group that is absent leaves out its keys,
// whereas a field without a value inside a present group keeps its key.
bool hasGroup(const FitRecord& record, FieldGroup group) {
    switch (group) {
        case FieldGroup::MODEL:
            return true;
        case FieldGroup::STARTS:
            return record.starts.has_value();
        case FieldGroup::BOOTSTRAP:
            return record.bootstrap.has_value();
        case FieldGroup::RATERS:
            return record.model == ClassModel::RATERS && record.raters.has_value();
        case FieldGroup::TEST:
            // Goes by whether the test was asked for, not by whether it could be made, so that a
            // test that gave nothing still leaves a visible trace in the output.
            return record.model == ClassModel::RATERS && record.raters && record.raters->test.asked;
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // that checks for this can point to a group added later and not handled here.
    return false;
}

// Gathers the fields in one pass into four objects, then joins the nested ones to the main one.
// The order of keys is thus that of modelFields(), with the nested objects after all plain fields.
FieldValue modelValue(const FitRecord& record, const DataSetRecord& data) {
    FieldValue object = FieldValue::object();
    FieldValue starts = FieldValue::object();
    FieldValue bootstrap = FieldValue::object();
    FieldValue test = FieldValue::object();
    for (const ModelField& field : modelFields()) {
        if (!hasGroup(record, field.group)) {
            continue;
        }
        // The rater fields have no object of their own: they fall through to the main one with the
        // model's fields, so their names must not clash with those. A new group would also land
        // there unless it gets a branch here.
        FieldValue& into = field.group == FieldGroup::STARTS      ? starts
                           : field.group == FieldGroup::BOOTSTRAP ? bootstrap
                           : field.group == FieldGroup::TEST      ? test
                                                                  : object;
        into.add(field.name, field.value(record, data));
    }
    // The nested objects are added only after the loop, once they are complete, since add() moves
    // them away. These conditions must agree with hasGroup(): a stricter one would lose fields
    // already gathered, a looser one would add an empty object.
    if (hasGroup(record, FieldGroup::TEST)) {
        object.add("equal_accuracy_test", std::move(test));
    }
    if (record.starts) {
        object.add("starts", std::move(starts));
    }
    if (record.bootstrap) {
        object.add("bootstrap", std::move(bootstrap));
    }
    return object;
}

namespace {

// The position in the list is the score, so scores without cases are kept as 0: counts of 5, 0, 2,
// 1 mean N = 3 with no case of score 1.
FieldValue countsValue(const ScoreTable& table) {
    FieldValue counts = FieldValue::list();
    for (int k = 0; k <= trialCount(table); ++k) {
        counts.push(numberOrNone(table.count[k]));
    }
    return counts;
}

/// Cells of many numbers of trials: every n with cases, its cases and the
/// counts of its scores 0..n (the grid), in ascending n.
FieldValue groupsValue(const TrialsTable& table) {
    // Laid out once for all groups, with a place for every score of each group, so that
    // firstGridCell + k can index it directly. The data's own cells could not serve: they come as
    // given, with no promise of order or of a cell for every score.
    const std::vector<CasesCell> grid = cellGrid(table);
    FieldValue groups = FieldValue::list();
    for (const TrialsGroup& group : table.groups) {
        FieldValue counts = FieldValue::list();
        for (int k = 0; k <= group.trials; ++k) {
            counts.push(
                numberOrNone(grid[static_cast<std::size_t>(group.firstGridCell + k)].cases));
        }
        FieldValue entry = FieldValue::object();
        entry.add("trials", group.trials);
        entry.add("cases", numberOrNone(group.cases));
        entry.add("counts", std::move(counts));
        groups.push(std::move(entry));
    }
    return groups;
}

}  // namespace

// Both forms share the keys trials, cases and the two of kappa, but cells have groups where a
// score table has counts. A reader should go by which of the two is present, because trials is
// only the largest number of trials when there are groups.
FieldValue dataValue(const DataSetRecord& data) {
    FieldValue object = FieldValue::object();
    if (ofCells(data)) {
        // N is the largest number of trials; the counts are those of each n.
        object.add("trials", data.trials->largestTrials);
        object.add("groups", groupsValue(*data.trials));
        object.add("cases", numberOrNone(data.trials->totalCases));
    } else {
        // Here every case has this one number of trials, so a single list of counts describes the
        // data fully.
        object.add("trials", trialCount(data.table));
        object.add("counts", countsValue(data.table));
        object.add("cases", numberOrNone(data.table.totalCases));
    }
    // Kappa is added after the branch because it is a figure of the cases and not of a model, and
    // both forms of data have these two keys.
    object.add("fleiss_kappa", fleissKappaValue(data));
    object.add("fleiss_kappa_se", fleissKappaErrorValue(data));
    return object;
}

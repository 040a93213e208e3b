// talven._core: the TALVEN library's front door for Python. The data arrive
// as numpy arrays and become cells through the library's data from arrays;
// the analysis is the library's analyse of one request; the record leaves
// as Python values of the library's field table (the keys and numbers of the
// command line's JSON), which the Python layer reads into its Fit objects.
// The analysis runs with the GIL released; between its tasks it takes the
// GIL back for a moment to let Python run its signal handlers, and a
// KeyboardInterrupt (or any exception a handler raises) stops it.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "api/data_arrays.h"
#include "api/data_set_record.h"
#include "api/model_fields.h"
#include "api/text_output.h"
#include "console/run_time_error.h"

namespace py = pybind11;

namespace {

/// Data or a choice refused; its text is the whole message.
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;

/// The options as Python names them.
const OptionNames PYTHON_OPTIONS{"classes", "starts",         "bootstrap",
                                 "threads", "max_iterations", "constraints"};

std::span<const double> valuesOf(const Doubles& array) {
    return {array.data(), static_cast<std::size_t>(array.size())};
}

/// The data taken, or its refusal raised.
RequestData taken(ArrayData data) {
    if (!data.ok()) {
        throw Refused(refusalText(data.failure));
    }
    return std::move(data.value);
}

/// A field's value as the Python value json.loads would give for its JSON
/// (whole numbers int, other numbers float, objects keep their key order).
py::object pythonValue(const FieldValue& value) {
    switch (value.kind) {
        case FieldValue::Kind::NONE:
            break;
        case FieldValue::Kind::BOOLEAN:
            return py::bool_(value.boolean);
        case FieldValue::Kind::INTEGER:
            return py::int_(value.integer);
        case FieldValue::Kind::NUMBER:
            // as its JSON: a number that is not finite is null
            return std::isfinite(value.number) ? py::object(py::float_(value.number)) : py::none();
        case FieldValue::Kind::TEXT:
            return py::str(value.text);
        case FieldValue::Kind::LIST: {
            py::list list;
            for (const FieldValue& item : value.items) {
                list.append(pythonValue(item));
            }
            return list;
        }
        case FieldValue::Kind::OBJECT: {
            py::dict object;
            for (std::size_t i = 0; i < value.items.size(); ++i) {
                object[py::str(value.names[i])] = pythonValue(value.items[i]);
            }
            return object;
        }
    }
    return py::none();
}

RequestData countsOf(const Doubles& counts, std::optional<double> trials) {
    if (counts.ndim() != 1) {
        throw Refused("data: counts are one number per score");
    }
    return taken(countsData(valuesOf(counts), trials));
}

RequestData labelledOf(const Doubles& scores, const Doubles& counts, std::optional<double> trials) {
    if (scores.ndim() != 1 || counts.ndim() != 1) {
        throw Refused("data: labelled counts are one number per score");
    }
    return taken(labelledCountsData(valuesOf(scores), valuesOf(counts), trials));
}

RequestData ratingsOf(const Doubles& ratings) {
    if (ratings.ndim() != 2) {
        throw Refused("data: ratings are a matrix of cases by trials");
    }
    const long rows = static_cast<long>(ratings.shape(0));
    const long columns = static_cast<long>(ratings.shape(1));
    return taken(ratingsData(ratings.data(), rows, columns, columns, 1));
}

RequestData tableOf(const Doubles& trials, const Doubles& positives, const Doubles& cases) {
    if (trials.ndim() != 1 || positives.ndim() != 1 || cases.ndim() != 1) {
        throw Refused("data: \"trials\", \"positives\" and \"cases\" are columns of numbers");
    }
    return taken(tableData(valuesOf(trials), valuesOf(positives), valuesOf(cases)));
}

/// The refusal of an option's value in the library's words; "" when it is
/// within its limits.
std::string optionRefusal(const std::string& option, double value) {
    return optionValueRefusal(option, value, valueText(value));
}

/// The fixed values given for one C: C prevalences, then C probabilities,
/// NaN or -1 for a parameter left free.
using FixedValues = std::pair<std::vector<double>, std::vector<double>>;

/// The analysis with the GIL released. Python's signal handlers run, with
/// the GIL taken back, each time the analysis asks whether to stop; an
/// exception of theirs stops it and is raised here.
AnalysisOutcome analyseReleased(AnalysisRequest& request) {
    bool stopped = false;
    request.stopRequested = [&stopped] {
        if (!stopped) {
            py::gil_scoped_acquire gil;
            stopped = PyErr_CheckSignals() != 0;
        }
        return stopped;
    };
    AnalysisOutcome outcome;
    {
        py::gil_scoped_release released;
        outcome = analyse(request, PYTHON_OPTIONS);
    }
    if (stopped) {
        throw py::error_already_set();  // the handler's exception, set when it raised
    }
    return outcome;
}

/// What the analysis found, for the Python layer: "json", the command
/// line's object of the data set (without the file and title it has no
/// use for), "texts", every model's text of the command line's text
/// output, "starts", the random starts made, and for a ratings matrix
/// every row's "trials" and "positives" and the "cases_without_rating".
py::dict analyseData(const RequestData& data, const std::vector<int>& classes,
                     const std::map<int, FixedValues>& constraints, std::optional<int> starts,
                     std::uint64_t seed, int bootstrap, int threads,
                     const std::vector<int>& positive, std::optional<double> prevalence,
                     const std::string& model, const std::vector<std::string>& raterNames,
                     const std::map<int, std::vector<std::vector<double>>>& raterConstraints) {
    AnalysisRequest request;
    request.data = data;
    request.positiveClasses = positive;
    request.prevalence = prevalence;
    request.classes = classes;
    if (!familyOfName(model, request.family)) {
        throw Refused("model: \"" + model + "\" is not equal, raters or both");
    }
    request.data.raterNames = raterNames;
    // class-by-rater rows of values, NaN, None or -1 for a free P(positive)
    for (const auto& [c, rows] : raterConstraints) {
        RaterDesign design = raterDesign(c, request.data.raters);
        for (std::size_t j = 0; j < rows.size() && j < static_cast<std::size_t>(MAX_CLASSES); ++j) {
            for (std::size_t r = 0; r < rows[j].size() && r < static_cast<std::size_t>(MAX_RATERS);
                 ++r) {
                const double value = rows[j][r];
                if (std::isnan(value) || value == -1) {
                    continue;
                }
                if (value < 0 || value > 1) {
                    throw Refused(refusalText(refusedAs(
                        RefusalKind::FIXED_VALUE_INVALID,
                        "rater_constraints[" + std::to_string(c) + "]", valueText(value))));
                }
                design.probabilityFixed[j + 1][r] = true;
                design.probabilityValue[j + 1][r] = value;
            }
        }
        request.raterConstraints.push_back(design);
    }
    for (const auto& [c, values] : constraints) {
        const FixedValuesDesign made = fixedValuesDesign(c, values.first, values.second,
                                                         "constraints[" + std::to_string(c) + "]");
        if (!made.ok()) {
            throw Refused(refusalText(made.failure));
        }
        request.constraints.push_back(made.value);
    }
    request.randomStarts = starts;
    request.seed = seed;
    request.bootstrap = bootstrap;
    request.threads = threads;
    const AnalysisOutcome outcome = analyseReleased(request);
    if (!outcome.ok()) {
        throw Refused(outcomeMessage(outcome));
    }
    const DataSetRecord& record = outcome.value;
    FieldValue object = FieldValue::object();
    object.add("program", "talven");
    object.add("version", talvenVersion());
    object.add("data", dataValue(record));
    FieldValue models = FieldValue::list();
    for (const FitRecord& model : record.models) {
        models.push(modelValue(model, record));
    }
    object.add("models", std::move(models));
    py::dict found;
    found["json"] = pythonValue(object);
    // every case's posterior of each rater-specific model (its rating
    // pattern's), None for the equal-accuracy models
    py::list casePosteriors;
    for (const FitRecord& model : record.models) {
        if (model.model != ClassModel::RATERS || !model.raters || !model.fitted() ||
            !record.patterns) {
            casePosteriors.append(py::none());
            continue;
        }
        const RaterRecord& raters = *model.raters;
        const std::vector<ClassWeights> posteriors =
            raterPosteriors(*record.patterns, raters.design, raters.fit.estimates);
        const std::vector<long>& ofCase = record.patterns->patternOfCase;
        const int c = raters.design.classes;
        py::array_t<double> matrix({static_cast<py::ssize_t>(ofCase.size()), py::ssize_t{c}});
        for (std::size_t i = 0; i < ofCase.size(); ++i) {
            for (int j = 1; j <= c; ++j) {
                matrix.mutable_at(i, j - 1) =
                    ofCase[i] < 0 ? std::nan("")
                                  : posteriors[static_cast<std::size_t>(ofCase[i])][j];
            }
        }
        casePosteriors.append(matrix);
    }
    found["rater_posteriors"] = casePosteriors;
    // every model's text, as `talven fit -f text` shows it
    py::list texts;
    for (std::size_t i = 0; i < record.models.size(); ++i) {
        texts.append(py::str(modelText(record, i)));
    }
    found["texts"] = texts;
    found["starts"] = requestedStarts(request);
    if (data.form == DataForm::RATINGS) {
        py::array_t<int> trials(static_cast<py::ssize_t>(data.cases.size()));
        py::array_t<int> positives(static_cast<py::ssize_t>(data.cases.size()));
        for (std::size_t i = 0; i < data.cases.size(); ++i) {
            trials.mutable_at(i) = data.cases[i].trials;
            positives.mutable_at(i) = data.cases[i].positives;
        }
        found["trials"] = trials;
        found["positives"] = positives;
        found["cases_without_rating"] = *data.casesWithoutRating;
    }
    return found;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
    m.doc() = "The TALVEN library's analysis; the talven package is its interface.";
    py::register_exception<Refused>(m, "Error", PyExc_ValueError);
    m.attr("MAX_CLASSES") = static_cast<int>(MOST_CLASSES);
    m.attr("MAX_TRIALS") = static_cast<int>(MOST_TRIALS);
    m.attr("DEFAULT_STARTS") = DEFAULT_RANDOM_STARTS;
    py::class_<RequestData>(m, "Cells", "Data aggregated into cells of (trials, positives).");
    m.def("counts_cells", &countsOf, py::arg("counts"), py::arg("trials"));
    m.def("labelled_cells", &labelledOf, py::arg("scores"), py::arg("counts"), py::arg("trials"));
    m.def("ratings_cells", &ratingsOf, py::arg("ratings"));
    m.def("table_cells", &tableOf, py::arg("trials"), py::arg("positives"), py::arg("cases"));
    m.def("option_refusal", &optionRefusal, py::arg("option"), py::arg("value"));
    m.def("analyse", &analyseData, py::arg("cells"), py::arg("classes"), py::arg("constraints"),
          py::arg("starts"), py::arg("seed"), py::arg("bootstrap"), py::arg("threads"),
          py::arg("positive"), py::arg("prevalence"), py::arg("model") = "equal",
          py::arg("rater_names") = std::vector<std::string>(),
          py::arg("rater_constraints") = std::map<int, std::vector<std::vector<double>>>());
}

// talven._core: the analysis of `talven fit` for Python. The data arrive as
// numpy arrays and leave as the command line's JSON object of a data set
// (its field table, so the keys and the numbers are the command line's), which
// the Python layer reads into its Fit objects. The analysis runs with the
// GIL released; between its tasks it takes the GIL back for a moment to let
// Python run its signal handlers, and a KeyboardInterrupt (or any exception a
// handler raises) stops it.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis_route.h"
#include "cli/json_output.h"
#include "data_cells.h"
#include "estimation/model_setup.h"
#include "report/failure_message.h"

namespace py = pybind11;

namespace {

using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;

std::span<const double> valuesOf(const Doubles& array) {
    return {array.data(), static_cast<std::size_t>(array.size())};
}

/// A JSON value as the Python value json.loads would give for its text
/// (integers stay int, other numbers float, objects keep their key order).
py::object pythonValue(const JsonValue& value) {
    if (value.is_null()) {
        return py::none();
    }
    if (value.is_boolean()) {
        return py::bool_(value.get<bool>());
    }
    if (value.is_number_unsigned()) {
        return py::int_(value.get<std::uint64_t>());
    }
    if (value.is_number_integer()) {
        return py::int_(value.get<std::int64_t>());
    }
    if (value.is_number_float()) {
        return py::float_(value.get<double>());
    }
    if (value.is_string()) {
        return py::str(value.get<std::string>());
    }
    if (value.is_array()) {
        py::list list;
        for (const JsonValue& element : value) {
            list.append(pythonValue(element));
        }
        return list;
    }
    py::dict object;
    for (const auto& [key, member] : value.items()) {
        object[py::str(key)] = pythonValue(member);
    }
    return object;
}

DataCells countsOf(const Doubles& counts, int trials) {
    if (counts.ndim() != 1) {
        throw Refusal("data: counts are one number per score");
    }
    return countsCells(valuesOf(counts), trials);
}

DataCells ratingsOf(const Doubles& ratings) {
    if (ratings.ndim() != 2) {
        throw Refusal("data: ratings are a matrix of cases by trials");
    }
    const long rows = static_cast<long>(ratings.shape(0));
    const long columns = static_cast<long>(ratings.shape(1));
    return ratingsCells(ratings.data(), rows, columns, columns, 1);
}

DataCells tableOf(const Doubles& trials, const Doubles& positives, const Doubles& cases) {
    if (trials.ndim() != 1 || positives.ndim() != 1 || cases.ndim() != 1) {
        throw Refusal("data: \"trials\", \"positives\" and \"cases\" are columns of numbers");
    }
    return tableCells(valuesOf(trials), valuesOf(positives), valuesOf(cases));
}

/// The fixed values given for one C: C prevalences, then C probabilities,
/// NaN (or any value below 0) for a parameter left free.
using FixedValues = std::pair<std::vector<double>, std::vector<double>>;

/// The models asked for, each C with its design when fixed values are given.
std::vector<ModelChoice> modelChoices(const std::vector<int>& classes,
                                      const std::map<int, FixedValues>& constraints) {
    std::vector<ModelChoice> models;
    for (int c : classes) {
        ModelChoice model{c, std::nullopt};
        if (const auto given = constraints.find(c); given != constraints.end()) {
            std::vector<double> prevalences = given->second.first;
            std::vector<double> probabilities = given->second.second;
            for (std::vector<double>* values : {&prevalences, &probabilities}) {
                for (double& value : *values) {
                    value = std::isnan(value) ? FREE_CONSTRAINT_VALUE : value;
                }
            }
            const Outcome<ClassDesign> design = constrainedDesign(c, prevalences, probabilities);
            if (!design.ok()) {
                throw Refusal("constraints[" + std::to_string(c) +
                              "]: " + failureMessage(design.failure));
            }
            model.fixedValues = design.value;
        }
        models.push_back(model);
    }
    return models;
}

/// The analysis with the GIL released. Python's signal handlers run, with
/// the GIL taken back, each time the analysis asks whether to stop; an
/// exception of theirs stops it and is raised here.
Outcome<AnalysedData> analyseReleased(const DataCells& data, const std::vector<ModelChoice>& models,
                                      AnalysisOptions options) {
    bool stopped = false;
    options.stopRequested = [&stopped] {
        if (!stopped) {
            py::gil_scoped_acquire gil;
            stopped = PyErr_CheckSignals() != 0;
        }
        return stopped;
    };
    Outcome<AnalysedData> analysed;
    {
        py::gil_scoped_release released;
        analysed = analyseCells(data.cells, models, options);
    }
    if (stopped) {
        throw py::error_already_set();  // the handler's exception, set when it raised
    }
    return analysed;
}

/// What the analysis found, for the Python layer: "json", the command
/// line's object of the data set (without the file and title it has no
/// use for), and for a ratings matrix every row's "trials" and "positives"
/// and the "cases_without_rating".
py::dict analyse(const DataCells& data, const std::vector<int>& classes,
                 const std::map<int, FixedValues>& constraints, int starts, std::uint64_t seed,
                 int bootstrap, int threads) {
    FitRequest request;
    request.randomStarts = starts;
    request.seed = seed;
    request.bootstrap = bootstrap;
    request.threads = threads;
    const Outcome<AnalysedData> analysed =
        analyseReleased(data, modelChoices(classes, constraints), analysisOptions(request));
    if (!analysed.ok()) {
        throw Refusal(failureMessage(analysed.failure));
    }
    DataFileResult result;
    result.cells = analysed.value.cells;
    result.table = analysed.value.table;
    result.trials = analysed.value.trials;
    result.models = analysed.value.models;
    result.casesWithoutRating =
        data.perCase ? std::optional<long>(data.casesWithoutRating) : std::nullopt;
    JsonValue object = dataResultJson(result);
    object["data"].erase("file");
    object["data"].erase("title");
    py::dict found;
    found["json"] = pythonValue(object);
    if (data.perCase) {
        py::array_t<int> trials(static_cast<py::ssize_t>(data.cases.size()));
        py::array_t<int> positives(static_cast<py::ssize_t>(data.cases.size()));
        for (std::size_t i = 0; i < data.cases.size(); ++i) {
            trials.mutable_at(i) = data.cases[i].trials;
            positives.mutable_at(i) = data.cases[i].positives;
        }
        found["trials"] = trials;
        found["positives"] = positives;
        found["cases_without_rating"] = data.casesWithoutRating;
    }
    return found;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
    m.doc() = "The analysis of talven fit; the talven package is its interface.";
    py::register_exception<Refusal>(m, "Error", PyExc_ValueError);
    m.attr("MAX_CLASSES") = MAX_CLASSES;
    py::class_<DataCells>(m, "Cells", "Data aggregated into cells of (trials, positives).");
    m.def("counts_cells", &countsOf, py::arg("counts"), py::arg("trials"));
    m.def("ratings_cells", &ratingsOf, py::arg("ratings"));
    m.def("table_cells", &tableOf, py::arg("trials"), py::arg("positives"), py::arg("cases"));
    m.def("analyse", &analyse, py::arg("cells"), py::arg("classes"), py::arg("constraints"),
          py::arg("starts"), py::arg("seed"), py::arg("bootstrap"), py::arg("threads"));
}

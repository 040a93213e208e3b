// Fits latent class models to the counts of a frequency data file through
// the installed TALVEN front door, the request that `talven fit`, the R
// package and the Python module all make, and prints every model's log
// likelihood and estimates: the same, to the last bit, as `talven fit DATA`
// gives with the same classes and its defaults.
//
//   talven_front_door_example DATA [FIRST LAST]     e.g. examples/twelve_items.dat 1 5
//
// The data file is the program's own: the title on line 1, then the counts
// of cases with 0, 1, ..., N positive outcomes, separated by blanks or line
// ends (N is the number of counts less one). The classes run from FIRST to
// LAST (default 1 to 5); a model that needs fixed values says so.

#include <api/data_arrays.h>
#include <api/data_set_record.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

/// The shortest text that reads back as exactly the value.
std::string exact(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

/// A whole number of the argument, or none.
std::optional<int> numberOf(const char* argument) {
    const std::string text = argument;
    int number = 0;
    const auto [stop, status] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (status != std::errc() || stop != text.data() + text.size()) {
        return std::nullopt;
    }
    return number;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: talven_front_door_example DATA [FIRST LAST]\n");
        return 2;
    }
    // The request checks the classes: the example only reads them.
    std::vector<int> classes = {1, 2, 3, 4, 5};
    if (argc == 4) {
        const std::optional<int> first = numberOf(argv[2]);
        const std::optional<int> last = numberOf(argv[3]);
        if (!first || !last) {
            std::fprintf(stderr, "talven_front_door_example: FIRST and LAST are numbers\n");
            return 2;
        }
        classes.clear();
        for (int c = *first; c <= *last; ++c) {
            classes.push_back(c);
        }
    }
    // The counts as a program of its own holds them: the front door checks
    // them with the words of the file readers.
    std::ifstream file(argv[1]);
    std::string title;
    if (!file || !std::getline(file, title)) {
        std::fprintf(stderr, "talven_front_door_example: %s: cannot be read\n", argv[1]);
        return 1;
    }
    std::vector<double> counts;
    for (std::string field; file >> field;) {
        double count = 0;
        const auto [stop, status] =
            std::from_chars(field.data(), field.data() + field.size(), count);
        if (status != std::errc() || stop != field.data() + field.size()) {
            std::fprintf(stderr, "talven_front_door_example: %s: \"%s\" is not a count\n", argv[1],
                         field.c_str());
            return 1;
        }
        counts.push_back(count);
    }
    const ArrayData data = countsData(counts, std::nullopt);
    if (!data.ok()) {
        std::fprintf(stderr, "talven_front_door_example: %s: %s\n", argv[1],
                     refusalText(data.failure).c_str());
        return 1;
    }

    // Every default is the one of `talven fit`: the accelerated method, 20
    // random starts, seed 1, the processors available.
    AnalysisRequest request;
    request.data = data.value;
    request.classes = classes;
    const AnalysisOutcome outcome = analyse(request);
    if (!outcome.ok()) {
        std::fprintf(stderr, "talven_front_door_example: %s\n", outcomeMessage(outcome).c_str());
        return 1;
    }
    const DataSetRecord& record = outcome.value;
    for (const FitRecord& model : record.models) {
        std::printf("classes: %d\n", model.classes());
        if (!model.fitted()) {
            std::printf("not fitted%s\n", model.status == ModelStatus::NEEDS_CONSTRAINTS
                                              ? ": needs fixed values"
                                              : "");
            continue;
        }
        std::printf("log likelihood: %s\n", exact(reportedLogLikelihood(model, record)).c_str());
        for (int j = 1; j <= model.classes(); ++j) {
            std::printf("class %d: %s %s\n", j, exact(model.fit.estimates.prevalence[j]).c_str(),
                        exact(model.fit.estimates.positiveProbability[j]).c_str());
        }
    }
    return 0;
}

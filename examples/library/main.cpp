// Fits a latent class model to a frequency data file through the installed
// TALVEN core, as `talven fit` does, and prints the log likelihood and the
// estimates.
//
//   talven_library_example DATA [CLASSES]     e.g. examples/example.dat 2
//
// The data file is the program's own: the title on line 1, then the counts
// of cases with 0, 1, ..., N positive outcomes, separated by blanks or line
// ends (N is the number of counts less one). CLASSES is 1 to 5 (default 2);
// designs that need fixed values from a constraint file are left to talven.

#include <talven/talven.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

/// The title and counts of a data file, or the reason there are none.
struct CountsFile {
    std::string title;           ///< line 1
    std::vector<double> counts;  ///< scores 0..N
    std::string error;           ///< empty when the file was read
};

/// Reads the title line and every count after it; a field that is no
/// number, or a negative one, is refused with its line.
CountsFile readCountsFile(const std::string& name) {
    CountsFile data;
    std::ifstream file(name);
    if (!file || !std::getline(file, data.title)) {
        data.error = name + ": cannot be read";
        return data;
    }
    if (!data.title.empty() && data.title.back() == '\r') {
        data.title.pop_back();  // a file written with CR LF line ends
    }
    std::string line;
    for (int number = 2; std::getline(file, line); ++number) {
        std::istringstream fields(line);
        for (std::string field; fields >> field;) {
            double count = 0;
            const char* end = field.data() + field.size();
            const auto [stop, status] = std::from_chars(field.data(), end, count);
            if (status != std::errc() || stop != end || !(count >= 0) || std::isinf(count)) {
                data.error = name + ":" + std::to_string(number) + ": \"" + field +
                             "\" is not a count of cases";
                return data;
            }
            data.counts.push_back(count);
        }
    }
    return data;
}

/// The shortest text that reads back as exactly the value.
std::string exact(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

/// A few words on why the core could not fit the model.
const char* failureText(FailureKind kind) {
    switch (kind) {
        case FailureKind::IMPOSSIBLE_SCORE:
            return "an observed score has model probability 0";
        case FailureKind::OVERFLOW:
            return "a statistic is infinite";
        case FailureKind::LIKELIHOOD_NOT_A_NUMBER:
            return "the log likelihood is not a number";
        default:
            return "the fit failed";
    }
}

/// The number of classes of the argument, 1..MAX_LATENT_CLASSES.
std::optional<int> classesOf(const char* argument) {
    const std::string text = argument;
    int classes = 0;
    const auto [stop, status] = std::from_chars(text.data(), text.data() + text.size(), classes);
    if (status != std::errc() || stop != text.data() + text.size() || classes < 1 ||
        classes > MAX_LATENT_CLASSES) {
        return std::nullopt;
    }
    return classes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: talven_library_example DATA [CLASSES]\n");
        return 2;
    }
    const std::optional<int> classes = argc == 3 ? classesOf(argv[2]) : 2;
    if (!classes) {
        std::fprintf(stderr, "talven_library_example: CLASSES is a number from 1 to %d\n",
                     MAX_LATENT_CLASSES);
        return 2;
    }
    const CountsFile data = readCountsFile(argv[1]);
    if (!data.error.empty()) {
        std::fprintf(stderr, "talven_library_example: %s\n", data.error.c_str());
        return 1;
    }
    const int trials = static_cast<int>(data.counts.size()) - 1;
    double total = 0;
    for (double count : data.counts) {
        total += count;
    }
    if (trials < MIN_TRIALS || trials > MAX_TRIALS || !(total > 0) || std::isinf(total)) {
        std::fprintf(stderr,
                     "talven_library_example: %s: %d to %d counts are needed, with cases among "
                     "them\n",
                     argv[1], MIN_TRIALS + 1, MAX_TRIALS + 1);
        return 1;
    }
    if (needsConstraints(trials, *classes)) {
        std::fprintf(stderr, "talven_library_example: %d classes on %d trials need fixed values\n",
                     *classes, trials);
        return 1;
    }

    // The same analysis as `talven fit` by default: the accelerated fit from
    // the usual start values and DEFAULT_RANDOM_STARTS random starts (and
    // those the fit of one class fewer makes, when it is fitted too), the
    // best polished to its maximum, its classes in ascending order of
    // P(positive). FitMethod::CLASSIC gives the interactive program's fit.
    const ScoreTable table = makeScoreTable(trials, data.counts);
    AnalysisOptions options;
    options.method = FitMethod::ACCELERATED;
    options.randomStarts = DEFAULT_RANDOM_STARTS;
    options.orderClasses = true;
    const Outcome<std::vector<FitRecord>> records =
        analyseTable(trialsTableOfScores(table), {unconstrainedDesign(*classes)}, options);
    if (!records.ok() || records.value.front().status == ModelStatus::FAILED) {
        const Failure& failure = records.ok() ? records.value.front().failure : records.failure;
        std::fprintf(stderr, "talven_library_example: %s\n", failureText(failure.kind));
        return 1;
    }
    const FitRecord& record = records.value.front();

    std::printf("%s: N = %d, %s cases, %d classes\n", data.title.c_str(), trials,
                exact(table.totalCases).c_str(), *classes);
    std::printf("log likelihood: %s\n", exact(record.fit.statistics.logLikelihood).c_str());
    std::printf("evaluations: %ld (EM from the usual start: %s passes)\n",
                record.convergence.evaluations,
                record.convergence.emPasses ? std::to_string(*record.convergence.emPasses).c_str()
                                            : "more than the limit of");
    std::printf("class  prevalence           probability\n");
    for (int j = 1; j <= *classes; ++j) {
        std::printf("%5d  %-20s %s\n", j, exact(record.fit.estimates.prevalence[j]).c_str(),
                    exact(record.fit.estimates.positiveProbability[j]).c_str());
    }
    return 0;
}

/*
 * Checks an analysis request before any work is done and reports the first thing wrong with it as
 * a Refusal; an empty Refusal means that it passed. The limits come from lowestOf and highestOf,
 * looked up by the kind of refusal, so the same kind that names a problem also supplies its range.
 * The OptionNames argument lets each front end see its own option names in the refusals. Fixed
 * values are turned into a design separately, by fixedValuesDesign, and single option values are
 * checked by optionValueRefusal.
 */
#include "api/analysis_request.h"

#include <algorithm>
#include <cmath>

#include "console/run_time_error.h"
#include "estimation/model_setup.h"
#include "report/failure_message.h"

// Presence is tested, not the number: an explicit 0 is kept and does not fall back to the method's
// default.
int requestedStarts(const AnalysisRequest& request) {
    if (request.randomStarts) {
        return *request.randomStarts;
    }
    return request.method == FitMethod::CLASSIC ? DEFAULT_CLASSIC_STARTS : DEFAULT_RANDOM_STARTS;
}

// The value must lie within both limits and be whole: 2.5 fails because its floor is 2. NaN fails
// too, as each comparison with it is false.
bool withinLimits(RefusalKind kind, double value) {
    return value >= static_cast<double>(lowestOf(kind)) &&
           value <= static_cast<double>(highestOf(kind)) && std::floor(value) == value;
}

namespace {

// The sign is tested before the conversion to unsigned, which would turn -1 into
// 18446744073709551615. Comparing as integers also avoids the rounding that a large whole number
// could suffer as a double.
template <class Whole>
bool wholeWithin(RefusalKind kind, Whole value) {
    return value >= 0 && static_cast<unsigned long long>(value) >= lowestOf(kind) &&
           static_cast<unsigned long long>(value) <= highestOf(kind);
}

}  // namespace

const char* familyName(ModelFamily family) {
    switch (family) {
        case ModelFamily::EQUAL:
            return "equal";
        case ModelFamily::RATERS:
            return "raters";
        case ModelFamily::BOTH:
            return "both";
    }
    // Reached only by a value that is none of the enumerators, such as an integer cast to
    // ModelFamily.
    return "";
}

// Tries the names that familyName gives, so reading and writing a name cannot drift apart. The
// match is exact, and `family` is left unchanged when nothing matches.
bool familyOfName(const std::string& name, ModelFamily& family) {
    for (ModelFamily each : {ModelFamily::EQUAL, ModelFamily::RATERS, ModelFamily::BOTH}) {
        if (name == familyName(each)) {
            family = each;
            return true;
        }
    }
    return false;
}

// The order of the checks decides which refusal a request with several problems gets, since the
// first one found is returned.
Refusal checkRequest(const AnalysisRequest& request, const OptionNames& names) {
    // An enum can hold a number outside its enumerators, so this is tested first; the number
    // itself is shown, as familyName has no name for it.
    if (request.family != ModelFamily::EQUAL && request.family != ModelFamily::RATERS &&
        request.family != ModelFamily::BOTH) {
        return refusedAs(RefusalKind::FAMILY_NOT_KNOWN, names.model,
                         std::to_string(static_cast<int>(request.family)));
    }
    // BOTH enters this branch as well, because it includes the rater-specific models.
    if (request.family != ModelFamily::EQUAL) {
        // Counts and tables hold no raters: refused before anything is fitted.
        if (request.data.form != DataForm::RATINGS || request.data.raters < 1) {
            return refusedAs(RefusalKind::RATERS_NEED_RATINGS, names.model,
                             familyName(request.family));
        }
        if (!wholeWithin(RefusalKind::TOO_MANY_RATERS, request.data.raters)) {
            return refusedAs(RefusalKind::TOO_MANY_RATERS, names.model,
                             std::to_string(request.data.raters));
        }
    } else if (!request.raterConstraints.empty()) {
        return refusedAs(RefusalKind::RATER_CONSTRAINTS_FOR_EQUAL, names.constraints,
                         std::to_string(request.raterConstraints.front().classes));
    }
    // Each set of constraints must belong to a number of classes that is being fitted. As this
    // precedes the test for an empty class list, a request with rater constraints and no classes
    // is refused for the constraints.
    for (std::size_t i = 0; i < request.raterConstraints.size(); ++i) {
        const int c = request.raterConstraints[i].classes;
        if (std::find(request.classes.begin(), request.classes.end(), c) == request.classes.end()) {
            return refusedAs(RefusalKind::CONSTRAINTS_FOR_UNFITTED, names.constraints,
                             std::to_string(c));
        }
        // Looks only at the earlier sets, so the second of a pair is the one refused: for sets of
        // 2, 3 and 2 classes the third matches the first.
        for (std::size_t e = 0; e < i; ++e) {
            if (request.raterConstraints[e].classes == c) {
                return refusedAs(RefusalKind::CONSTRAINTS_TWICE, names.constraints,
                                 std::to_string(c));
            }
        }
    }
    if (request.classes.empty()) {
        return refusedAs(RefusalKind::NO_CLASSES, names.classes, "");
    }
    for (int c : request.classes) {
        if (!wholeWithin(RefusalKind::CLASSES_OUT_OF_RANGE, c)) {
            return refusedAs(RefusalKind::CLASSES_OUT_OF_RANGE, names.classes, std::to_string(c));
        }
    }
    const int starts = requestedStarts(request);
    if (!wholeWithin(RefusalKind::STARTS_OUT_OF_RANGE, starts)) {
        return refusedAs(RefusalKind::STARTS_OUT_OF_RANGE, names.starts, std::to_string(starts));
    }
    if (!wholeWithin(RefusalKind::REPLICATES_OUT_OF_RANGE, request.bootstrap)) {
        return refusedAs(RefusalKind::REPLICATES_OUT_OF_RANGE, names.bootstrap,
                         std::to_string(request.bootstrap));
    }
    // 0 bypasses the range check and is accepted as a setting of its own.
    if (request.threads != 0 && !wholeWithin(RefusalKind::THREADS_OUT_OF_RANGE, request.threads)) {
        return refusedAs(RefusalKind::THREADS_OUT_OF_RANGE, names.threads,
                         std::to_string(request.threads));
    }
    // One option serves both methods, but it counts passes for the classic one and evaluations for
    // the other, each with its own limits.
    const RefusalKind iterations = request.method == FitMethod::CLASSIC
                                       ? RefusalKind::PASSES_OUT_OF_RANGE
                                       : RefusalKind::EVALUATIONS_OUT_OF_RANGE;
    if (!wholeWithin(iterations, request.maxIterations)) {
        return refusedAs(iterations, names.iterations, std::to_string(request.maxIterations));
    }
    // Only the general range is checked here; the class numbers are not compared with the classes
    // requested.
    for (int j : request.positiveClasses) {
        if (!wholeWithin(RefusalKind::POSITIVE_CLASS_OUT_OF_RANGE, j)) {
            return refusedAs(RefusalKind::POSITIVE_CLASS_OUT_OF_RANGE, names.positive,
                             std::to_string(j));
        }
    }
    // Written as a negated range so that NaN is refused: it fails both comparisons. The ends 0 and
    // 1 are refused too.
    if (request.prevalence && !(*request.prevalence > 0 && *request.prevalence < 1)) {
        return refusedAs(RefusalKind::PREVALENCE_OUT_OF_RANGE, names.prevalence,
                         valueText(*request.prevalence));
    }
    // The same two rules as for the rater constraints, applied to the other list; the lists are
    // not compared with each other.
    for (std::size_t i = 0; i < request.constraints.size(); ++i) {
        const int c = request.constraints[i].classes;
        if (std::find(request.classes.begin(), request.classes.end(), c) == request.classes.end()) {
            return refusedAs(RefusalKind::CONSTRAINTS_FOR_UNFITTED, names.constraints,
                             std::to_string(c));
        }
        for (std::size_t e = 0; e < i; ++e) {
            if (request.constraints[e].classes == c) {
                return refusedAs(RefusalKind::CONSTRAINTS_TWICE, names.constraints,
                                 std::to_string(c));
            }
        }
    }
    return {};
}

FixedValuesDesign fixedValuesDesign(int classes, const std::vector<double>& prevalences,
                                    const std::vector<double>& probabilities,
                                    const std::string& place) {
    FixedValuesDesign made;
    const auto size = static_cast<std::size_t>(classes);
    // Both lists need exactly one value per class, which is what makes the split of the joined
    // vector below valid.
    if (classes < 1 || prevalences.size() != size || probabilities.size() != size) {
        made.failure =
            refusedAs(RefusalKind::FIXED_VALUES_REFUSED, place,
                      std::to_string(classes) + " prevalences and " + std::to_string(classes) +
                          " probabilities are needed, one of each per class");
        return made;
    }
    // Prevalences come first and probabilities after them, so one loop can normalise both and the
    // position still tells them apart.
    std::vector<double> values = prevalences;
    values.insert(values.end(), probabilities.begin(), probabilities.end());
    for (double& value : values) {
        // One free mark everywhere: NaN (NA, None) or the constraint
        // file's -1; any other value below 0 is no probability.
        if (std::isnan(value) || value == FREE_CONSTRAINT_VALUE) {
            value = FREE_CONSTRAINT_VALUE;
        } else if (value < 0 || std::isinf(value)) {
            // Infinity is refused here along with the negatives. A finite value above 1 is not
            // caught by this test and goes on to constrainedDesign.
            made.failure = refusedAs(RefusalKind::FIXED_VALUE_INVALID, place, valueText(value));
            return made;
        }
    }
    // The spans only view `values`, which must therefore stay alive and unresized until the call
    // returns. With two classes the first span covers elements 0 and 1, the second 2 and 3.
    const std::span<const double> all(values);
    const Outcome<ClassDesign> design =
        constrainedDesign(classes, all.first(static_cast<std::size_t>(classes)),
                          all.subspan(static_cast<std::size_t>(classes)));
    if (!design.ok()) {
        // A refusal by constrainedDesign is turned into a message under the caller's `place`, so
        // callers handle a single kind of failure.
        made.failure =
            refusedAs(RefusalKind::FIXED_VALUES_REFUSED, place, failureMessage(design.failure));
        return made;
    }
    made.value = design.value;
    return made;
}

// Returns an empty string for an acceptable value. `shown` is the text quoted in the refusal, kept
// apart from the number that is tested. A name not in the chain is judged by the limits for
// threads.
std::string optionValueRefusal(const std::string& option, double value, const std::string& shown) {
    const RefusalKind kind = option == "classes"      ? RefusalKind::CLASSES_OUT_OF_RANGE
                             : option == "trials"     ? RefusalKind::TRIALS_OUT_OF_RANGE
                             : option == "starts"     ? RefusalKind::STARTS_OUT_OF_RANGE
                             : option == "seed"       ? RefusalKind::SEED_OUT_OF_RANGE
                             : option == "bootstrap"  ? RefusalKind::REPLICATES_OUT_OF_RANGE
                             : option == "positive"   ? RefusalKind::POSITIVE_CLASS_OUT_OF_RANGE
                             : option == "prevalence" ? RefusalKind::PREVALENCE_OUT_OF_RANGE
                                                      : RefusalKind::THREADS_OUT_OF_RANGE;
    // A prevalence lies strictly between 0 and 1; the others are whole.
    const bool within = kind == RefusalKind::PREVALENCE_OUT_OF_RANGE ? value > 0 && value < 1
                                                                     : withinLimits(kind, value);
    return within ? "" : refusalText(refusedAs(kind, option, shown));
}

/*
 * Runs whole analyses through analyse() and checks the request's limits and defaults, the models
 * that come back and the named fields written from them. A request is filled with cells, and with
 * the raw ratings where raters matter; analyse() then refuses it with a message or returns a
 * record of models. modelValue and dataValue turn that record into a tree of fields that is read
 * by name. A field that is absent gives a null pointer, while one that is present without a figure
 * answers none(), and the tests keep the two apart.
 */
#include "api/data_set_record.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "api/model_fields.h"
#include "estimation/model_setup.h"

namespace {

// The position of a count is its score, so N is one less than their number: five counts give cells
// for the scores 0 to 4 of 4 trials.
AnalysisRequest requestOf(const std::vector<double>& counts) {
    AnalysisRequest request;
    const int n = static_cast<int>(counts.size()) - 1;
    request.data.form = DataForm::COUNTS;
    for (int k = 0; k <= n; ++k) {
        request.data.cells.push_back(CasesCell{n, k, counts[static_cast<std::size_t>(k)]});
    }
    request.threads = 1;
    return request;
}

// The limits are checked once, in the caller's names and the table's words.
TEST(DataSetRecordTest, RequestsOutsideTheLimitsAreRefused) {
    // Each case changes a request that is otherwise valid, so the refusal can come only from that
    // change. The change is a plain function pointer, so its lambda cannot capture anything.
    const struct {
        const char* what;
        void (*change)(AnalysisRequest&);
        std::string refusal;
    } cases[] = {
        {"no classes", [](AnalysisRequest& r) { r.classes.clear(); },
         "classes: no number of classes is given"},
        {"eleven classes", [](AnalysisRequest& r) { r.classes = {11}; },
         "classes: \"11\": the number of classes is 1 to 10"},
        {"negative starts", [](AnalysisRequest& r) { r.randomStarts = -1; },
         "starts: -1 is not a number of random starts (0 to 1000000)"},
        {"too many replicates", [](AnalysisRequest& r) { r.bootstrap = 1000001; },
         "bootstrap: 1000001 is not a number of replicates (0 to 1000000)"},
        {"too many threads", [](AnalysisRequest& r) { r.threads = 1025; },
         "threads: 1025 is not a number of threads (1 to 1024)"},
        {"classic passes beyond the counter",
         [](AnalysisRequest& r) {
             r.method = FitMethod::CLASSIC;
             // One above the largest number allowed, so the case fails if the upper bound is
             // loosened even by one.
             r.maxIterations = 16777217;
         },
         "max_iterations: 16777217 is outside 1..16777216"},
        {"fixed values of a C not fitted",
         [](AnalysisRequest& r) {
             r.classes = {1};
             // The design fixes nothing, yet it is refused: what counts is that it is for two
             // classes while only one class is asked for.
             r.constraints = {unconstrainedDesign(2)};
         },
         "constraints: 2 classes are not fitted"},
        {"the rater model of counts", [](AnalysisRequest& r) { r.family = ModelFamily::RATERS; },
         "model: raters: the rater-specific model needs ratings, one column per rater (a "
         "ratings file or matrix); counts and tables hold no raters"},
        {"fixed raters of the equal model",
         [](AnalysisRequest& r) { r.raterConstraints = {raterDesign(2, 4)}; },
         "constraints: fixed values of raters for 2 classes need the rater-specific model"},
        {"a positive class beyond ten",
         [](AnalysisRequest& r) {
             // Class 2 is within the range, so the refusal has to name the entry at fault and not
             // just the first of the list.
             r.positiveClasses = {2, 11};
         },
         "positive: 11 is not a class number (1 to 10)"},
        {"a prevalence of 1", [](AnalysisRequest& r) { r.prevalence = 1.0; },
         "prevalence: 1 is not a prevalence (above 0 and below 1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh request for every case, so that one change does not carry over into the next.
        AnalysisRequest request = requestOf({30, 20, 15, 20, 15});
        c.change(request);
        const AnalysisOutcome outcome = analyse(request);
        EXPECT_FALSE(outcome.ok());
        EXPECT_EQ(outcomeMessage(outcome), c.refusal);
        EXPECT_TRUE(outcome.value.models.empty());
    }
}

TEST(DataSetRecordTest, DefaultsAreTheLibrarysForEveryFrontEnd) {
    AnalysisRequest request;
    EXPECT_EQ(request.method, FitMethod::ACCELERATED);
    EXPECT_EQ(requestedStarts(request), DEFAULT_RANDOM_STARTS);
    // The number of starts is left unset and only the method changes, so the default is worked out
    // from the method when it is asked for: a change of method after construction still counts.
    request.method = FitMethod::CLASSIC;
    EXPECT_EQ(requestedStarts(request), 0);
    EXPECT_EQ(request.classes, (std::vector<int>{1, 2, 3, 4, 5}));
    const AnalysisOptions options = analysisOptionsOf(AnalysisRequest{});
    EXPECT_EQ(options.randomStarts, DEFAULT_RANDOM_STARTS);
    EXPECT_TRUE(options.orderClasses);
    EXPECT_EQ(options.accelerated.maxEvaluations, DEFAULT_MAX_ITERATIONS);
}

// N = 2: one class is fitted, two classes need fixed values, as the rule of
// identification says for any N.
TEST(DataSetRecordTest, TwoTrialsFitWhatTheyIdentify) {
    // Three scores leave two free proportions. One class needs one parameter, but two free classes
    // need three: one prevalence and two probabilities.
    AnalysisRequest request = requestOf({3, 4, 5});
    request.classes = {1, 2};
    const AnalysisOutcome outcome = analyse(request);
    // A model that needs constraints is no failure of the analysis. The outcome is ok and the
    // model's own status tells, so callers must look at both.
    ASSERT_TRUE(outcome.ok()) << outcomeMessage(outcome);
    ASSERT_EQ(outcome.value.models.size(), 2u);
    EXPECT_EQ(outcome.value.models[0].status, ModelStatus::CONVERGED);
    EXPECT_EQ(outcome.value.models[1].status, ModelStatus::NEEDS_CONSTRAINTS);
    EXPECT_TRUE(ofCells(outcome.value));
    const FieldValue data = dataValue(outcome.value);
    ASSERT_NE(data.member("groups"), nullptr);
    EXPECT_EQ(data.member("trials")->integer, 2);
}

TEST(DataSetRecordTest, FreeMarksAreNanAndMinusOneOnly) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Mixes both marks in one design. The lists start at 0 but the design's classes at 1: the 0.1
    // in first place fixes the probability of class 1.
    const FixedValuesDesign free = fixedValuesDesign(2, {nan, -1}, {0.1, nan}, "constraints");
    ASSERT_TRUE(free.ok()) << refusalText(free.failure);
    EXPECT_FALSE(free.value.prevalenceFixed[1]);
    EXPECT_TRUE(free.value.probabilityFixed[1]);
    EXPECT_FALSE(free.value.probabilityFixed[2]);
    // Only exactly -1 means free. Another negative number is refused, not taken for a mark.
    const FixedValuesDesign negative = fixedValuesDesign(2, {-0.5, nan}, {nan, nan}, "k");
    EXPECT_EQ(refusalText(negative.failure),
              "k: -0.5 is no probability: a fixed value is 0 to 1; NA, None, NaN or -1 leaves "
              "the parameter free");
    const FixedValuesDesign above = fixedValuesDesign(2, {nan, nan}, {nan, 1.5}, "k");
    EXPECT_EQ(refusalText(above.failure), "k: Constraint value above 1: \"1.5\"");
}

// Every field of a model with figures has a value; a model not fitted has
// none but its classes and status.
TEST(DataSetRecordTest, FieldValuesOfAModelAndOfOneNeedingConstraints) {
    AnalysisRequest request = requestOf({30, 20, 15, 20, 15});
    // Five scores leave four free proportions: enough for the three parameters of two classes, too
    // few for the five of three classes. One request thus gives a fitted model and one that is
    // not.
    request.classes = {2, 3};
    request.randomStarts = 0;
    const AnalysisOutcome outcome = analyse(request);
    ASSERT_TRUE(outcome.ok());
    const FieldValue fitted = modelValue(outcome.value.models[0], outcome.value);
    EXPECT_EQ(fitted.member("status")->text, "converged");
    EXPECT_EQ(fitted.member("lr_p")->kind, FieldValue::Kind::NUMBER);
    // One item per class here, and below one per score from 0 to 4.
    EXPECT_EQ(fitted.member("estimates")->items.size(), 2u);
    EXPECT_EQ(fitted.member("classification")->items.size(), 5u);
    const FieldValue needing = modelValue(outcome.value.models[1], outcome.value);
    EXPECT_EQ(needing.member("status")->text, "needs constraints");
    // log_likelihood is present without a value, whereas starts is missing altogether. Calling
    // none() on the latter would go through a null pointer.
    EXPECT_TRUE(needing.member("log_likelihood")->none());
    EXPECT_EQ(needing.member("starts"), nullptr);
    // The figures in the users' terms: a rule per k of 4, intervals as pairs,
    // none of a model not fitted; the data's kappa beside its counts.
    const FieldValue* rules = fitted.member("decision_rules");
    ASSERT_EQ(rules->items.size(), 4u);
    // The rules start at k = 1, so the item at index 1 is the rule of at least 2 positives.
    EXPECT_EQ(rules->items[1].member("at_least")->integer, 2);
    EXPECT_EQ(rules->items[1].member("sensitivity_ci")->items.size(), 2u);
    EXPECT_TRUE(rules->items[1].member("ppv_given")->none());
    EXPECT_EQ(fitted.member("estimates")->items[0].member("prevalence_ci_method")->text, "logit");
    EXPECT_TRUE(needing.member("decision_rules")->none());
    EXPECT_TRUE(needing.member("icl")->none());
    const FieldValue data = dataValue(outcome.value);
    EXPECT_EQ(data.member("fleiss_kappa")->kind, FieldValue::Kind::NUMBER);
}

// Both families of ratings: for each C the equal-accuracy model, then the
// rater-specific one with its test; the equal model's log L of the rating
// patterns is its score log L less the cases' ln C(n, k).
TEST(DataSetRecordTest, BothFamiliesOfRatingsSideBySide) {
    const int M = RATING_MISSING;
    std::vector<int> ratings;
    // Every third case is positive. All three raters contradict this where i is a multiple of 7,
    // since r + 1 is 1 to 3 and shares no factor with 7: case 7 is rated 1 though negative. A
    // rating is missing where i + r is a multiple of 11, which hits at most one of three raters,
    // so each case keeps two ratings or more.
    for (int i = 0; i < 60; ++i) {
        const bool positive = i % 3 == 0;
        for (int r = 0; r < 3; ++r) {
            ratings.push_back((i + r) % 11 == 0 ? M
                                                : (positive != ((i * (r + 1)) % 7 == 0) ? 1 : 0));
        }
    }
    // The ratings are stored case by case, hence a step of 3 between cases and 1 between raters.
    const RatingsCells cells = cellsOfRatings(ratings.data(), 60, 3, 3, 1);
    AnalysisRequest request;
    request.data.form = DataForm::RATINGS;
    request.data.cells = cells.cells;
    request.data.cases = cells.cases;
    request.data.casesWithoutRating = cells.casesWithoutRating;
    // The cells hold only how many ratings were positive. Which rater gave which is in the raw
    // ratings alone, so the rater-specific model needs both set.
    request.data.ratings = ratings;
    request.data.raters = 3;
    request.family = ModelFamily::BOTH;
    request.classes = {1, 2};
    request.randomStarts = 3;
    request.threads = 1;
    const AnalysisOutcome outcome = analyse(request);
    ASSERT_TRUE(outcome.ok()) << outcomeMessage(outcome);
    const DataSetRecord& record = outcome.value;
    ASSERT_EQ(record.models.size(), 4u);
    EXPECT_EQ(record.raterNames, (std::vector<std::string>{"1", "2", "3"}));
    for (std::size_t i = 0; i < 4; ++i) {
        // Even places hold the equal-accuracy model, and i / 2 + 1 is the number of classes:
        // places 2 and 3 are the pair for two classes.
        EXPECT_EQ(record.models[i].model, i % 2 == 0 ? ClassModel::EQUAL : ClassModel::RATERS);
        EXPECT_EQ(record.models[i].classes(), static_cast<int>(i / 2) + 1);
    }
    const FitRecord& equal = record.models[2];
    const FitRecord& raters = record.models[3];
    ASSERT_TRUE(raters.raters.has_value());
    // A case with 2 positives of 3 ratings has ln 3 taken off, as three patterns share that score.
    // Without this the two families' log L could not be compared.
    EXPECT_NEAR(reportedLogLikelihood(equal, record),
                equal.fit.statistics.logLikelihood - ratingsLogCoefficients(cells.cases), 1e-12);
    EXPECT_NEAR(raters.raters->tied->logLikelihood, reportedLogLikelihood(equal, record), 1e-8);
    // With two classes and three raters there are 1 + 2 * 3 = 7 parameters against 1 + 2 = 3 of
    // the equal model, a difference of 4.
    EXPECT_EQ(raters.raters->test.degreesOfFreedom, 4);
    const FieldValue value = modelValue(raters, record);
    ASSERT_NE(value.member("equal_accuracy_test"), nullptr);
    EXPECT_NE(value.member("rater_probabilities"), nullptr);
    EXPECT_EQ(modelValue(equal, record).member("rater_probabilities"), nullptr);
}

}  // namespace

// The estimation core against the run-wide path it is to replace: for a table
// of designs, fitModel and the functions after it give bit for bit the pass
// count, estimates, statistics, null model, information criteria, standard
// errors and classification that the driver's own loop gives in-process.

#include "estimation/model_fit.h"

#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/program_driver.h"
#include "app/run_state.h"
#include "console/keyboard.h"
#include "estimation/free_parameter_likelihood.h"
#include "estimation/model_setup.h"
#include "estimation/model_store.h"
#include "estimation/newton_raphson.h"
#include "estimation/newton_step.h"
#include "estimation/parameter_errors.h"
#include "input/constraint_file.h"
#include "input/frequency_file.h"
#include "statistics/class_membership.h"
#include "statistics/classification.h"
#include "statistics/fit_statistics.h"

namespace {

/// Equal to the last bit; two NaNs of the same bits are equal too.
bool sameBits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

#define EXPECT_SAME_BITS(a, b) EXPECT_PRED2(sameBits, a, b)

/// One design of the table.
struct DesignCase {
    const char* name;
    int trials;
    int classes;
    std::vector<double> counts;  ///< scores 0..N
    std::string constraints;     ///< constraint file text, or a file of examples/; "" for none
    int maxPasses = 0;           ///< 0: to the criterion
};

/// Test names and failure messages show the case's name.
void PrintTo(const DesignCase& c, std::ostream* out) {
    *out << c.name;
}

const char* const EXAMPLE_CONSTRAINTS = "@example.con";

/// Everything a run computes after its loop, from the core.
struct CoreRun {
    ScoreTable table;
    ClassDesign design;
    Outcome<FitResult> fit;
    Outcome<NullModel> null;
    InformationCriteria criteria;
    StandardErrors errors;
    Classification classification;
};

/// The file of a case's constraints: examples/ itself, or a scratch file.
std::string constraintPath(const DesignCase& c, const std::filesystem::path& scratch) {
    if (c.constraints.rfind('@', 0) == 0) {
        return std::string(TALVEN_EXAMPLES_DIR) + "/" + c.constraints.substr(1);
    }
    const std::string path = (scratch / "design.con").string();
    std::ofstream(path) << c.constraints;
    return path;
}

/// The 2C values of a constraint file of plain blank-separated numbers.
std::vector<double> constraintValues(const std::string& path, int classes) {
    std::ifstream in(path);
    std::vector<double> values(static_cast<size_t>(2 * classes));
    for (double& value : values) {
        in >> value;
    }
    return values;
}

CoreRun runCore(const DesignCase& c, const std::string& constraintFile) {
    CoreRun r;
    r.table = makeScoreTable(c.trials, c.counts);
    if (constraintFile.empty()) {
        r.design = unconstrainedDesign(c.classes);
    } else {
        const std::vector<double> values = constraintValues(constraintFile, c.classes);
        const auto half = values.begin() + c.classes;
        const Outcome<ClassDesign> design =
            constrainedDesign(c.classes, {values.begin(), half}, {half, values.end()});
        EXPECT_TRUE(design.ok());
        r.design = design.value;
    }
    FitOptions options;
    options.maxPasses = c.maxPasses;
    r.fit = fitModel(r.table, r.design, startValues(r.design), options);
    r.null = nullModel(r.table, r.fit.value.statistics.lrChiSquare);
    r.criteria = informationCriteria(r.fit.value.statistics.logLikelihood,
                                     r.design.freeParameterCount, r.table.totalCases);
    r.errors = standardErrors(r.table, r.design, r.fit.value.estimates);
    r.classification = classify(r.table.trials, r.design.classes, r.fit.value.probabilities);
    return r;
}

/// The records as the setup dialogue leaves them, the constraint file read
/// by its own reader.
void setUpRecords(const DesignCase& c, const std::string& constraintFile) {
    resetRun();
    modelDesign.trials = static_cast<float>(c.trials);
    modelDesign.latentClasses = static_cast<float>(c.classes);
    for (int k = 0; k <= c.trials; ++k) {
        frequencyTable.count[k] = c.counts[static_cast<size_t>(k)];
    }
    if (!constraintFile.empty()) {
        setKeyScript(constraintFile + "\r");
        readConstraintFile();
    }
    computeObservedProportions();
    computeBinomialCoefficients();
    classParameters.freeParameterCount = 2 * modelDesign.latentClasses - 1 -
                                         classParameters.fixedPrevalenceCount -
                                         classParameters.fixedProbabilityCount;
}

/// The run-wide path: the records, then the driver's estimation.
void runRecords(const DesignCase& c, const std::string& constraintFile) {
    setUpRecords(c, constraintFile);
    setKeyScript("");
    setPassLimit(c.maxPasses);
    runEstimation();
    setPassLimit(0);
    computeInformationCriteria();
    computeClassificationProbabilities();
}

void expectSameDesign(const ClassDesign& d) {
    EXPECT_EQ(d.constraintsInUse, modelDesign.constraintsInUse);
    EXPECT_EQ(d.fixedPrevalenceCount, classParameters.fixedPrevalenceCount);
    EXPECT_EQ(d.fixedProbabilityCount, classParameters.fixedProbabilityCount);
    EXPECT_EQ(d.freeParameterCount, classParameters.freeParameterCount);
    for (int j = 1; j <= d.classes; ++j) {
        EXPECT_SAME_BITS(d.prevalenceConstraint[j], classParameters.prevalenceConstraint[j]);
        EXPECT_SAME_BITS(d.probabilityConstraint[j], classParameters.probabilityConstraint[j]);
        EXPECT_EQ(d.prevalenceFixed[j], classParameters.prevalenceFixed[j] == 1);
        EXPECT_EQ(d.probabilityFixed[j], classParameters.probabilityFixed[j] == 1);
    }
}

void expectSameFit(const CoreRun& r) {
    ASSERT_TRUE(r.fit.ok());
    const FitResult& fit = r.fit.value;
    EXPECT_EQ(fit.passes, runState.iteration);
    EXPECT_EQ(fit.stop == FitStop::CRITERION, runState.stoppedByCriterion);
    EXPECT_SAME_BITS(fit.logLikelihoodChange, runState.logLikelihoodChange);
    EXPECT_SAME_BITS(fit.previousLogLikelihood, runState.previousLogLikelihood);
    for (int j = 1; j <= r.design.classes; ++j) {
        EXPECT_SAME_BITS(fit.estimates.prevalence[j], classParameters.prevalence[j]) << j;
        EXPECT_SAME_BITS(fit.estimates.positiveProbability[j],
                         classParameters.positiveProbability[j])
            << j;
    }
    EXPECT_SAME_BITS(fit.statistics.pearsonChiSquare, fitSummary.pearsonChiSquare);
    EXPECT_SAME_BITS(fit.statistics.lrChiSquare, fitSummary.lrChiSquare);
    EXPECT_SAME_BITS(fit.statistics.logLikelihood, fitSummary.logLikelihood);
    EXPECT_SAME_BITS(fit.statistics.degreesOfFreedom, fitSummary.degreesOfFreedom);
    for (int k = 0; k <= r.table.trials; ++k) {
        EXPECT_SAME_BITS(fit.probabilities.expectedProportion[k],
                         estimationTables.expectedProportion[k])
            << k;
    }
}

void expectSameResults(const CoreRun& r) {
    ASSERT_TRUE(r.null.ok());
    EXPECT_SAME_BITS(r.null.value.pooledProbability, fitSummary.pooledProbability);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(r.null.value.nullLrChiSquare),
              std::bit_cast<std::uint32_t>(fitSummary.nullLrChiSquare));
    EXPECT_SAME_BITS(r.null.value.normedFitIndex, fitSummary.normedFitIndex);
    for (int k = 0; k <= r.table.trials; ++k) {
        EXPECT_SAME_BITS(r.null.value.nullExpectedCount[k], fitSummary.nullExpectedCount[k]);
    }
    EXPECT_SAME_BITS(r.criteria.aic, fitSummary.aic);
    EXPECT_SAME_BITS(r.criteria.sbc, fitSummary.sbc);
    EXPECT_EQ(r.errors.failed, classParameters.stdErrorFailed);
    for (int j = 1; j <= r.design.classes; ++j) {
        EXPECT_SAME_BITS(r.errors.prevalence[j], classParameters.prevalenceStdError[j]) << j;
        EXPECT_SAME_BITS(r.errors.probability[j], classParameters.probabilityStdError[j]) << j;
        EXPECT_EQ(r.errors.prevalenceOnBoundary[j], classParameters.prevalenceOnBoundary[j] == 1);
        EXPECT_EQ(r.errors.probabilityOnBoundary[j], classParameters.probabilityOnBoundary[j] == 1);
    }
    for (int k = 0; k <= r.table.trials; ++k) {
        for (int j = 1; j <= r.design.classes; ++j) {
            EXPECT_SAME_BITS(r.classification.probability[k][j], classificationProbability[k][j]);
        }
        EXPECT_EQ(mostLikelyClass(r.classification, r.design.classes, k), mostLikelyClass(k));
    }
}

const DesignCase DESIGNS[] = {
    {"bundled example", 4, 2, {30, 20, 15, 20, 15}, ""},
    {"bundled example, three classes with its constraints",
     4,
     3,
     {30, 20, 15, 20, 15},
     EXAMPLE_CONSTRAINTS},
    {"one class", 5, 1, {3, 9, 20, 31, 25, 12}, ""},
    {"three classes", 8, 3, {22, 25, 14, 9, 8, 11, 17, 24, 30}, ""},
    {"four classes", 10, 4, {31, 40, 22, 14, 9, 12, 10, 16, 25, 33, 41}, ""},
    {"five classes, twelve trials", 12, 5, {40, 31, 22, 15, 11, 9, 12, 14, 18, 24, 30, 37, 45}, ""},
    {"unobserved scores", 6, 2, {0, 5, 0, 12, 0, 7, 0}, ""},
    {"all cases at both extremes", 9, 2, {24, 0, 0, 0, 0, 0, 0, 0, 0, 20}, ""},
    {"all cases at score 0", 3, 2, {17, 0, 0, 0}, ""},
    {"fractional counts", 4, 2, {2.5, 0.25, 7.125, 1, 3.75}, ""},
    {"stopped by the pass limit", 4, 2, {30, 20, 15, 20, 15}, "", 5},
    {"counts in the hundreds of millions, pass limit",
     4,
     1,
     {39321093, 41109991, 203922931, 64092533, 243829305},
     "",
     400},
    {"one prevalence fixed beside two free", 3, 3, {40, 20, 20, 40}, "0.5 -1 -1\n-1 -1 -1\n"},
    {"fixed prevalences beside free ones, probabilities fixed",
     8,
     5,
     {2, 5, 7, 9, 5, 7, 7, 7, 1},
     "-1 -1 -1 0.39 -1\n0.704 0.685 0.556 0.109 -1\n"},
    {"two of three prevalences fixed, the last derived",
     4,
     3,
     {30, 20, 15, 20, 15},
     "0.2 0.3 -1\n-1 -1 -1\n"},
    {"all prevalences fixed", 4, 3, {30, 20, 15, 20, 15}, "0.2 0.3 0.5\n-1 0.5 -1\n"},
    {"probabilities fixed at 0 and 1", 4, 3, {12, 20, 15, 20, 9}, "-1 -1 -1\n0 -1 1\n"},
    {"every probability fixed", 5, 2, {10, 12, 9, 8, 14, 11}, "-1 -1\n0.3 0.7\n"},
};

class CoreAgainstRecords : public ::testing::TestWithParam<DesignCase> {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/tcoreXXXXXX";
        scratch = mkdtemp(pattern);
    }
    void TearDown() override {
        resetRun();
        std::filesystem::remove_all(scratch);
    }
    std::filesystem::path scratch;
};

TEST_P(CoreAgainstRecords, SameBitsAsTheDriversLoop) {
    const DesignCase& c = GetParam();
    const std::string file = c.constraints.empty() ? "" : constraintPath(c, scratch);
    const CoreRun core = runCore(c, file);
    runRecords(c, file);
    expectSameDesign(core.design);
    expectSameFit(core);
    expectSameResults(core);
}

INSTANTIATE_TEST_SUITE_P(Designs, CoreAgainstRecords, ::testing::ValuesIn(DESIGNS),
                         [](const ::testing::TestParamInfo<DesignCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p != 0; ++p) {
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

/// A design and the point a Newton-Raphson step starts from.
struct StepCase {
    DesignCase design;
    double prevalence[MAX_LATENT_CLASSES + 1];   ///< the point's prevalences 1..C
    double probability[MAX_LATENT_CLASSES + 1];  ///< its probabilities 1..C
};

const StepCase STEPS[] = {
    {DESIGNS[0], {0, 0.4, 0.6}, {0, 0.2, 0.8}},
    {DESIGNS[0], {0, 0.98, 0.02}, {0, 0.01, 0.99}},  // the step leaves 0..1
    {DESIGNS[1], {0, 0.3, 0.3, 0.4}, {0, 0.05, 0.5, 0.95}},
    {DESIGNS[3], {0, 0.3, 0.3, 0.4}, {0, 0.1, 0.5, 0.9}},
    {DESIGNS[12], {0, 0.5, 0.2, 0.3}, {0, 0.1, 0.5, 0.9}},
    {DESIGNS[14], {0, 0.2, 0.3, 0.5}, {0, 0.1, 0.4, 0.7}},
};

class NewtonStepAgainstRecords : public CoreAgainstRecords {};

// One step from the same point: the core's new point, range verdict, working
// model and derivatives against the workspace after takeNewtonStep.
TEST_F(NewtonStepAgainstRecords, SameBitsAsTheWorkspace) {
    int outOfRange = 0;
    for (const StepCase& c : STEPS) {
        SCOPED_TRACE(c.design.name);
        const std::string file =
            c.design.constraints.empty() ? "" : constraintPath(c.design, scratch);
        const CoreRun core = runCore(c.design, file);
        Estimates from;
        for (int j = 1; j <= c.design.classes; ++j) {
            from.prevalence[j] = c.prevalence[j];
            from.positiveProbability[j] = c.probability[j];
        }
        from = layFixedValues(core.design, from);
        const NewtonStep step = newtonStep(
            core.table, core.design, packFreeParameters(core.design, from), NEWTON_DIFFERENCE_STEP);

        setUpRecords(c.design, file);
        for (int j = 1; j <= c.design.classes; ++j) {
            classParameters.prevalence[j] = from.prevalence[j];
            classParameters.positiveProbability[j] = from.positiveProbability[j];
        }
        newtonWorkspace.differenceStep = NEWTON_DIFFERENCE_STEP;
        for (int k = 0; k <= c.design.trials; ++k) {
            newtonWorkspace.workingCount[k] = frequencyTable.count[k];
        }
        packFreeParameters();
        setKeyScript("x");  // dismisses the out-of-range message
        takeNewtonStep();

        const NewtonWorkspace& w = newtonWorkspace;
        EXPECT_EQ(step.inRange, !runState.newtonOutOfRange);
        outOfRange += step.inRange ? 0 : 1;
        const int size = core.design.freeParameterCount;
        for (int m = 1; m <= size; ++m) {
            EXPECT_SAME_BITS(step.point.value[m], w.freeParameter[m]) << m;
            EXPECT_SAME_BITS(step.derivatives.gradient.value[m], w.savedGradient[m]) << m;
            for (int n = 1; n <= size; ++n) {
                EXPECT_SAME_BITS(step.derivatives.hessian.entry[m][n], w.hessian[m][n]);
            }
        }
        EXPECT_SAME_BITS(step.working.logLikelihood, w.workingLogLikelihood);
        for (int j = 1; j <= c.design.classes; ++j) {
            EXPECT_SAME_BITS(step.working.estimates.prevalence[j], w.workingPrevalence[j]) << j;
            EXPECT_SAME_BITS(step.working.estimates.positiveProbability[j], w.workingProbability[j])
                << j;
        }
    }
    EXPECT_GE(outOfRange, 1);
    EXPECT_LT(outOfRange, static_cast<int>(std::size(STEPS)));
}

}  // namespace

#include "report/results_report.h"

#include <string>
#include <string_view>

#include "console/clock_text.h"
#include "console/run_time_error.h"
#include "console/screen_grid.h"
#include "estimation/model_store.h"
#include "input/frequency_file.h"
#include "report/numeric_picture.h"
#include "report/run_log.h"
#include "statistics/chi_square_tail.h"
#include "statistics/classification.h"
#include "statistics/fit_statistics.h"

namespace {

// The pictures of the report, parsed once.
const NumericPicture CLASS_HEADING_PICTURE = NumericPicture::parse("        #");
const NumericPicture CASES_PICTURE = NumericPicture::parse("     Cases =     #####");
const NumericPicture ITERATIONS_PICTURE = NumericPicture::parse("     Iterations = ####");
const NumericPicture TAIL_PICTURE = NumericPicture::parse(" (#.###)");
const NumericPicture CLASS_PICTURE = NumericPicture::parse("#");
const NumericPicture TWO_DIGIT_PICTURE = NumericPicture::parse("##");
const NumericPicture FREQUENCY_PICTURE = NumericPicture::parse("#####");
const NumericPicture CRITERION_PICTURE = NumericPicture::parse("#########.#");
const NumericPicture STATISTIC_PICTURE = NumericPicture::parse("#########.###");
const NumericPicture EXPECTED_FREQUENCY_PICTURE = NumericPicture::parse("#####.##");
const NumericPicture PROBABILITY_PICTURE = NumericPicture::parse("#.####");
const NumericPicture SCORE_PICTURE = NumericPicture::parse("(##)");
const NumericPicture PROPORTION_PICTURE = NumericPicture::parse(".####");

// The results file while the report is written.
SequentialFile* resultsFile = nullptr;

// The report is a run of writes that continue the current line of the
// results file; these name the three kinds.
void put(std::string_view text) {
    writeText(*resultsFile, text);
}
void endWith(std::string_view text = {}) {
    writeLine(*resultsFile, text);
}
void tab(int column) {
    tabToColumn(*resultsFile, column);
}

// A number through a picture, with no blank added before or after it.
void putNumber(const NumericPicture& picture, double value,
               NumberPrecision precision = NumberPrecision::DOUBLE) {
    put(picture.format(value, precision));
}

// A label, a number and the line end.
void valueLine(std::string_view label, const NumericPicture& picture, double value,
               NumberPrecision precision = NumberPrecision::DOUBLE) {
    put(label);
    putNumber(picture, value, precision);
    endWith();
}

void emptyLines(int count) {
    for (int i = 0; i < count; ++i) {
        endWith();
    }
}

void writeTitleBlock() {
    endWith("               TALVEN -- ESTIMATE A MIXTURE OF BINOMIALS     ");
    emptyLines(2);
    endWith("Run title:  " + frequencyTable.runTitle);
    tab(12);
    // The one plain number of the report: sign blank, digits, blank.
    put(formatPlainNumber(modelDesign.latentClasses, NumberPrecision::SINGLE));
    endWith("Latent Class Model");
    emptyLines(2);
    endWith("Date:  " + currentDateText());
    endWith("Time:  " + currentTimeText());
    emptyLines(2);
}

void writeFrequencyLine(int k) {
    double cases = frequencyTable.totalCases;
    double observed = frequencyTable.observedProportion[k];
    double expected = estimationTables.expectedProportion[k];
    tab(7);
    putNumber(SCORE_PICTURE, k, NumberPrecision::SINGLE);
    // The observed frequency is recomputed from the proportion, like the
    // expected one, so both columns come from the same arithmetic.
    tab(17);
    putNumber(FREQUENCY_PICTURE, observed * cases);
    tab(27);
    putNumber(PROPORTION_PICTURE, observed);
    tab(37);
    putNumber(EXPECTED_FREQUENCY_PICTURE, expected * cases);
    tab(49);
    putNumber(PROPORTION_PICTURE, expected);
    endWith();
}

void writeFrequencySection(float iterations) {
    endWith("1.  Observed and Expected Frequencies and Proportions");
    emptyLines(1);
    endWith("     Number");
    endWith("     of pos      Obs       Obs        Exp        Exp ");
    endWith("    outcomes     freq      prop       freq       prop");
    endWith("    --------    -----     -----     --------    -----");
    int n = trialCount();
    for (int k = 0; k <= n; ++k) {
        writeFrequencyLine(k);
    }
    emptyLines(1);
    putNumber(CASES_PICTURE, frequencyTable.totalCases);
    endWith();
    putNumber(ITERATIONS_PICTURE, iterations, NumberPrecision::SINGLE);
    endWith();
    if (classParameters.stdErrorFailed) {
        emptyLines(1);
        endWith("Numerical error estimating standard errors of parameter ");
        endWith("estimates -- values suppressed.  Try more iterations.");
    }
}

// An estimate on the boundary has no standard error: " bound" stands in
// the six places of its field, as " fixed" does for a fixed value.
void putStdError(int fixed, int onBoundary, double stdError) {
    if (fixed) {
        put(" fixed");
    } else if (onBoundary) {
        put(" bound");
    } else {
        putNumber(PROBABILITY_PICTURE, stdError);
    }
}

// A class line ends only with the standard error of its positive
// probability (or " bound" in its place); with no standard errors, or a
// fixed probability, it stays open and the next tab (or the next empty
// line) ends it.
void writeClassLine(int j) {
    bool withErrors = !classParameters.stdErrorFailed;
    int probabilityFixed = classParameters.probabilityFixed[j];
    int probabilityBound = classParameters.probabilityOnBoundary[j];
    double probabilityError = classParameters.probabilityStdError[j];
    double positive = classParameters.positiveProbability[j];
    tab(9);
    putNumber(CLASS_PICTURE, j, NumberPrecision::SINGLE);
    tab(15);
    putNumber(PROBABILITY_PICTURE, classParameters.prevalence[j]);
    if (withErrors) {
        tab(24);
        putStdError(classParameters.prevalenceFixed[j], classParameters.prevalenceOnBoundary[j],
                    classParameters.prevalenceStdError[j]);
    }
    tab(35);
    putNumber(PROBABILITY_PICTURE, 1 - positive);
    if (withErrors) {
        tab(44);
        putStdError(probabilityFixed, probabilityBound, probabilityError);
    }
    tab(55);
    putNumber(PROBABILITY_PICTURE, positive);
    if (withErrors) {
        tab(64);
        putStdError(probabilityFixed, probabilityBound, probabilityError);
        if (!probabilityFixed) {
            endWith();
        }
    }
}

void writeEstimatesSection() {
    emptyLines(2);
    endWith("2.  Parameter Estimates and Standard Errors");
    emptyLines(1);
    endWith("     Latent    Preva     Std      Prob -     Std      Prob +     Std ");
    endWith("      class    lence    error    outcome    error    outcome    error");
    endWith("     ------   ------   ------    -------   ------    -------   ------");
    int c = classCount();
    for (int j = 1; j <= c; ++j) {
        writeClassLine(j);
    }
}

// A chi-square line; its tail probability only when there are degrees of
// freedom to refer it to.
void writeChiSquareLine(std::string_view label, double chiSquare) {
    double df = fitSummary.degreesOfFreedom;
    put(label);
    putNumber(STATISTIC_PICTURE, chiSquare);
    if (df > 0) {
        putNumber(TAIL_PICTURE, chiSquareTailProbability(chiSquare, df));
    }
    endWith();
}

void writeFitSection() {
    emptyLines(2);
    endWith("3.  Model Fit Information");
    emptyLines(1);
    valueLine("     Total number of model parameters:        ", TWO_DIGIT_PICTURE,
              2 * modelDesign.latentClasses - 1, NumberPrecision::SINGLE);
    valueLine("     Number of independent, free parameters:  ", TWO_DIGIT_PICTURE,
              classParameters.freeParameterCount, NumberPrecision::SINGLE);
    emptyLines(1);
    valueLine("     Degrees of freedom:                      ", TWO_DIGIT_PICTURE, fitSummary.degreesOfFreedom);
    writeChiSquareLine("     Pearson chi-square:               ", fitSummary.pearsonChiSquare);
    writeChiSquareLine("     LR chi-square:                    ", fitSummary.lrChiSquare);
    emptyLines(1);
    valueLine("     Null model LR chi-square:         ", STATISTIC_PICTURE,
              fitSummary.nullLrChiSquare, NumberPrecision::SINGLE);
    valueLine("     Normed fit index:                 ", STATISTIC_PICTURE,
              fitSummary.normedFitIndex);
    emptyLines(1);
    valueLine("     Log likelihood:                   ", STATISTIC_PICTURE, fitSummary.logLikelihood);
}

void writeCriteriaLines() {
    computeInformationCriteria();
    valueLine("     -2 * Log likelihood:              ", CRITERION_PICTURE,
              -2 * fitSummary.logLikelihood);
    valueLine("     AIC:                              ", CRITERION_PICTURE, fitSummary.aic);
    valueLine("     SBC:                              ", CRITERION_PICTURE, fitSummary.sbc);
}

void writeClassificationLine(int k) {
    int c = classCount();
    tab(13);
    putNumber(TWO_DIGIT_PICTURE, k, NumberPrecision::SINGLE);
    for (int j = 1; j <= c; ++j) {
        tab(9 * j + 24);
        putNumber(PROBABILITY_PICTURE, classificationProbability[k][j]);
    }
    endWith();
}

void writeClassificationSection() {
    int c = classCount();
    emptyLines(2);
    endWith("4.  Classification Probabilities");
    emptyLines(1);
    endWith("                                   Probability case belongs to ");
    endWith("     Number of positive                   latent class:        ");
    put("         outcomes          ");
    for (int j = 1; j <= c; ++j) {
        putNumber(CLASS_HEADING_PICTURE, j, NumberPrecision::SINGLE);
    }
    endWith();
    put("     ------------------        ");
    for (int j = 1; j <= c; ++j) {
        put(" ------  ");
    }
    endWith();
    int n = trialCount();
    for (int k = 0; k <= n; ++k) {
        writeClassificationLine(k);
    }
    emptyLines(2);
}

}  // namespace

void showReportProgress() {
    setCursorVisible(false);
    moveCursor(24, 1);
    // The text is followed by blanks up to and including column 49.
    writeText("Writing to Output file...");
    writeText(std::string(49 - 25, ' '));
}

void writeResultsReport(SequentialFile& results, float iterations) {
    resultsFile = &results;
    showReportProgress();
    writeTitleBlock();
    writeFrequencySection(iterations);
    writeEstimatesSection();
    writeFitSection();
    writeCriteriaLines();
    // Sections 1 to 3 reach the disk before the run is logged, so a report
    // that cannot be written is never logged as a complete run.
    flushFile(*resultsFile);
    appendRunLogLine();
    writeClassificationSection();
    closeFile(*resultsFile);
    resultsFile = nullptr;
}

#include "report/results_report.h"

#include <optional>
#include <string>
#include <string_view>

#include "console/clock_text.h"
#include "console/screen_grid.h"
#include "console/terminal.h"
#include "estimation/model_setup.h"
#include "report/numeric_picture.h"
#include "report/run_log.h"
#include "statistics/chi_square_tail.h"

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

// The results file and what the report shows, while it is written.
SequentialFile* resultsFile = nullptr;
const std::string* title = nullptr;  // line 1 of the data file
const ScoreTable* table = nullptr;   // the observed scores
const FitRecord* record = nullptr;   // the fitted model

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
    endWith("Run title:  " + *title);
    tab(12);
    // The one plain number of the report: sign blank, digits, blank (FIDELITY 30).
    put(formatPlainNumber(record->design.classes, NumberPrecision::SINGLE));
    endWith("Latent Class Model");
    emptyLines(2);
    endWith("Date:  " + currentDateText());
    endWith("Time:  " + currentTimeText());
    emptyLines(2);
}

void writeFrequencyLine(int k) {
    double cases = table->totalCases;
    double observed = table->observedProportion[k];
    double expected = record->fit.probabilities.expectedProportion[k];
    tab(7);
    putNumber(SCORE_PICTURE, k, NumberPrecision::SINGLE);
    // The observed frequency is recomputed from the proportion, like the
    // expected one (FIDELITY 42).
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

void writeFrequencySection() {
    endWith("1.  Observed and Expected Frequencies and Proportions");
    emptyLines(1);
    endWith("     Number");
    endWith("     of pos      Obs       Obs        Exp        Exp ");
    endWith("    outcomes     freq      prop       freq       prop");
    endWith("    --------    -----     -----     --------    -----");
    for (int k = 0; k <= trialCount(*table); ++k) {
        writeFrequencyLine(k);
    }
    emptyLines(1);
    putNumber(CASES_PICTURE, table->totalCases);
    endWith();
    putNumber(ITERATIONS_PICTURE, record->fit.passes, NumberPrecision::SINGLE);
    endWith();
    if (record->errors.failed) {
        emptyLines(1);
        endWith("Numerical error estimating standard errors of parameter ");
        endWith("estimates -- values suppressed.  Try more iterations.");
    }
}

// An estimate on the boundary has no standard error: " bound" stands in
// the six places of its field, as " fixed" does for a fixed value
// (FIDELITY 25).
void putStdError(bool fixed, bool onBoundary, double stdError) {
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
// line) ends it. FIDELITY 42
void writeClassLine(int j) {
    const ClassDesign& design = record->design;
    const StandardErrors& errors = record->errors;
    bool withErrors = !errors.failed;
    bool probabilityFixed = design.probabilityFixed[j];
    bool probabilityBound = errors.probabilityOnBoundary[j];
    double probabilityError = errors.probability[j];
    double positive = record->fit.estimates.positiveProbability[j];
    tab(9);
    putNumber(CLASS_PICTURE, j, NumberPrecision::SINGLE);
    tab(15);
    putNumber(PROBABILITY_PICTURE, record->fit.estimates.prevalence[j]);
    if (withErrors) {
        tab(24);
        putStdError(design.prevalenceFixed[j], errors.prevalenceOnBoundary[j],
                    errors.prevalence[j]);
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
    for (int j = 1; j <= classCount(record->design); ++j) {
        writeClassLine(j);
    }
}

// A chi-square line; its tail probability only when there are degrees of
// freedom to refer it to (FIDELITY 15).
void writeChiSquareLine(std::string_view label, double chiSquare) {
    put(label);
    putNumber(STATISTIC_PICTURE, chiSquare);
    if (const std::optional<double> p =
            fitTailProbability(chiSquare, record->fit.statistics.degreesOfFreedom)) {
        putNumber(TAIL_PICTURE, *p);
    }
    endWith();
}

void writeFitSection() {
    emptyLines(2);
    endWith("3.  Model Fit Information");
    emptyLines(1);
    valueLine("     Total number of model parameters:        ", TWO_DIGIT_PICTURE,
              modelParameterCount(classCount(record->design)), NumberPrecision::SINGLE);
    valueLine("     Number of independent, free parameters:  ", TWO_DIGIT_PICTURE,
              record->design.freeParameterCount, NumberPrecision::SINGLE);
    emptyLines(1);
    valueLine("     Degrees of freedom:                      ", TWO_DIGIT_PICTURE,
              record->fit.statistics.degreesOfFreedom);
    writeChiSquareLine("     Pearson chi-square:               ",
                       record->fit.statistics.pearsonChiSquare);
    writeChiSquareLine("     LR chi-square:                    ",
                       record->fit.statistics.lrChiSquare);
    emptyLines(1);
    valueLine("     Null model LR chi-square:         ", STATISTIC_PICTURE,
              record->null.nullLrChiSquare, NumberPrecision::SINGLE);
    valueLine("     Normed fit index:                 ", STATISTIC_PICTURE,
              record->null.normedFitIndex);
    emptyLines(1);
    valueLine("     Log likelihood:                   ", STATISTIC_PICTURE,
              record->fit.statistics.logLikelihood);
}

void writeCriteriaLines() {
    valueLine("     -2 * Log likelihood:              ", CRITERION_PICTURE,
              -2 * record->fit.statistics.logLikelihood);
    valueLine("     AIC:                              ", CRITERION_PICTURE, record->criteria.aic);
    valueLine("     SBC:                              ", CRITERION_PICTURE, record->criteria.sbc);
}

void writeClassificationLine(int k) {
    int c = classCount(record->design);
    tab(13);
    putNumber(TWO_DIGIT_PICTURE, k, NumberPrecision::SINGLE);
    for (int j = 1; j <= c; ++j) {
        tab(9 * j + 24);
        putNumber(PROBABILITY_PICTURE, record->classification.probability[k][j]);
    }
    endWith();
}

void writeClassificationSection() {
    int c = classCount(record->design);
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
    for (int k = 0; k <= trialCount(*table); ++k) {
        writeClassificationLine(k);
    }
    emptyLines(2);
}

}  // namespace

void showReportProgress() {
    setCursorVisible(false);
    moveCursor(24, 1);
    // The text is followed by blanks up to and including column 49
    // (FIDELITY 46).
    writeText("Writing to Output file...");
    writeText(std::string(49 - 25, ' '));
}

// The report is built whole in memory and reaches the disk at the close in
// one piece (the dialogue opened the file to be kept whole until its close);
// only then is the run logged, so a report that cannot be written is never
// logged as a complete run. An end signal meanwhile waits for both: the
// results file is never left half-written.
void writeResultsReport(SequentialFile& results, const std::string& runTitle,
                        const ScoreTable& scores, const FitRecord& fitted) {
    holdEndSignals();
    showReportProgress();
    writeReportSections(results, runTitle, scores, fitted);
    closeFile(results);
    appendRunLogLine(runTitle, fitted);
    releaseEndSignals();
}

void writeReportSections(SequentialFile& results, const std::string& runTitle,
                         const ScoreTable& scores, const FitRecord& fitted) {
    resultsFile = &results;
    title = &runTitle;
    table = &scores;
    record = &fitted;
    writeTitleBlock();
    writeFrequencySection();
    writeEstimatesSection();
    writeFitSection();
    writeCriteriaLines();
    writeClassificationSection();
    resultsFile = nullptr;
    title = nullptr;
    table = nullptr;
    record = nullptr;
}

#include "report/results_report.h"

#include <string>
#include <string_view>

#include "app/run_state.h"
#include "console/clock_text.h"
#include "console/run_time_error.h"
#include "console/screen_grid.h"
#include "console/terminal.h"
#include "estimation/model_store.h"
#include "input/frequency_file.h"
#include "report/numeric_picture.h"
#include "report/run_log.h"
#include "statistics/chi_square_tail.h"
#include "statistics/classification.h"
#include "statistics/fit_statistics.h"

std::string resultsFileName;
SequentialFile resultsFile;

namespace {

// The report is a run of writes that continue the current line of the
// results file; these name the three kinds.
void put(std::string_view text) {
    writeText(resultsFile, text);
}
void endWith(std::string_view text = {}) {
    writeLine(resultsFile, text);
}
void tab(int column) {
    tabToColumn(resultsFile, column);
}

// A number through a picture, with no blank added before or after it.
void putNumber(std::string_view picture, double value,
               NumberPrecision precision = NumberPrecision::DOUBLE) {
    put(formatPicture(picture, value, precision));
}

// A label, a number and the line end.
void valueLine(std::string_view label, std::string_view picture, double value,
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

[[noreturn]] void refuseDataFile() {
    ErrorContext context;
    context.fileName = resultsFileName;
    stopWithRunTimeError(RunTimeError::SAME_FILE_AS_INPUT, context);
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
    putNumber("(##)", k, NumberPrecision::SINGLE);
    // The observed frequency is recomputed from the proportion, like the
    // expected one, so both columns come from the same arithmetic.
    tab(17);
    putNumber("#####", observed * cases);
    tab(27);
    putNumber(".####", observed);
    tab(37);
    putNumber("#####.##", expected * cases);
    tab(49);
    putNumber(".####", expected);
    endWith();
}

void writeFrequencySection(float passes) {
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
    putNumber("     Cases =     #####", frequencyTable.totalCases);
    endWith();
    putNumber("     Iterations = ####", passes, NumberPrecision::SINGLE);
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
        putNumber("#.####", stdError);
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
    putNumber("#", j, NumberPrecision::SINGLE);
    tab(15);
    putNumber("#.####", classParameters.prevalence[j]);
    if (withErrors) {
        tab(24);
        putStdError(classParameters.prevalenceFixed[j], classParameters.prevalenceOnBoundary[j],
                    classParameters.prevalenceStdError[j]);
    }
    tab(35);
    putNumber("#.####", 1 - positive);
    if (withErrors) {
        tab(44);
        putStdError(probabilityFixed, probabilityBound, probabilityError);
    }
    tab(55);
    putNumber("#.####", positive);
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
    putNumber("#########.###", chiSquare);
    if (df > 0) {
        putNumber(" (#.###)", chiSquareTailProbability(chiSquare, df));
    }
    endWith();
}

void writeFitSection() {
    emptyLines(2);
    endWith("3.  Model Fit Information");
    emptyLines(1);
    valueLine("     Total number of model parameters:        ", "##",
              2 * modelDesign.latentClasses - 1, NumberPrecision::SINGLE);
    valueLine("     Number of independent, free parameters:  ", "##",
              classParameters.freeParameterCount, NumberPrecision::SINGLE);
    emptyLines(1);
    valueLine("     Degrees of freedom:                      ", "##", fitSummary.degreesOfFreedom);
    writeChiSquareLine("     Pearson chi-square:               ", fitSummary.pearsonChiSquare);
    writeChiSquareLine("     LR chi-square:                    ", fitSummary.lrChiSquare);
    emptyLines(1);
    valueLine("     Null model LR chi-square:         ", "#########.###",
              fitSummary.nullLrChiSquare, NumberPrecision::SINGLE);
    valueLine("     Normed fit index:                 ", "#########.###",
              fitSummary.normedFitIndex);
    emptyLines(1);
    valueLine("     Log likelihood:                   ", "#########.###", fitSummary.logLikelihood);
}

void writeCriteriaLines() {
    computeInformationCriteria();
    valueLine("     -2 * Log likelihood:              ", "#########.#",
              -2 * fitSummary.logLikelihood);
    valueLine("     AIC:                              ", "#########.#", fitSummary.aic);
    valueLine("     SBC:                              ", "#########.#", fitSummary.sbc);
}

void writeClassificationLine(int k) {
    int c = classCount();
    tab(13);
    putNumber("##", k, NumberPrecision::SINGLE);
    for (int j = 1; j <= c; ++j) {
        tab(9 * j + 24);
        putNumber("#.####", classificationProbability[k][j]);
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
        putNumber("        #", j, NumberPrecision::SINGLE);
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

void resetResultsReport() {
    resultsFileName.clear();
    resultsFile = SequentialFile{};
}

// Opening changes nothing on disk (a WRITE file is emptied only when its
// first text goes out), so the data file is safe until the check below. The
// run log is checked before the open, which would create a missing log.
void openResultsFile(bool append) {
    if (namesSameFile(resultsFileName, RUN_LOG_NAME)) {
        ErrorContext context;
        context.fileName = resultsFileName;
        stopWithRunTimeError(RunTimeError::RESULTS_FILE_IS_RUN_LOG, context);
    }
    openSequentialFile(resultsFile, resultsFileName, append ? FileMode::APPEND : FileMode::WRITE);
    if (isSameFile(resultsFile, dataFile)) {
        // Close without cutting the data file's contents at the close.
        resultsFile.truncatePending = false;
        closeFile(resultsFile);
        refuseDataFile();
    }
    // Held from here to the end of the report: a second run on the same
    // file stops at its question instead of mixing its report with ours.
    if (!lockAgainstOtherRuns(resultsFile)) {
        closeFile(resultsFile);
        ErrorContext context;
        context.fileName = resultsFileName;
        stopWithRunTimeError(RunTimeError::RESULTS_FILE_IN_USE, context);
    }
    keepWholeUntilClose(resultsFile);
}

void showReportProgress() {
    setCursorVisible(false);
    moveCursor(24, 1);
    // The text is followed by blanks up to and including column 49.
    writeText("Writing to Output file...");
    writeText(std::string(49 - 25, ' '));
}

// The report is built whole in memory and reaches the disk at the close in
// one piece (see openResultsFile); only then is the run logged, so a report
// that cannot be written is never logged as a complete run. An end signal
// meanwhile waits for both: the results file is never left half-written.
void writeResultsReport() {
    holdEndSignals();
    showReportProgress();
    writeReportSections(runState.iteration);
    closeFile(resultsFile);
    appendRunLogLine();
    releaseEndSignals();
}

void writeReportSections(float passes) {
    writeTitleBlock();
    writeFrequencySection(passes);
    writeEstimatesSection();
    writeFitSection();
    writeCriteriaLines();
    writeClassificationSection();
}

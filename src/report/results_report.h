#pragma once

#include <string>

#include "console/sequential_file.h"
#include "estimation/model_fit.h"
#include "estimation/parameter_errors.h"
#include "statistics/class_membership.h"
#include "statistics/goodness_of_fit.h"

/// Everything a run reports: its title and values, as the core left them.
struct ReportedRun {
    std::string title;              ///< line 1 of the data file
    ScoreTable table;               ///< the observed scores
    ClassDesign design;             ///< classes and fixed values
    FitResult fit;                  ///< passes, estimates, expected proportions, statistics
    NullModel null;                 ///< the one-class model and the fit index
    InformationCriteria criteria;   ///< AIC and SBC
    StandardErrors errors;          ///< standard errors (or their failure)
    Classification classification;  ///< P(class | score)
};

/// "Writing to Output file..." on row 24.
void showReportProgress();
/// Writes the whole report of the run to the open results file, appending
/// the run log line after section 3, and closes it.
void writeResultsReport(SequentialFile& results, const ReportedRun& run);

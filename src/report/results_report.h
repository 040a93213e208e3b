#pragma once

#include <string>

#include "analysis/model_fit.h"
#include "console/sequential_file.h"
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
/// Writes the whole report of the run to the open results file and closes it
/// (the report reaches the disk whole, or not at all), then appends the run
/// log line; end signals wait meanwhile.
void writeResultsReport(SequentialFile& results, const ReportedRun& run);

/// The same report added to an open file, which stays open; no progress
/// line and no log line (the command line writes one report per model).
void writeReportSections(SequentialFile& results, const ReportedRun& run);

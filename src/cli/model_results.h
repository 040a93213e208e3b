#pragma once

// What `talven fit` found for one data file: the data and, per number of
// classes asked for, the model's record. Every output (text, JSON, CSV, the
// posterior CSV, the reports, the log lines and the chart) is written from
// these values alone.

#include <optional>
#include <string>
#include <vector>

#include "analysis/fit_record.h"
#include "cli/command_line.h"
#include "estimation/case_cells.h"

/// One data file: what was read and the record of each model asked for.
struct DataFileResult {
    std::string file;                     ///< the name as given
    InputForm input = InputForm::COUNTS;  ///< the form it was read in
    std::string title;                    ///< a counts file's line 1, the file name, or --title
    /// The data as cells, as read: what the analysis takes.
    std::vector<CasesCell> cells;
    /// The counts of scores 0..N when every case has one number of trials N
    /// of 3..12 (the models are then the score table's); else empty.
    ScoreTable table;
    /// When the cases do not all have one number of trials of 3..12: the
    /// cells prepared, which the models (with their CellsFigures) are of.
    std::optional<TrialsTable> trials;
    /// Ratings: the rows with no rating at all, left out of the table; none
    /// for the other forms.
    std::optional<long> casesWithoutRating;
    std::vector<RatedCase> cases;      ///< ratings: every row's (n, k), in the file's order
    std::vector<std::string> caseIds;  ///< ratings with --id: every row's identifier
    /// For standard error: what was read or fitted other than it looks.
    std::vector<std::string> notes;
    std::optional<std::string> error;  ///< "FILE:LINE: message" when it has no models
    std::vector<FitRecord> models;     ///< in the order of the classes asked for
};

/// The models are of cells of many numbers of trials (or of one outside
/// 3..12): the outputs read `trials` and the records' CellsFigures.
inline bool ofCells(const DataFileResult& result) {
    return result.trials.has_value();
}

/// The cases of the data: of its cells, or of its table of scores.
inline double dataCases(const DataFileResult& result) {
    return ofCells(result) ? result.trials->totalCases : result.table.totalCases;
}

/// The status as the outputs write it: "converged", "not identified",
/// "needs constraints", "stopped" or the failure's message.
std::string statusText(const FitRecord& record);

/// The passes as the outputs show them (the classic fit's EM passes, the
/// accelerated fit's evaluations): of a model with figures, or one the limit
/// stopped; none otherwise.
std::optional<long> shownIterations(const FitRecord& record);

/// The method as the outputs write it: "classic" or "accelerated".
std::string methodText(FitMethod method);

/// How a fit ended as the outputs write it: "criterion", "pass limit",
/// "stopped by the user", "gradient", "flat maximum", "step limit",
/// "evaluation limit" or "fewer classes".
std::string fitEndingText(FitEnding ending);

/// How the standard errors were taken, as the outputs write it: "analytic"
/// or "numerical".
std::string standardErrorMethodText(StandardErrorMethod method);

/// Class j's prevalence (or probability) is fixed by the constraint file,
/// or derived from it.
bool prevalenceFixed(const FitRecord& record, int j);
bool probabilityFixed(const FitRecord& record, int j);

/// The standard error the outputs show of class j's prevalence (or
/// probability): none when it is fixed, lies on the boundary, is derived
/// from fixed or bound values, has a variance below 0 (a derived
/// prevalence's), or when the standard errors failed.
std::optional<double> prevalenceError(const FitRecord& record, int j);
std::optional<double> probabilityError(const FitRecord& record, int j);

/// The expected frequency of score k, as the report computes it.
double expectedFrequency(const FitRecord& record, const ScoreTable& table, int k);

/// The index of the model with figures that has the lowest SBC; -1 when
/// none has figures.
int lowestSbcModel(const std::vector<FitRecord>& models);

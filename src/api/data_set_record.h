#pragma once

// The analysis of a request, in one call for every front end: the request
// checked once, every model asked for fitted (or marked as needing fixed
// values), and one complete record of the data set that every output reads.
// Cells of one number of trials of 3..12 take the score table's analysis
// (the fast pass, the interactive figures to the bit); any others the cells'.

#include <optional>
#include <string>
#include <vector>

#include "analysis/fit_record.h"
#include "api/analysis_request.h"
#include "estimation/case_cells.h"
#include "estimation/rater_model.h"
#include "estimation/trials_model.h"
#include "statistics/agreement.h"

/// One data set as analysed: the data and the record of every model.
struct DataSetRecord {
    DataForm form = DataForm::COUNTS;  ///< the form it came in
    /// The data as cells, as given: what the analysis takes.
    std::vector<CasesCell> cells;
    /// The counts of scores 0..N when every case has one number of trials N
    /// of 3..12 (the models are then the score table's); else empty.
    ScoreTable table;
    /// When the cases do not all have one number of trials of 3..12: the
    /// cells prepared, which the models (with their CellsFigures) are of.
    std::optional<TrialsTable> trials;
    /// Ratings: the rows with no rating at all; none for the other forms.
    std::optional<long> casesWithoutRating;
    std::vector<RatedCase> cases;  ///< ratings: every row's (n, k), in order
    /// In the order of the classes asked for; with both families, for each
    /// number of classes the equal-accuracy model, then the rater-specific
    /// one (FitRecord::model says which).
    std::vector<FitRecord> models;
    /// The rating patterns the rater-specific models were fitted to, when
    /// some were.
    std::optional<RaterPatterns> patterns;
    std::vector<std::string> raterNames;  ///< ratings: every rater's name (its column's)
    /// Ratings: the sum over the rated cases of ln C(n_i, k_i), the log
    /// likelihood of an equal-accuracy model's scores less that of its
    /// rating patterns; 0 for other data.
    double patternLogOffset = 0;
    FleissKappa kappa;  ///< Fleiss' kappa of the cases (of the cells alone)
};

/// The log likelihood of a model that the outputs report as
/// log_likelihood: of the rating patterns for ratings (so that models of
/// both families compare), of the scores or cells otherwise.
double reportedLogLikelihood(const FitRecord& record, const DataSetRecord& data);

/// The criteria of a model from reportedLogLikelihood.
InformationCriteria reportedCriteria(const FitRecord& record, const DataSetRecord& data);

/// The models are of cells (their records carry CellsFigures).
inline bool ofCells(const DataSetRecord& data) {
    return data.trials.has_value();
}

/// The cases of the data.
inline double dataCases(const DataSetRecord& data) {
    return ofCells(data) ? data.trials->totalCases : data.table.totalCases;
}

/// Why an analysis gave no record.
struct AnalysisFailure {
    Refusal refusal;   ///< the request refused (nothing fitted)
    Failure analysis;  ///< the analysis failed as a whole (memory, threads, stopped)
    /// True when either says so.
    bool failed() const { return refusal.failed() || analysis.failed(); }
};

/// What an analysis gave: the record (complete when ok()), or why there is
/// none.
using AnalysisOutcome = Outcome<DataSetRecord, AnalysisFailure>;

/// The message of an outcome that is not ok: the refusal's text or the
/// failure's message.
std::string outcomeMessage(const AnalysisOutcome& outcome);

/// The analysis options a request makes (what the analysis core is told).
AnalysisOptions analysisOptionsOf(const AnalysisRequest& request);

/// Every model of the request: checked by checkRequest (names: the option
/// names of the caller), then fitted; a model of C classes needing fixed
/// values (needsConstraints at the largest number of trials) that the
/// request gives none for has a record NEEDS_CONSTRAINTS.
AnalysisOutcome analyse(const AnalysisRequest& request, const OptionNames& names = {});
